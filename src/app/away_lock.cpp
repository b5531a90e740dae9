/*
 * Signs the user out after a span without input, and also on screen lock or sleep when that is
 * turned on. An application-wide event filter stamps last_ on every input event. A single-shot
 * timer, set by schedule(), fires when the span could first be over, and check() then either signs
 * out or waits again for the remainder. D-Bus signals from the screen saver and from logind both
 * end in lockSignal. The clock is a replaceable function, and each change of clock or setting
 * restarts the count.
 */
#include "app/away_lock.hpp"

#include "users/session.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace quorvel::app {

namespace {

constexpr const char* kScreenSaverInterfaces[] = {"org.freedesktop.ScreenSaver",
                                                  "org.gnome.ScreenSaver"};
constexpr const char* kLogindInterface = "org.freedesktop.login1.Manager";

// Only key, mouse, wheel, touch and tablet input counts; paint, timer and all other events do not
// put off the sign-out.
bool isActivity(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
        return true;
    default:
        return false;
    }
}

} // namespace

AwayLock::AwayLock(users::Session& session, std::function<void()> signOut, QObject* parent)
    : QObject(parent), session_(session), signOut_(std::move(signOut)),
      clock_([] { return std::chrono::steady_clock::now(); }), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("AwayLock"));
    timer_->setObjectName(QStringLiteral("IdleTimer"));
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &AwayLock::check);
    last_ = clock_();
    QCoreApplication::instance()->installEventFilter(this);
}

// The application may already be gone at shutdown, so the filter is removed only while an
// application exists.
AwayLock::~AwayLock() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

void AwayLock::setClock(Clock clock) {
    clock_ = std::move(clock);
    last_ = clock_();
    schedule();
}

void AwayLock::setIdleMinutes(int minutes) {
    // Negative minutes become 0, which stops the timer.
    idleMinutes_ = std::max(0, minutes);
    // A new setting counts from now.
    last_ = clock_();
    schedule();
}

void AwayLock::setSignOutOnLock(bool on) {
    onLock_ = on;
}

void AwayLock::activity() {
    last_ = clock_();
}

// Example: a 5-minute limit with the last input 2 minutes ago gives 180000 ms, started as 180001
// so that check() sees the full limit passed. When the count is overdue the rest is negative and
// the timer fires after 1 ms. Input in between does not restart the timer; check() reschedules for
// whatever is left.
void AwayLock::schedule() {
    if (idleMinutes_ == 0) {
        timer_->stop();
        return;
    }
    const auto limit = std::chrono::minutes(idleMinutes_);
    const auto idle = clock_() - last_;
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(limit - idle);
    timer_->start(std::max<long long>(rest.count(), 0) + 1);
}

void AwayLock::check() {
    if (idleMinutes_ == 0) {
        return;
    }
    // The count restarts even when nobody is signed in, and schedule() keeps the timer running for
    // the next span.
    if (clock_() - last_ >= std::chrono::minutes(idleMinutes_)) {
        // The count starts again for the next session.
        last_ = clock_();
        if (session_.signedIn()) {
            signOut_();
        }
    }
    schedule();
}

bool AwayLock::eventFilter(QObject* watched, QEvent* event) {
    if (isActivity(event->type())) {
        last_ = clock_();
    }
    return QObject::eventFilter(watched, event);
}

bool AwayLock::connectBuses(const QDBusConnection& screenSaverBus,
                            const QDBusConnection& sleepBus) {
    // Availability depends only on the session bus; a missing system bus just leaves the sleep
    // signal unconnected, and the call still returns true.
    busAvailable_ = screenSaverBus.isConnected();
    if (!busAvailable_) {
        return false;
    }
    QDBusConnection bus = screenSaverBus;
    // Empty service and path match the signal from any sender, on both interface names.
    for (const char* interface : kScreenSaverInterfaces) {
        // Any sender and path: KDE and others emit on /ScreenSaver and /org/freedesktop/...
        bus.connect(QString(), QString(), QString::fromLatin1(interface),
                    QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActiveChanged(bool)));
    }
    QDBusConnection sleep = sleepBus;
    if (sleep.isConnected()) {
        sleep.connect(QString(), QStringLiteral("/org/freedesktop/login1"),
                      QString::fromLatin1(kLogindInterface), QStringLiteral("PrepareForSleep"),
                      this, SLOT(prepareForSleep(bool)));
    }
    return true;
}

bool AwayLock::connectSystemBuses() {
    return connectBuses(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
}

void AwayLock::screenSaverActiveChanged(bool active) {
    lockSignal(active);
}

void AwayLock::prepareForSleep(bool start) {
    lockSignal(start);
}

// Only the start of a lock or of sleep signs out; false (unlock or resume) does nothing.
void AwayLock::lockSignal(bool on) {
    if (on && onLock_ && session_.signedIn()) {
        signOut_();
    }
}

} // namespace quorvel::app

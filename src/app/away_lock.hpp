#pragma once
// Signing out when the person walks away, beside the auto-logout timer (which stays as it is):
//  - after N minutes without key presses or pointer activity in any window of the program
//    (every event of the application passes an event filter; activity only notes the time, and
//    one timer runs to the moment the count would run out, so the event loop pays nothing
//    measurable); it works in every session of a run;
//  - when the screen locks (the freedesktop ScreenSaver's ActiveChanged(true) on the session
//    bus) or the computer is about to sleep (logind's PrepareForSleep(true) on the system bus).
// Both sign out as the auto-logout timer does (its sign-out path; open dialogs are closed
// first), and only while someone is signed in.

#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <functional>

class QTimer;

namespace quorvel::users {
class Session;
}

namespace quorvel::app {

class AwayLock : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // signOut is called to sign out; session tells whether anyone is signed in.
    AwayLock(users::Session& session, std::function<void()> signOut, QObject* parent);
    ~AwayLock() override;

    // Tests give a clock of their own.
    void setClock(Clock clock);

    // 0 turns the inactivity sign-out off.
    void setIdleMinutes(int minutes);
    void setSignOutOnLock(bool on);
    int idleMinutes() const { return idleMinutes_; }
    bool signOutOnLock() const { return onLock_; }

    // Listens for the screen saver's signal on screenSaverBus and logind's on sleepBus. False
    // (and nothing connected) when screenSaverBus is not connected: there is no session bus.
    bool connectBuses(const QDBusConnection& screenSaverBus, const QDBusConnection& sleepBus);
    // The desktop's buses: the session bus and the system bus.
    bool connectSystemBuses();
    bool busAvailable() const { return busAvailable_; }

    // Key or pointer activity: the count starts again.
    void activity();
    // Signs out when the count has run out; otherwise waits for the rest of it.
    void check();

    QTimer* timer() const { return timer_; }

public slots:
    void screenSaverActiveChanged(bool active);
    void prepareForSleep(bool start);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();
    void lockSignal(bool on);

    users::Session& session_;
    std::function<void()> signOut_;
    Clock clock_;
    QTimer* timer_;
    std::chrono::steady_clock::time_point last_;
    int idleMinutes_ = 0;
    bool onLock_ = false;
    bool busAvailable_ = false;
};

} // namespace quorvel::app

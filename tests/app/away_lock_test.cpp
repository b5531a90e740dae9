// Signing out when the person walks away: inactivity counted on a fake clock, key and pointer
// activity in any window restarting the count, every session of a run; the screen lock and
// sleep signals through a private D-Bus session bus that the test starts; the settings in their
// own file beside "Prefs".

#include "app/away_lock.hpp"
#include "prefs/gui/lock_panel.hpp"
#include "prefs/gui/pref_window.hpp"
#include "support/gui_fixture.hpp"

#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QSpinBox>
#include <QTimer>

#include <fstream>

using namespace quorvel;
using quorvel::test::GuiTest;
using namespace std::chrono_literals;

namespace {

// Runs the event loop for ms milliseconds so queued events and D-Bus signals get delivered.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class AwayLockTest : public GuiTest {
protected:
    // Creates the account "ann" in its own session, destroyed when the block ends before start()
    // runs. lockPrefs, when given, is written as the LockPrefs file before the program reads it:
    // the minutes on the first line, "yes" or "no" for signing out on screen lock on the second.
    void startWithUser(const char* lockPrefs = nullptr) {
        {
            std::filesystem::create_directories(places.current);
            users::Session s{store::Folder(places.current)};
            ASSERT_TRUE(s.installation().LoadQuorvel().ok);
            ASSERT_EQ(s.installation().createAccount("ann", "pw", "pw").status,
                      users::CreateStatus::Created);
        }
        if (lockPrefs != nullptr) {
            std::filesystem::create_directories(places.data);
            std::ofstream(places.data / "LockPrefs") << lockPrefs;
        }
        start();
        // From here on the lock reads time only from now, so the test moves time by hand and calls
        // check() itself.
        lock().setClock([this] { return now; });
    }
    app::AwayLock& lock() { return window().awayLock(); }
    prefs::gui::LockPanel& panel() { return window().prefWindow().lockPanel(); }

    // Only the differences between readings matter; the test only ever adds to this value.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
};

// With 2 minutes the limit is 120 s. Each 119 s step stays under it because a key press, and then
// pointer movement in a separate dialog, restart the count. The final 1 s makes exactly 120 s
// since the last activity.
TEST_F(AwayLockTest, InactivitySignsOutInEverySessionAndActivityRestartsTheCount) {
    startWithUser("2\nno\n");
    EXPECT_EQ(lock().idleMinutes(), 2);
    EXPECT_EQ(panel().minutesBox()->text(), "2 min");
    ASSERT_TRUE(signIn(2, "pw"));

    now += 119s;
    lock().check();
    EXPECT_TRUE(window().session().signedIn());
    // A key press in the window, then pointer activity in another window of the program.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(control<QWidget>("PassNoteEditField"), &key);
    now += 119s;
    lock().check();
    EXPECT_TRUE(window().session().signedIn());
    QDialog other;
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&other, &move);
    now += 119s;
    lock().check();
    EXPECT_TRUE(window().session().signedIn());

    // The timer runs to the moment the count would run out.
    EXPECT_TRUE(lock().timer()->isActive());
    now += 1s;
    lock().check();
    EXPECT_FALSE(window().session().signedIn());
    EXPECT_FALSE(window().signedInShown());
    // As the auto-logout does: Print stays enabled; the auto-logout itself is untouched.
    EXPECT_TRUE(commandEnabled("P"));
    EXPECT_EQ(window().prefWindow().form().get<QLineEdit>(QStringLiteral("TimeEditField"))->text(),
              "Off");

    // The second session of the run.
    now += 1h;
    ASSERT_TRUE(signIn(2, "pw"));
    now += 1min;
    lock().check();
    EXPECT_TRUE(window().session().signedIn());
    now += 1min;
    lock().check();
    EXPECT_FALSE(window().session().signedIn());

    // Off: nothing happens however long.
    panel().minutesBox()->setValue(0);
    ASSERT_TRUE(signIn(2, "pw"));
    now += 10h;
    lock().check();
    EXPECT_TRUE(window().session().signedIn());
    EXPECT_FALSE(lock().timer()->isActive());
}

TEST_F(AwayLockTest, SettingsAreStoredBesidePrefsAtDone) {
    startWithUser();
    // Without a LockPrefs file the settings are the defaults and the box shows "Off".
    EXPECT_EQ(panel().values(), prefs::LockPrefs{});
    EXPECT_EQ(panel().minutesBox()->text(), "Off");
    window().prefWindow().Preferences_Action();
    panel().minutesBox()->setValue(15);
    panel().lockBox()->setChecked(true);
    // The lock takes the new values as soon as the controls change; only the file waits for Done.
    EXPECT_EQ(lock().idleMinutes(), 15); // at once, before "Done"
    EXPECT_TRUE(lock().signOutOnLock());
    window().prefWindow().PushButton1_Action();

    std::ifstream in(places.data / "LockPrefs");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    // The file holds the minutes and yes or no, readable by the owner only. Prefs keeps its three
    // lines, so nothing was added to it.
    EXPECT_EQ(content, "15\nyes\n");
    EXPECT_EQ(test::permissionsOf(places.data / "LockPrefs"), 0600u);
    std::ifstream prefsIn(places.data / "Prefs");
    std::string prefsContent((std::istreambuf_iterator<char>(prefsIn)), {});
    EXPECT_EQ(std::count(prefsContent.begin(), prefsContent.end(), '\n'), 3);

    restart();
    EXPECT_EQ(window().awayLock().idleMinutes(), 15);
    EXPECT_TRUE(window().prefWindow().lockPanel().lockBox()->isChecked());
}

// A private session bus: dbus-daemon started by the test, stopped at its end.
class PrivateBus {
public:
    // dbus-daemon prints its address on a line once it is ready. The test waits up to 5 s for the
    // process and another 5 s for that line. If either never comes, address_ stays empty and ok()
    // is false.
    PrivateBus() {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                              QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        daemon_.start();
        if (!daemon_.waitForStarted(5000)) {
            return;
        }
        QElapsedTimer clock;
        clock.start();
        while (!daemon_.canReadLine() && clock.elapsed() < 5000) {
            daemon_.waitForReadyRead(100);
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        // The named connections are closed before the daemon is killed, so none is left pointing
        // at a bus that no longer exists.
        QDBusConnection::disconnectFromBus(QStringLiteral("away-listener"));
        QDBusConnection::disconnectFromBus(QStringLiteral("away-emitter"));
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    QDBusConnection connect(const QString& name) {
        return QDBusConnection::connectToBus(address_, name);
    }
    bool ok() const { return !address_.isEmpty(); }

private:
    QProcess daemon_;
    QString address_;
};

TEST_F(AwayLockTest, ScreenLockAndSleepSignalsSignOutThroughDBus) {
    // Zero minutes keeps the idle timer out of the way; "yes" turns on signing out on screen lock.
    startWithUser("0\nyes\n");
    PrivateBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    QDBusConnection listener = bus.connect(QStringLiteral("away-listener"));
    QDBusConnection emitter = bus.connect(QStringLiteral("away-emitter"));
    ASSERT_TRUE(listener.isConnected() && emitter.isConnected());
    // Both buses are given the same private connection, so the screen-saver and sleep signals from
    // the emitter reach the lock.
    ASSERT_TRUE(lock().connectBuses(listener, listener));

    auto emitSignal = [&](const char* path, const char* interface, const char* name, bool value) {
        QDBusMessage m = QDBusMessage::createSignal(
            QString::fromLatin1(path), QString::fromLatin1(interface), QString::fromLatin1(name));
        m << value;
        ASSERT_TRUE(emitter.send(m));
    };
    // Signals arrive through the event loop, so this polls every 10 ms for up to 5 s.
    auto waitSignedOut = [&] {
        QElapsedTimer clock;
        clock.start();
        while (window().session().signedIn() && clock.elapsed() < 5000) {
            spin(10);
        }
        return !window().session().signedIn();
    };

    ASSERT_TRUE(signIn(2, "pw"));
    // The screen unlocking (false) signs nobody out.
    emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged",
               false);
    spin(200);
    EXPECT_TRUE(window().session().signedIn());
    // A dialog open at that moment is closed first.
    const int closedBefore = dialogs.closedAll;
    emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged",
               true);
    EXPECT_TRUE(waitSignedOut());
    EXPECT_GT(dialogs.closedAll, closedBefore);
    EXPECT_FALSE(window().signedInShown());

    ASSERT_TRUE(signIn(2, "pw"));
    emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
               true);
    EXPECT_TRUE(waitSignedOut());

    // Switched off: the signals change nothing.
    panel().lockBox()->setChecked(false);
    ASSERT_TRUE(signIn(2, "pw"));
    emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged",
               true);
    spin(300);
    EXPECT_TRUE(window().session().signedIn());
}

TEST_F(AwayLockTest, WithoutASessionBusTheOptionIsDisabledAndSaysWhy) {
    startWithUser();
    // Connections named for a bus that was never opened are not connected, so connectBuses returns
    // false.
    EXPECT_FALSE(lock().connectBuses(QDBusConnection(QStringLiteral("no-such-bus")),
                                     QDBusConnection(QStringLiteral("no-such-bus"))));
    panel().setBusAvailable(lock().busAvailable());
    EXPECT_FALSE(panel().lockBox()->isEnabled());
    EXPECT_THAT(panel().lockBox()->toolTip().toStdString(),
                ::testing::HasSubstr("no D-Bus session bus"));
    // Once a bus is available the box is enabled again and the tooltip is cleared.
    panel().setBusAvailable(true);
    EXPECT_TRUE(panel().lockBox()->isEnabled());
    EXPECT_TRUE(panel().lockBox()->toolTip().isEmpty());
}

} // namespace

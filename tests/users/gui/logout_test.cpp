/*
 * Tests the main window's auto-logout timer. The fixture creates the account "ann" in a setup
 * session, optionally writes a Prefs file, then starts the GUI. fire() calls the timer's timeout
 * slot directly instead of waiting for the interval. The tests check the period read from Prefs
 * and the slider, that a firing disarms the timer, the reset of the login panel and the
 * preferences window, and which commands each sign-out path leaves enabled.
 */
#include "support/gui_fixture.hpp"

#include "prefs/gui/pref_window.hpp"

#include <QCheckBox>
#include <QSlider>
#include <QTimer>

#include <fstream>

using namespace quorvel;
using quorvel::test::GuiTest;

namespace {

class LogoutTest : public GuiTest {
protected:
    // The inner braces end the setup session before start() opens the same folder for the GUI.
    // ASSERT failures return only from this helper, so callers go on after a failed setup.
    void startWith(const char* prefs) {
        {
            std::filesystem::create_directories(places.current);
            users::Session s{store::Folder(places.current)};
            ASSERT_TRUE(s.installation().LoadQuorvel().ok);
            ASSERT_EQ(s.installation().createAccount("ann", "pw", "pw").status,
                      users::CreateStatus::Created);
        }
        // A null argument leaves Prefs unwritten, which gives the defaults checked below: a 1000
        // ms period and a timer that never signs anyone out.
        if (prefs != nullptr) {
            std::filesystem::create_directories(places.data);
            // The temporary stream is flushed and closed at the end of this statement, so the file
            // is complete before start() reads it.
            std::ofstream(places.data / "Prefs") << prefs;
        }
        start();
    }
    // One firing of the window's LogoutTimer.
    void fire() { QMetaObject::invokeMethod(window().logoutTimer(), "timeout"); }
    QString shownTime() {
        return window().prefWindow().form().get<QLineEdit>(QStringLiteral("TimeEditField"))->text();
    }
};

} // namespace

TEST_F(LogoutTest, AutoLogoutFiresOnceAfterTheAppliedTime) {
    // The first Prefs line gives the period in minutes: 1 gives 1 × 60000 = 60000 ms and the text
    // "1 min".
    startWith("1\n/b\nno\n");
    EXPECT_EQ(window().logoutTimer()->interval(), 60000);
    EXPECT_EQ(shownTime(), "1 min");
    ASSERT_TRUE(signIn("ann", "pw"));
    window().session().records().clear();

    fire();
    EXPECT_FALSE(window().signedInShown());
    EXPECT_FALSE(window().session().signedIn());
    EXPECT_EQ(shownTime(), "Off");
    EXPECT_EQ(window().prefWindow().autoTimer(), 1);
    // After an auto-logout Print, Page Setup and the category commands stay enabled.
    for (const char* on : {"P", "PS", "AddFields", "backup", "BackupToolbar"}) {
        EXPECT_TRUE(commandEnabled(on)) << on;
    }
    EXPECT_EQ(control<QComboBox>("UserPopupMenu")->currentIndex(), 2);

    // Disarmed by its own firing: later firings leave the next session alone.
    ASSERT_TRUE(signIn("ann", "pw"));
    // Both firings find the timer already disarmed, so the new session survives them.
    fire();
    fire();
    EXPECT_TRUE(window().signedInShown());

    // Moving the slider arms it again and restarts the count.
    window().prefWindow().form().get<QSlider>(QStringLiteral("Slider1"))->setValue(3);
    // The slider value is taken as minutes: 3 × 60000 = 180000 ms.
    EXPECT_EQ(window().logoutTimer()->interval(), 180000);
    EXPECT_TRUE(window().logoutTimer()->isActive());
    fire();
    EXPECT_FALSE(window().signedInShown());
}

TEST_F(LogoutTest, ArmedTimerResetsTheLoginPanelWhenNobodyIsSignedIn) {
    // A period of 2 minutes arms the timer even though nobody signs in during this test.
    startWith("2\n/b\nno\n");
    choose("UserPopupMenu", 1); // creating an account, half typed
    type("UserEditField", "half");
    fire();
    // The firing drops the half-typed account creation: the popup returns to index 2 and the
    // password field is emptied.
    EXPECT_EQ(control<QComboBox>("UserPopupMenu")->currentIndex(), 2);
    EXPECT_TRUE(control<QLineEdit>("PassEditField")->text().isEmpty());
    EXPECT_EQ(shownTime(), "Off");
}

TEST_F(LogoutTest, WithoutPrefsNothingIsEverLoggedOut) {
    startWith(nullptr);
    EXPECT_EQ(window().logoutTimer()->interval(), 1000);
    ASSERT_TRUE(signIn("ann", "pw"));
    for (int i = 0; i < 5; ++i) {
        fire();
    }
    EXPECT_TRUE(window().signedInShown());
    // Moving the slider to 0 disarms without changing the period.
    auto* slider = window().prefWindow().form().get<QSlider>(QStringLiteral("Slider1"));
    slider->setValue(5);
    // Setting 5 first sets the period to 5 × 60000 = 300000 ms. Going to 0 then disarms the timer
    // but keeps that period, as the last check shows.
    slider->setValue(0);
    fire();
    EXPECT_TRUE(window().signedInShown());
    EXPECT_EQ(window().logoutTimer()->interval(), 300000);
}

TEST_F(LogoutTest, TheTimerHidesThePreferencesOnlyWhenNotOpenForEditing) {
    startWith(nullptr);
    auto& prefs = window().prefWindow();
    prefs.show(); // touched from elsewhere, not opened by the user
    fire();
    // A window shown by code, not through the Preferences command, is hidden by a firing. Once the
    // command has opened it, a firing leaves it visible.
    EXPECT_FALSE(prefs.isVisible());
    window().commands().action(QStringLiteral("Preferences"))->trigger();
    fire();
    EXPECT_TRUE(prefs.isVisible());
}

TEST_F(LogoutTest, EachSignOutPathSwitchesItsOwnCommands) {
    startWith(nullptr);
    const char* items[] = {"P",          "PS",           "AddFields",
                           "DelFields",  "backup",       "BackupToolbar",
                           "AddToolbar", "RemoveToolbar"};
    // For each sign-out path, the expected state of the print commands and of the category and
    // backup commands. No path leaves LogoutCheckBox enabled.
    const struct {
        app::SessionEvent path;
        bool print;      // P, PS
        bool categories; // AddFields, DelFields, backup and the toolbar
    } paths[] = {
        {app::SessionEvent::LogoutBox, false, false},
        {app::SessionEvent::AutoLogout, true, true},
        {app::SessionEvent::Rename, true, false},
        {app::SessionEvent::RemoveSelf, true, true},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(static_cast<int>(p.path));
        ASSERT_TRUE(signIn("ann", "pw"));
        window().signOut(p.path);
        EXPECT_FALSE(window().session().signedIn());
        EXPECT_FALSE(enabled("LogoutCheckBox"));
        for (const char* item : items) {
            // P and PS are checked against the print column, and every other item against the
            // categories column.
            const bool print = std::string_view(item) == "P" || std::string_view(item) == "PS";
            EXPECT_EQ(commandEnabled(item), print ? p.print : p.categories) << item;
        }
    }
}

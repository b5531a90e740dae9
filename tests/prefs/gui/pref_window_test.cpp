/*
 * Drives the preferences window inside the main window through its named form controls. It checks
 * how the three-line "Prefs" file (logout minutes, backup folder, update-check flag) reaches the
 * controls and the logout timer, and when that file is written back. Prefs content is written
 * before the window starts and read back after user actions. Dialog answers are scripted before
 * the button that opens the dialog is clicked.
 */
#include "support/gui_fixture.hpp"

#include "prefs/gui/pref_window.hpp"

#include <QAction>
#include <QCheckBox>
#include <QSlider>
#include <QTimer>

#include <fstream>
#include <iterator>

using namespace quorvel;
using quorvel::test::GuiTest;

namespace {

class PrefWindowTest : public GuiTest {
protected:
    std::filesystem::path prefFile() { return places.data / "Prefs"; }
    void writePrefs(const std::string& content) {
        std::filesystem::create_directories(places.data);
        // Writes the content exactly as given, with no newline added, so the tests can supply
        // short or unterminated files.
        std::ofstream(prefFile(), std::ios::binary) << content;
    }
    std::string readPrefs() {
        std::ifstream in(prefFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    prefs::gui::PrefWindow& prefWindow() { return window().prefWindow(); }
    QString field(const char* name) {
        // Controls are looked up by their object name in the preferences form.
        return prefWindow().form().get<QLineEdit>(QString::fromUtf8(name))->text();
    }
    QSlider* slider() { return prefWindow().form().get<QSlider>(QStringLiteral("Slider1")); }
    QCheckBox* updateBox() {
        return prefWindow().form().get<QCheckBox>(QStringLiteral("UpdateCheck"));
    }
    void clickPref(const char* name) {
        prefWindow().form().get<QAbstractButton>(QString::fromUtf8(name))->click();
    }
    void openPreferences() { window().commands().action(QStringLiteral("Preferences"))->trigger(); }
};

} // namespace

TEST_F(PrefWindowTest, StoredValuesReachTheControlsAndTheTimer) {
    writePrefs("15\n/Volumes/Back Up\nYES\n");
    int checks = 0;
    // The window is built by hand instead of with start(), so the update-check signal can be
    // connected before open() and its one request counted.
    window_ = std::make_unique<app::Quorvel>(places, dialogs, services, http);
    QObject::connect(&window_->prefWindow(), &prefs::gui::PrefWindow::updateCheckRequested,
                     [&] { ++checks; });
    window_->show();
    window_->open();
    EXPECT_EQ(field("TimeEditField"), "15 min");
    // The stored value is in minutes; the timer interval is in milliseconds, so 15 minutes is
    // 900000.
    EXPECT_EQ(window().logoutTimer()->interval(), 15 * 60000);
    EXPECT_TRUE(window().logoutTimer()->isActive());
    EXPECT_EQ(field("fileLocation"), "/Volumes/Back Up");
    EXPECT_TRUE(updateBox()->isChecked());
    // The stored "YES" starts one update check during open(), matched regardless of case.
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(prefWindow().isVisible());

    // "Done" writes the three lines, "yes" in lower case.
    openPreferences();
    EXPECT_TRUE(prefWindow().isVisible());
    EXPECT_TRUE(prefWindow().editing());
    clickPref("PushButton1");
    EXPECT_FALSE(prefWindow().isVisible());
    // "Done" writes all three lines back, with the flag normalised to lower case.
    EXPECT_EQ(readPrefs(), "15\n/Volumes/Back Up\nyes\n");
    EXPECT_EQ(test::permissionsOf(prefFile()), 0600u);
}

// Without a Prefs file: the timer shows "Off" with a 1000 ms interval, the folder is the desktop,
// and the update box is checked but no check is requested. Opening the window does not create the
// file.
TEST_F(PrefWindowTest, WithoutAFileTheDefaultsApplyAndNoCheckStarts) {
    int checks = 0;
    window_ = std::make_unique<app::Quorvel>(places, dialogs, services, http);
    QObject::connect(&window_->prefWindow(), &prefs::gui::PrefWindow::updateCheckRequested,
                     [&] { ++checks; });
    window_->open();
    EXPECT_EQ(field("TimeEditField"), "Off");
    EXPECT_EQ(window().logoutTimer()->interval(), 1000);
    EXPECT_EQ(field("fileLocation").toStdString(), places.desktop.string());
    EXPECT_TRUE(updateBox()->isChecked());
    EXPECT_EQ(checks, 0);
    EXPECT_FALSE(std::filesystem::exists(prefFile()));
}

// A file with only the minutes line leaves the folder empty and the update box unchecked, unlike
// the no-file defaults.
TEST_F(PrefWindowTest, OneLineFileAndTheSlider) {
    writePrefs("5");
    start();
    EXPECT_EQ(field("TimeEditField"), "5 min");
    EXPECT_EQ(field("fileLocation"), "");
    EXPECT_FALSE(updateBox()->isChecked());

    slider()->setValue(1);
    EXPECT_EQ(field("TimeEditField"), "1 min");
    EXPECT_EQ(window().logoutTimer()->interval(), 60000);
    slider()->setValue(0);
    EXPECT_EQ(field("TimeEditField"), "Off");
    // Moving the slider to 0 turns the logout off (autoTimer 0) but leaves the last interval on
    // the timer.
    EXPECT_EQ(window().logoutTimer()->interval(), 60000); // the period stays
    EXPECT_EQ(prefWindow().autoTimer(), 0);
}

TEST_F(PrefWindowTest, EndingWithTheWindowOpenKeepsTheStoredPreferences) {
    writePrefs("20\n/backups\nno\n");
    start();
    openPreferences();
    // The slider change is never stored, because "Done" is not clicked before the main window
    // closes.
    slider()->setValue(40); // edited, never stored
    window().close();
    EXPECT_FALSE(prefWindow().isVisible()); // it goes with the main window
    EXPECT_EQ(readPrefs(), "20\n/backups\nno\n");
    restart();
    // After a restart, the stored 20 minutes are shown again.
    EXPECT_EQ(readPrefs(), "20\n/backups\nno\n");
    EXPECT_EQ(field("TimeEditField"), "20 min");
}

TEST_F(PrefWindowTest, ChangeChoosesTheFolderAndDoneGivesBackupBack) {
    start();
    const QString before = field("fileLocation");
    openPreferences();
    dialogs.answerFolder(std::nullopt);
    // PushButton2 asks for a folder; a cancelled dialog (nullopt) leaves the field as it was.
    clickPref("PushButton2");
    EXPECT_EQ(field("fileLocation"), before); // cancelled
    dialogs.answerFolder("/media/usb stick/backups");
    clickPref("PushButton2");
    EXPECT_EQ(field("fileLocation"), "/media/usb stick/backups");
    updateBox()->setChecked(false);

    EXPECT_FALSE(commandEnabled("backup"));
    prefWindow().backupTool = QStringLiteral("Open");
    clickPref("PushButton1");
    // The minutes are written as 0 because the default timer is "Off".
    EXPECT_EQ(readPrefs(), "0\n/media/usb stick/backups\nno\n");
    EXPECT_TRUE(commandEnabled("backup")); // whether or not anybody is signed in
    EXPECT_TRUE(commandEnabled("BackupToolbar"));
    // "Done" turns a backupTool of "Open" into "closed" and enables both backup commands.
    EXPECT_EQ(prefWindow().backupTool, "closed");
}

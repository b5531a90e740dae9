/*
 * Drives the main window through the GUI fixture to test the backup and restore dialog: a backup
 * into the desktop folder or into the folder set in the preferences, and a restore after a yes/no
 * question. No person answers any dialog. The fixture's dialogs object is loaded with answers
 * (yes/no, a folder, a file to open) before a command is triggered. The dialog host's runner
 * presses a named button in the backup/restore dialog itself. Each test then checks the messages
 * shown, the files on disk and who is signed in.
 */
#include "backup/backup.hpp"
#include "backup/gui/backup_restore.hpp"
#include "prefs/gui/pref_window.hpp"
#include "store/files.hpp"
#include "support/gui_fixture.hpp"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include <filesystem>

using namespace quorvel;
using quorvel::test::GuiTest;
namespace fs = std::filesystem;

namespace {

class BackupRestoreTest : public GuiTest {
protected:
    // The dialog answers with the button of that name.
    void pressInDialog(const char* button) {
        // The runner is called instead of showing the dialog modally. A failed ASSERT inside it
        // leaves only the lambda, so the test goes on but is marked failed.
        window().dialogHost().setRunner([button](QDialog& dialog) {
            auto* b = dialog.findChild<QPushButton*>(QString::fromUtf8(button));
            ASSERT_NE(b, nullptr) << button;
            b->click();
        });
    }
    void create(const QString& name, const QString& password) {
        choose("UserPopupMenu", 1);
        type("UserEditField", name);
        type("PassEditField", password);
        type("ConPassEditField", password);
        // The warning of a weak password, accepted; the fixture's own dialogs are forgotten.
        dialogs.answerYesNo(platform::kYes);
        click("OkPushButton");
        dialogs.clear();
    }
    QStringList users() {
        QStringList items;
        auto* popup = control<QComboBox>("UserPopupMenu");
        // Items 0 and 1 are not user names, since create() picks index 1 before typing a new user.
        // The user names start at index 2.
        for (int i = 2; i < popup->count(); ++i) {
            items << popup->itemText(i);
        }
        return items;
    }
    void trigger(const char* command) {
        QAction* a = window().commands().action(QString::fromUtf8(command));
        // Fails when the command is disabled rather than triggering it. The ASSERT leaves only
        // this helper.
        ASSERT_TRUE(a->isEnabled()) << command;
        a->trigger();
    }
    std::vector<fs::path> desktopFiles() {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(places.desktop)) {
            files.push_back(e.path());
        }
        // Sorted so that front() does not depend on the directory's order.
        std::sort(files.begin(), files.end());
        return files;
    }
    // A missing file reads as "<missing>", so the caller always gets a string to compare.
    std::string read(const fs::path& p) { return store::readFile(p).value_or("<missing>"); }
};

TEST_F(BackupRestoreTest, BackupFromTheDialogSavesADatedArchiveOnTheDesktop) {
    start();
    // "Done" of the preferences enables the command while nobody is signed in.
    window().commands().apply(app::SessionEvent::PrefsDone);
    pressInDialog("BackupButton");
    trigger("backup");
    const auto files = desktopFiles();
    // Exactly one archive is written, and neither "Quorvel Backup" nor an undated
    // "QuorvelData.zip" appears in the current folder.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files.front().filename().string().starts_with("QuorvelData-"));
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"The backup was saved as \"" +
                                                           files.front().string() + "\"."});
    EXPECT_FALSE(fs::exists(places.current / "Quorvel Backup"));
    EXPECT_FALSE(fs::exists(places.current / "QuorvelData.zip"));

    // Cancel does nothing; the command given again while the dialog is open starts nothing.
    dialogs.clear();
    int opened = 0;
    // The runner triggers backup again while the first dialog is still open, then cancels. opened
    // staying at 1 shows the second trigger opened no second dialog, and Cancel shows no message.
    window().dialogHost().setRunner([&](QDialog& dialog) {
        ++opened;
        window().commands().action(QStringLiteral("backup"))->trigger();
        dialog.findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
    });
    trigger("backup");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(desktopFiles().size(), 1u);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(BackupRestoreTest, BackupGoesToTheLocationOfThePreferences) {
    start();
    const fs::path usb = root / "usb";
    fs::create_directories(usb);
    auto& prefs = window().prefWindow();
    trigger("Preferences");
    // The folder answer is queued before "Change" is clicked, so the folder chooser it opens gets
    // the usb path.
    dialogs.answerFolder(usb.string());
    prefs.form().get<QPushButton>(QStringLiteral("PushButton2"))->click(); // "Change"
    prefs.form().get<QPushButton>(QStringLiteral("PushButton1"))->click(); // "Done"
    pressInDialog("BackupButton");
    trigger("backup"); // "Done" enabled it
    ASSERT_EQ(dialogs.messages().size(), 1u);
    // The message names the usb folder followed by the dated archive name.
    EXPECT_NE(dialogs.messages().front().find(usb.string() + "/QuorvelData-"), std::string::npos);
    EXPECT_TRUE(desktopFiles().empty());
}

TEST_F(BackupRestoreTest, RestoreAsksSignsOutReplacesTheFilesAndReloadsTheUsers) {
    start();
    create("Ann", "pw1");
    // The archive is taken while Ann is the only user. annUsers keeps the bytes of that user list
    // for comparing after the restore.
    auto made = backup::makeBackup(store::Folder(places.current), places.desktop);
    ASSERT_TRUE(made.ok);
    const std::string annUsers = read(places.current / "._Quorvel.enc");
    create("Bob", "pw2");
    ASSERT_EQ(users(), (QStringList{"Ann", "Bob"}));
    ASSERT_TRUE(signIn("Bob", "pw2"));

    // A damaged archive is refused before anything is asked; Bob stays signed in.
    const fs::path damaged = places.temp / "damaged.zip";
    // Only the first 200 bytes of the real archive are written, which gives a cut-off archive.
    ASSERT_FALSE(store::replaceAtomically(damaged, read(made.archive).substr(0, 200)));
    pressInDialog("RestoreButton");
    dialogs.answerOpen({damaged.string()});
    // The toolbar command opens the same dialog, where RestoreButton is pressed.
    trigger("BackupToolbar");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    // Only the refusal message is shown, so the archive is checked before the question is asked.
    EXPECT_TRUE(dialogs.messages().front().starts_with(backup::kArchiveRefused));
    EXPECT_TRUE(window().signedInShown());

    // No to the question: nothing changes.
    dialogs.clear();
    dialogs.answerOpen({made.archive.string()});
    dialogs.answerYesNo(platform::kNo);
    trigger("backup");
    EXPECT_TRUE(window().signedInShown());
    EXPECT_EQ(users(), (QStringList{"Ann", "Bob"}));

    // Yes: signed out, the files of the archive, the user list read again.
    dialogs.clear();
    dialogs.answerOpen({made.archive.string()});
    dialogs.answerYesNo(platform::kYes);
    trigger("backup");
    // Three dialogs are shown: the file chooser, the question that names the archive file, and the
    // message that the restore was done.
    ASSERT_EQ(dialogs.shown().size(), 3u);
    EXPECT_EQ(dialogs.shown()[0].kind, "open");
    EXPECT_EQ(dialogs.shown()[1].kind, "yesno");
    EXPECT_NE(dialogs.shown()[1].text.find(made.archive.filename().string()), std::string::npos);
    EXPECT_TRUE(dialogs.messages().front().starts_with(backup::kRestored));
    EXPECT_FALSE(window().signedInShown());
    EXPECT_FALSE(window().session().signedIn());
    EXPECT_EQ(users(), QStringList{"Ann"});
    EXPECT_EQ(read(places.current / "._Quorvel.enc"), annUsers);
    EXPECT_FALSE(fs::exists(places.current / "._pass.accBob"));
    // With nobody signed in, the backup command is disabled again, as it is at startup before the
    // preferences' "Done".
    EXPECT_FALSE(window().commands().action(QStringLiteral("backup"))->isEnabled());
    // The files replaced were backed up first: Bob is in that archive.
    EXPECT_EQ(desktopFiles().size(), 2u);
    // Ann's password from the archive works again.
    ASSERT_TRUE(signIn("Ann", "pw1"));
}

} // namespace

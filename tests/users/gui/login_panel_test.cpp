/*
 * Drives the login panel through its named controls, choosing in the user popup, typing into
 * fields and clicking buttons. It then checks which controls show, what the popup lists, which
 * dialogs appeared and which files were written. The fixture's create() walks the creation
 * controls and queues a yes for a weak-password warning, so scripted dialog answers line up.
 * onlyWeakWarnings, creationShown and loginShown test the two panel states. Each test calls
 * start() first, and restart() reloads the user list as at program start.
 */
#include "health/strength.hpp"
#include "support/gui_fixture.hpp"
#include "users/gui/login_panel.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

using namespace quorvel;
using quorvel::test::GuiTest;

namespace {

class LoginPanelTest : public GuiTest {
protected:
    // Popup texts in order: index 0 is "Select User", 1 is "Create New User" and users follow from
    // 2.
    QStringList popupItems() {
        QStringList items;
        auto* popup = control<QComboBox>("UserPopupMenu");
        for (int i = 0; i < popup->count(); ++i) {
            items << popup->itemText(i);
        }
        return items;
    }
    int popupIndex() { return control<QComboBox>("UserPopupMenu")->currentIndex(); }

    // Creates an account through the creation controls.
    void create(const QString& name, const QString& password, const QString& confirm) {
        // Choosing index 1 swaps the popup for the creation controls.
        choose("UserPopupMenu", 1);
        type("UserEditField", name);
        type("PassEditField", password);
        type("ConPassEditField", confirm);
        // A weak password is accepted when the program warns of it.
        if (!name.isEmpty() && !password.isEmpty() && password == confirm &&
            health::estimate(password.toStdString()).score < health::kWeakBelow) {
            dialogs.answerYesNo(platform::kYes);
        }
        click("OkPushButton");
    }
    // Nothing was shown but the warnings of weak passwords.
    bool onlyWeakWarnings() {
        for (const auto& s : dialogs.shown()) {
            // rfind at position 0 is a prefix test, so only dialogs starting with the
            // weak-password text pass.
            if (s.text.rfind("This password is weak", 0) != 0) {
                return false;
            }
        }
        return true;
    }
    bool creationShown() {
        // The password field shows in both states, so only the other controls tell them apart.
        return visible("UserEditField") && visible("ConPassEditField") &&
               visible("ConPassStaticText") && visible("OkPushButton") &&
               visible("CancelPushButton") && !visible("UserPopupMenu") &&
               !visible("LogPushButton");
    }
    bool loginShown() {
        return !visible("UserEditField") && !visible("ConPassEditField") &&
               !visible("ConPassStaticText") && !visible("OkPushButton") &&
               !visible("CancelPushButton") && visible("UserPopupMenu") && visible("LogPushButton");
    }
};

} // namespace

// With no users, start() already writes the code and user files and shows two fixed popup items.
TEST_F(LoginPanelTest, PopupForZeroOneAndTwoUsers) {
    start();
    EXPECT_EQ(popupItems(), (QStringList{"Select User", "Create New User"}));
    EXPECT_EQ(popupIndex(), 0);
    EXPECT_TRUE(loginShown());
    EXPECT_TRUE(std::filesystem::exists(places.current / "._code"));
    EXPECT_TRUE(std::filesystem::exists(places.current / "._Quorvel.enc"));

    create("Ann", "pw1", "pw1");
    EXPECT_EQ(popupItems(), (QStringList{"Select User", "Create New User", "Ann"}));
    EXPECT_EQ(popupIndex(), 0); // the new user is not chosen
    EXPECT_TRUE(loginShown());
    // After a restart with exactly one user, that user is chosen; with two users nothing is
    // chosen.
    restart();
    EXPECT_EQ(popupIndex(), 2); // the only user is chosen at start

    create("Bob", "pw2", "pw2");
    restart();
    EXPECT_EQ(popupItems(), (QStringList{"Select User", "Create New User", "Ann", "Bob"}));
    EXPECT_EQ(popupIndex(), 0);
    EXPECT_TRUE(onlyWeakWarnings());
}

TEST_F(LoginPanelTest, CreationControlsReplaceThePopupAndCancelRestoresIt) {
    start();
    choose("UserPopupMenu", 1);
    EXPECT_TRUE(creationShown());
    // The name field takes the popup's place, shifted one pixel right and one up.
    EXPECT_EQ(widget("UserEditField")->geometry().topLeft(),
              widget("UserPopupMenu")->geometry().topLeft() + QPoint(1, -1));
    type("UserEditField", "Ann");
    type("PassEditField", "pw");
    type("ConPassEditField", "pw");
    click("CancelPushButton");
    EXPECT_TRUE(loginShown());
    EXPECT_EQ(popupIndex(), 0);
    // Cancel clears the name and password but not the confirmation field, and adds no user.
    EXPECT_TRUE(control<QLineEdit>("UserEditField")->text().isEmpty());
    EXPECT_TRUE(control<QLineEdit>("PassEditField")->text().isEmpty());
    EXPECT_EQ(control<QLineEdit>("ConPassEditField")->text(), "pw"); // kept, as always
    EXPECT_EQ(popupItems().size(), 2);
}

TEST_F(LoginPanelTest, CreationRefusalsShowTheirMessageAndWriteNothing) {
    start();
    create("Élodie", "pw", "pw");
    ASSERT_EQ(popupItems().size(), 3);
    // A snapshot of the user file; no refused case may change it.
    const std::string userFile = root.read("data/._Quorvel.enc");

    struct Case {
        QString name, password, confirm;
        std::vector<std::string> messages;
        bool passwordCleared;
    };
    // Names are compared ignoring letter case, including the two fixed popup items. A slash, ".."
    // or a line break makes a name unusable. An empty name or password shows nothing and clears
    // nothing.
    const Case cases[] = {
        {"Carl", "secret", "Secret", {"Passwords does not match, please re-enter."}, true},
        {"ÉLODIE", "pw", "pw", {"Name has already been taken."}, true},
        {"select user", "pw", "pw", {"Name has already been taken."}, true},
        {"CREATE NEW USER", "pw", "pw", {"Name has already been taken."}, true},
        {"a/b", "pw", "pw", {"This name can not be used, please choose another."}, true},
        {"..", "pw", "pw", {"This name can not be used, please choose another."}, true},
        {"two\nlines", "pw", "pw", {"This name can not be used, please choose another."}, true},
        {"", "pw", "pw", {}, false},
        {"Dora", "", "", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        dialogs.clear();
        create(c.name, c.password, c.confirm);
        EXPECT_EQ(dialogs.messages(), c.messages);
        if (c.passwordCleared) {
            EXPECT_TRUE(control<QLineEdit>("PassEditField")->text().isEmpty());
            EXPECT_TRUE(control<QLineEdit>("ConPassEditField")->text().isEmpty());
        } else {
            // Empty fields: nothing is cleared, but the creation controls close.
            EXPECT_EQ(control<QLineEdit>("PassEditField")->text(), c.password);
            EXPECT_EQ(control<QLineEdit>("ConPassEditField")->text(), c.confirm);
        }
        EXPECT_TRUE(loginShown());
        EXPECT_EQ(popupIndex(), 0);
        EXPECT_EQ(popupItems().size(), 3);
        EXPECT_EQ(root.read("data/._Quorvel.enc"), userFile);
    }
    // Refused names left no files behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(places.current)) {
        ++files;
    }
    // Only the two shared files and the accepted user's two files remain.
    EXPECT_EQ(files, 4u); // ._code, ._Quorvel.enc, and Élodie's two files
}

TEST_F(LoginPanelTest, NewAccountFilesAreOwnerOnlyAndExistingOnesKept) {
    // An account file already present under the new user's name must be kept, not overwritten.
    root.write("data/._pass.accAnn", "keep me\n");
    start();
    create("Ann", "pw", "pw");
    EXPECT_EQ(root.read("data/._pass.accAnn"), "keep me\n");
    EXPECT_EQ(root.read("data/._catIndexAnn"), "");
    for (const char* f : {"._code", "._Quorvel.enc", "._catIndexAnn"}) {
        // Each file written here, shared or new, is owner-only.
        EXPECT_EQ(test::permissionsOf(places.current / f), 0600u) << f;
    }
}

TEST_F(LoginPanelTest, WrongPasswordOrOtherLetterCaseIsRefusedSilently) {
    start();
    create("Ann", "Secret", "Secret");
    // Password comparison is case-sensitive. Each refusal clears the field and shows no dialog.
    for (const QString& typed : {QString("secret"), QString("wrong"), QString("")}) {
        signIn(2, typed);
        EXPECT_FALSE(window().signedInShown()) << typed.toStdString();
        EXPECT_TRUE(control<QLineEdit>("PassEditField")->text().isEmpty());
        EXPECT_FALSE(window().session().signedIn());
    }
    // "Select User" chosen: the password field is cleared.
    signIn(0, "Secret");
    EXPECT_FALSE(window().signedInShown());
    EXPECT_TRUE(control<QLineEdit>("PassEditField")->text().isEmpty());
    EXPECT_TRUE(onlyWeakWarnings());
}

TEST_F(LoginPanelTest, SignInEntersTheSignedInState) {
    start();
    create("Ann", "a", "a");
    create("Bob", "b", "b");
    create("Cy", "c", "c");
    // Index 3 is Bob: the two fixed items come first, then Ann, Bob and Cy.
    signIn(3, "b");
    ASSERT_TRUE(window().signedInShown());
    EXPECT_FALSE(visible("LoginTabPanel"));
    EXPECT_TRUE(visible("QuorvelSelTabPanel"));
    EXPECT_TRUE(enabled("LogoutCheckBox"));
    EXPECT_EQ(control<QLabel>("nameStaticText")->text(), "User: Bob");
    // Lnx() equals the popup index chosen for sign-in here, and returns to 0 after logout.
    EXPECT_EQ(window().loginHandler().Lnx(), 3);
    ASSERT_TRUE(window().session().signedIn());
    EXPECT_EQ(window().session().user()->name(), "Bob");
    auto* users = control<QListWidget>("UserPassListBox");
    ASSERT_EQ(users->count(), 3);
    EXPECT_EQ(users->item(0)->text(), "Ann");
    EXPECT_EQ(users->item(2)->text(), "Cy");
    // The list shows every user, with its first row selected regardless of who signed in.
    EXPECT_EQ(users->currentRow(), 0);
    for (const char* on : {"P", "PS", "AddFields", "DelFields", "backup", "BackupToolbar",
                           "AddToolbar", "RemoveToolbar"}) {
        EXPECT_TRUE(commandEnabled(on)) << on;
    }
    EXPECT_TRUE(visible("PasswordShowPushButton"));
    EXPECT_TRUE(control<QLineEdit>("PassEditField")->text().isEmpty());
}

TEST_F(LoginPanelTest, ReturnInThePasswordFieldSignsIn) {
    start();
    create("Ann", "pw", "pw");
    // While creating, Return in the password field, here from the keypad, still runs a login. It
    // only clears the field and signs nobody in.
    choose("UserPopupMenu", 1); // creating: Return still runs the login, which clears the field
    type("PassEditField", "pw");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::sendEvent(control<QLineEdit>("PassEditField"), &enter);
    EXPECT_TRUE(control<QLineEdit>("PassEditField")->text().isEmpty());
    EXPECT_FALSE(window().signedInShown());

    choose("UserPopupMenu", 2);
    type("PassEditField", "pw");
    // With the user chosen, plain Return signs in like the login button.
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(control<QLineEdit>("PassEditField"), &ret);
    EXPECT_TRUE(window().signedInShown());
}

TEST_F(LoginPanelTest, LogoutBoxAsksAndSignsOutCompletely) {
    start();
    create("Ann", "pw", "pw");
    signIn(2, "pw");
    ASSERT_TRUE(window().signedInShown());
    auto* box = control<QCheckBox>("LogoutCheckBox");

    // Declining leaves the session as it was and unchecks the box again.
    dialogs.answerYesNo(platform::kNo);
    box->click();
    EXPECT_EQ(dialogs.shown().back().text, "Are you sure you want to logout ?");
    EXPECT_TRUE(window().signedInShown());
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(visible("PasswordShowPushButton"));
    EXPECT_TRUE(enabled("PasswordShowPushButton"));

    // Accepting signs out, disables the box, clears the name label and user list, and drops the
    // session's user and records.
    dialogs.answerYesNo(platform::kYes);
    box->click();
    EXPECT_FALSE(window().signedInShown());
    EXPECT_TRUE(visible("LoginTabPanel"));
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(control<QLabel>("nameStaticText")->text(), "");
    EXPECT_EQ(control<QListWidget>("UserPassListBox")->count(), 0);
    // Nobody's key remains.
    EXPECT_FALSE(window().session().signedIn());
    EXPECT_EQ(window().session().user(), nullptr);
    EXPECT_EQ(window().session().records().entryCount(), 0u);
    EXPECT_EQ(window().loginHandler().Lnx(), 0);
    for (const char* off : {"P", "PS", "AddFields", "DelFields", "backup", "AddToolbar"}) {
        EXPECT_FALSE(commandEnabled(off)) << off;
    }
    // The user list was reloaded: the only user is chosen again.
    EXPECT_EQ(popupIndex(), 2);
}

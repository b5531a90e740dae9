/*
 * Tests the Users tab through the GUI, starting from the three users that ThreeUsers writes and
 * signing in through the login panel. Each flow has the same shape: select a user in
 * UserPassListBox, press an action button, confirm a password in UserConfirmEditField, then press
 * DonePushButton. The page's switcher() reports the step reached: 0 and 1 for a password change, 2
 * and 3 for a rename, -1 for a removal. Outcomes are read from the last message dialog. Yes/No
 * answers are queued with answerYesNo before the click that asks the question.
 */
#include "support/gui_fixture.hpp"
#include "support/three_users.hpp"

#include "prefs/gui/pref_window.hpp"
#include "users/gui/login_panel.hpp"
#include "users/gui/users_page.hpp"

#include <QCheckBox>
#include <QListWidget>
#include <QSlider>
#include <QTimer>

using namespace quorvel;
using quorvel::test::GuiTest;

namespace {

// Builds a WebSites record with four label/value pairs. Saving it after a password change or a
// removal shows that the session still holds a usable key.
records::Entry entry(const std::string& title) {
    records::Entry e;
    e.title = title;
    e.category = "WebSites";
    e.values = {"user", "pw", "www.example.org", "note"};
    e.labels = {"Username:", "Password:", "Website Address:", "Notes:"};
    return e;
}

// The three users of support/three_users.hpp, bob listed first; anna has two entries.
class UsersPageTest : public GuiTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(places.current);
        // ASSERT_NO_FATAL_FAILURE stops SetUp when a fatal failure inside make() only returned
        // from that helper.
        ASSERT_NO_FATAL_FAILURE(test::ThreeUsers::make(places.current));
        start();
    }

    // Signs in through the login panel and shows the "Users" tab; true when signed in.
    bool signInToUsersTab(const QString& name, const QString& password) {
        if (!signIn(name, password)) {
            return false;
        }
        window().workPanel()->setCurrentIndex(3); // the "Users" tab
        return true;
    }
    // The checkbox click asks a Yes/No question, so Yes is queued first. Otherwise the sign-out
    // would not go ahead.
    void logout() {
        dialogs.answerYesNo(platform::kYes);
        control<QCheckBox>("LogoutCheckBox")->click();
        ASSERT_FALSE(window().signedInShown());
    }
    QStringList listed() {
        QStringList names;
        auto* list = control<QListWidget>("UserPassListBox");
        for (int i = 0; i < list->count(); ++i) {
            names << list->item(i)->text();
        }
        return names;
    }
    void select(const QString& name) {
        auto* list = control<QListWidget>("UserPassListBox");
        // For a name that is not listed, value(0) yields nullptr on the empty result instead of
        // indexing past its end.
        list->setCurrentItem(list->findItems(name, Qt::MatchExactly).value(0));
    }
    QString text(const char* name) { return control<QLineEdit>(name)->text(); }
    int switcher() { return window().page<users::gui::UsersPage>().switcher(); }
    size_t entriesShown() { return window().session().records().entryCount(); }
    std::string lastMessage() {
        const auto m = dialogs.messages();
        // Gives an empty string when no message has been shown yet.
        return m.empty() ? std::string() : m.back();
    }
};

} // namespace

TEST_F(UsersPageTest, PasswordChangeThenOnlyTheNewPasswordSignsIn) {
    ASSERT_TRUE(signInToUsersTab("anna", "pw-anna"));
    // bob is listed before anna, and row 0 is selected right after sign-in.
    EXPECT_EQ(listed(), (QStringList{"bob", "anna", "carl"}));
    EXPECT_EQ(text("UsernameEditField"), "bob"); // row 0 is chosen at sign-in

    select("bob");
    click("UserPushButton");
    // A password can be changed only for the signed-in user; choosing bob is refused with a
    // message.
    EXPECT_EQ(lastMessage(), "User bob must login to change the password..");

    select("anna");
    EXPECT_EQ(text("UsernameEditField"), "anna");
    EXPECT_EQ(text("UserPassEditField").size(), 8); // a placeholder: no password is stored
    click("UserPushButton");
    // Step 0 asks for the current password and locks the list and the rename button until Done is
    // pressed.
    EXPECT_EQ(switcher(), 0);
    EXPECT_TRUE(enabled("DonePushButton"));
    EXPECT_FALSE(enabled("UserEditPushButton"));
    EXPECT_FALSE(enabled("UserPassListBox"));
    type("UserConfirmEditField", "PW-ANNA"); // letter case counts
    click("DonePushButton");
    // A wrong confirmation ends the flow: Done is disabled again and the list is unlocked, so the
    // user must be selected again.
    EXPECT_EQ(lastMessage(), "Incorrect password!! Please try again");
    EXPECT_FALSE(enabled("DonePushButton"));
    EXPECT_TRUE(enabled("UserPassListBox"));

    select("anna");
    click("UserPushButton");
    type("UserConfirmEditField", "pw-anna");
    click("DonePushButton");
    EXPECT_EQ(switcher(), 1);
    EXPECT_TRUE(visible("NewStaticText"));
    EXPECT_TRUE(enabled("UserPassEditField"));
    EXPECT_TRUE(text("UserPassEditField").isEmpty());
    type("UserPassEditField", "Fresh");
    type("UserConfirmEditField", "fresh"); // a mistyped repetition
    click("DonePushButton");
    EXPECT_EQ(lastMessage(), "Incorrect password!! Please try again");

    select("anna");
    click("UserPushButton");
    type("UserConfirmEditField", "pw-anna");
    click("DonePushButton");
    click("DonePushButton"); // both new fields empty
    EXPECT_EQ(lastMessage(), "Empty Password!! Please select user and try again");

    select("anna");
    click("UserPushButton");
    type("UserConfirmEditField", "pw-anna");
    click("DonePushButton");
    type("UserPassEditField", "Fresh");
    type("UserConfirmEditField", "Fresh");
    // A weak new password is warned of: No lets the person type another, Yes takes it.
    dialogs.answerYesNo(platform::kNo);
    click("DonePushButton");
    // After No, the page stays in step 1 with the field emptied, and the old password still
    // verifies.
    EXPECT_EQ(switcher(), 1);
    EXPECT_TRUE(text("UserPassEditField").isEmpty());
    EXPECT_TRUE(window().session().checkPassword("anna", "pw-anna"));
    type("UserPassEditField", "Fresh");
    type("UserConfirmEditField", "Fresh");
    dialogs.answerYesNo(platform::kYes);
    click("DonePushButton");
    EXPECT_EQ(lastMessage(), "Password Changed...");
    EXPECT_FALSE(visible("NewStaticText"));
    EXPECT_FALSE(enabled("UserPassEditField"));
    EXPECT_TRUE(window().signedInShown());
    // The session goes on with the new key.
    ASSERT_TRUE(
        window().session().records().SavePassword(window().session().user(), entry("Shop")).ok);

    logout();
    EXPECT_FALSE(signInToUsersTab("anna", "pw-anna"));
    ASSERT_TRUE(signInToUsersTab("anna", "Fresh"));
    // Three entries: anna's two from the setup plus "Shop".
    EXPECT_EQ(entriesShown(), 3u);
    EXPECT_TRUE(dialogs.unexpected().empty());
}

TEST_F(UsersPageTest, RenameSignsOutAndKeepsRecordsUnderTheNewName) {
    ASSERT_TRUE(signInToUsersTab("anna", "pw-anna"));
    select("anna");
    click("UserEditPushButton");
    EXPECT_EQ(switcher(), 2);
    type("UserConfirmEditField", "pw-anna");
    click("DonePushButton");
    EXPECT_EQ(switcher(), 3);
    EXPECT_TRUE(visible("UserStaticText"));
    EXPECT_TRUE(enabled("UsernameEditField"));

    // Names are compared without regard to letter case ("BOB" clashes with bob), and the popup's
    // fixed entries count as taken names.
    type("UsernameEditField", "BOB");
    click("DonePushButton");
    EXPECT_EQ(lastMessage(), "Name has already been taken.");
    EXPECT_EQ(switcher(), 3); // another name may be typed
    type("UsernameEditField", "Create New User");
    click("DonePushButton");
    EXPECT_EQ(lastMessage(), "Name has already been taken.");

    type("UsernameEditField", "annie");
    click("DonePushButton");
    EXPECT_FALSE(window().signedInShown());
    auto* popup = control<QComboBox>("UserPopupMenu");
    // The popup starts with two fixed entries, so users begin at index 2. The three users fill
    // indices 2 to 4, and the renamed user keeps anna's slot at 3.
    EXPECT_EQ(popup->itemText(3), "annie"); // the same place in the list
    EXPECT_EQ(popup->currentIndex(), 0);
    // The rename moves the user's files to the new name: the old record file is gone and a
    // category index exists under "annie".
    EXPECT_FALSE(std::filesystem::exists(places.current / "._pass.accanna"));
    EXPECT_TRUE(std::filesystem::exists(places.current / "._catIndexannie"));
    // The renaming path switches the category and backup commands off, not Print.
    EXPECT_FALSE(commandEnabled("AddFields"));
    EXPECT_FALSE(commandEnabled("backup"));
    EXPECT_FALSE(commandEnabled("BackupToolbar"));
    EXPECT_TRUE(commandEnabled("P"));

    ASSERT_TRUE(signInToUsersTab("annie", "pw-anna"));
    // anna's two entries are still readable under the new name with her old password.
    EXPECT_EQ(entriesShown(), 2u);
}

TEST_F(UsersPageTest, RenamingAnotherUserNeedsTheirPasswordAndLeavesOurRecords) {
    ASSERT_TRUE(signInToUsersTab("anna", "pw-anna"));
    select("bob");
    click("UserEditPushButton");
    type("UserConfirmEditField", "pw-anna"); // the signed-in user's password is not bob's
    click("DonePushButton");
    // Renaming another user asks for that user's password, not the password of the signed-in user.
    EXPECT_EQ(lastMessage(), "Incorrect password!! Please try again");

    select("bob");
    click("UserEditPushButton");
    type("UserConfirmEditField", "pw-bob");
    click("DonePushButton");
    type("UsernameEditField", "robert");
    click("DonePushButton");
    EXPECT_FALSE(window().signedInShown());
    ASSERT_TRUE(signInToUsersTab("robert", "pw-bob"));
    logout();
    ASSERT_TRUE(signInToUsersTab("anna", "pw-anna"));
    // Renaming bob signs out, but anna's two entries are untouched.
    EXPECT_EQ(entriesShown(), 2u);
}

TEST_F(UsersPageTest, RemovalOfAnEarlierUserOfSelfAndOfTheLast) {
    ASSERT_TRUE(signInToUsersTab("anna", "pw-anna"));
    // bob, listed before anna: the session stays on anna's files.
    select("bob");
    click("UserDelPushButton");
    // Removal uses step -1, so switcher() shows the removal is in progress.
    EXPECT_EQ(switcher(), -1);
    type("UserConfirmEditField", "pw-bob");
    // No at the confirmation question keeps bob listed.
    dialogs.answerYesNo(platform::kNo);
    click("DonePushButton");
    EXPECT_EQ(dialogs.shown().back().text, "Are you sure you want to remove user: bob ?");
    EXPECT_EQ(listed(), (QStringList{"bob", "anna", "carl"}));

    select("bob");
    click("UserDelPushButton");
    type("UserConfirmEditField", "pw-bob");
    dialogs.answerYesNo(platform::kYes);
    click("DonePushButton");
    EXPECT_EQ(listed(), (QStringList{"anna", "carl"}));
    EXPECT_TRUE(window().signedInShown());
    EXPECT_EQ(window().loginHandler().Lnx(), 2);
    ASSERT_TRUE(
        window().session().records().SavePassword(window().session().user(), entry("Shop")).ok);
    EXPECT_EQ(window().session().records().LoadPassword(window().session().user()).messages,
              Messages{});
    // Three entries: anna's two plus "Shop", saved after bob's removal moved her position in the
    // list.
    EXPECT_EQ(entriesShown(), 3u);

    // Self: signed out, Print stays enabled on this path.
    select("anna");
    click("UserDelPushButton");
    type("UserConfirmEditField", "pw-anna");
    dialogs.answerYesNo(platform::kYes);
    click("DonePushButton");
    EXPECT_FALSE(window().signedInShown());
    EXPECT_TRUE(commandEnabled("P"));
    EXPECT_TRUE(commandEnabled("AddFields"));
    EXPECT_FALSE(std::filesystem::exists(places.current / "._pass.accanna"));
    EXPECT_EQ(control<QComboBox>("UserPopupMenu")->currentIndex(), 2); // carl, the only one

    // The last user: "._code" goes, and the next load makes a new one.
    ASSERT_TRUE(signInToUsersTab("carl", "pw-carl"));
    select("carl");
    click("UserDelPushButton");
    type("UserConfirmEditField", "pw-carl");
    dialogs.answerYesNo(platform::kYes);
    click("DonePushButton");
    EXPECT_FALSE(window().signedInShown());
    // With every user removed, only the two fixed entries remain in the popup.
    EXPECT_EQ(control<QComboBox>("UserPopupMenu")->count(), 2);
    EXPECT_TRUE(std::filesystem::exists(places.current / "._code")); // made by the reload
    EXPECT_FALSE(std::filesystem::exists(places.current / "._pass.acccarl"));
}

TEST_F(UsersPageTest, SignOutWhileTheQuestionIsOpenRemovesNothing) {
    ASSERT_TRUE(signInToUsersTab("anna", "pw-anna"));
    select("bob");
    click("UserDelPushButton");
    type("UserConfirmEditField", "pw-bob");
    dialogs.answerYesNo(platform::kYes);
    // The hook runs as each dialog is shown. For the Yes/No question it signs out before the
    // queued Yes is returned, as an auto-logout would.
    dialogs.onShow = [&](const platform::Shown& shown) {
        if (shown.kind == "yesno") {
            window().signOut(app::SessionEvent::AutoLogout);
        }
    };
    click("DonePushButton");
    // Cleared so that dialogs in later steps do not sign out again.
    dialogs.onShow = nullptr;
    EXPECT_GE(dialogs.closedAll, 1);
    EXPECT_FALSE(window().signedInShown());
    EXPECT_TRUE(std::filesystem::exists(places.current / "._pass.accbob"));
    // Five popup entries: the two fixed ones and all three users, so bob was not removed.
    EXPECT_EQ(control<QComboBox>("UserPopupMenu")->count(), 5);
    // The page forgot the half-done action.
    EXPECT_TRUE(text("UserConfirmEditField").isEmpty());
    EXPECT_FALSE(enabled("DonePushButton"));
}

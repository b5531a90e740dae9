// What a person notices when the session changes: nothing of the previous user stays shown, a
// sign-out that comes while a dialog of ours is open ends it first, a user list that cannot be
// read says so, and the window never grows past its content.

#include "app/dialog_host.hpp"
#include "records/gui/category_dialogs.hpp"
#include "records/gui/records_tab.hpp"
#include "support/gui_fixture.hpp"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

using namespace quorvel;
using quorvel::test::GuiTest;

namespace {

class SessionChangesTest : public GuiTest {
protected:
    void addEntry(const std::string& title, const std::string& category,
                  const records::Labels& labels) {
        auto& s = window().session();
        ASSERT_TRUE(
            s.records().SavePassword(s.user(), {title, category, {"a", "b", "c", "d"}, labels}).ok);
        window().page<records::gui::RecordsTab>().signedIn();
    }
    QStringList captions() {
        QStringList out;
        for (const char* n : {"UsernameBevel", "PasswordBevel", "WebsiteBevel", "NotesBevel"}) {
            out << control<QAbstractButton>(n)->text();
        }
        return out;
    }
};

TEST_F(SessionChangesTest, TheNextUserSeesNoneOfThePreviousUsersLabels) {
    start();
    createUsers({"ann", "bob"});
    ASSERT_TRUE(signIn("ann", "pw"));
    addEntry("Miles", "Frequent Flyers", {"Card Type:", "Card Number:", "Exp Date:", "Points:"});
    EXPECT_EQ(captions(), (QStringList{"Card Type:", "Card Number:", "Exp Date:", "Points:"}));
    window().signOut(app::SessionEvent::LogoutBox);
    const QStringList webSites{"Username:", "Password:", "Website Address:", "Notes:"};
    EXPECT_EQ(captions(), webSites);
    // Bob has no entries: he sees the first category's labels, not ann's.
    ASSERT_TRUE(signIn("bob", "pw"));
    EXPECT_EQ(control<QTreeWidget>("PasswordListBox")->topLevelItemCount(), 0);
    EXPECT_EQ(captions(), webSites);
}

TEST_F(SessionChangesTest, ASignOutDuringADialogClosesItAndNothingGoesOnWithoutAKey) {
    startSignedIn("ann");
    // The auto-logout fires while "Add Category" is open; the dialog is closed unanswered.
    bool closedUnder = false;
    window().dialogHost().setRunner([&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("CategoryNameField")->setText("Pets");
        window().signOut(app::SessionEvent::AutoLogout);
        closedUnder = dialog.result() == QDialog::Rejected;
    });
    window().commands().action("AddFields")->trigger();
    EXPECT_TRUE(closedUnder);
    EXPECT_EQ(dialogs.closedAll, 1);
    EXPECT_FALSE(std::filesystem::exists(places.current / "._cate"));

    // The same during the question about a taken title: the half-typed entry is dropped.
    ASSERT_TRUE(signIn("ann", "pw"));
    addEntry("Mail", "WebSites", {"Username:", "Password:", "Website Address:", "Notes:"});
    click("PassAddPushButton");
    type("WebNameEditField", "mail");
    type("PassUserEditField", "half typed");
    dialogs.onShow = [&](const platform::Shown& shown) {
        if (shown.kind == "retrycancel") {
            window().signOut(app::SessionEvent::AutoLogout);
        }
    };
    dialogs.answerRetryCancel(platform::kCancel);
    click("PassDonePushButton");
    dialogs.onShow = nullptr;
    EXPECT_FALSE(window().session().signedIn());
    EXPECT_TRUE(control<QLineEdit>("PassUserEditField")->text().isEmpty());
    EXPECT_EQ(window().page<records::gui::RecordsTab>().passSwitcher(),
              records::gui::RecordsTab::Browsing);
    // A core operation with nobody signed in refuses; nothing was stored.
    EXPECT_FALSE(window().session().records().SavePassword(nullptr, {"x", "WebSites", {}, {}}).ok);
    ASSERT_TRUE(signIn("ann", "pw"));
    EXPECT_EQ(window().session().records().entryCount(), 1u);
}

TEST_F(SessionChangesTest, AUserListThatDoesNotDecipherIsReportedAndLeftAsItIs) {
    start();
    ASSERT_EQ(window().session().installation().createAccount("ann", "pw", "pw").status,
              users::CreateStatus::Created);
    // Another installation's code: the list no longer deciphers.
    root.write("data/._code", "123456\n");
    const std::string list = root.read("data/._Quorvel.enc");
    dialogs.clear();
    restart();
    EXPECT_EQ(dialogs.messages(), (std::vector<std::string>{"Problem loading user information.."}));
    EXPECT_EQ(root.read("data/._Quorvel.enc"), list);
    // Creating an account now would mix two lists: refused, the file unchanged.
    EXPECT_FALSE(window().session().installation().createAccount("bob", "pw", "pw").ok);
    EXPECT_EQ(root.read("data/._Quorvel.enc"), list);
}

TEST_F(SessionChangesTest, ALongNameIsElidedWithTheWholeNameAsToolTip) {
    const std::string longName(120, 'w');
    startSignedIn(longName);
    auto* label = control<QLabel>("nameStaticText");
    const QPoint logoutAt = widget("LogoutCheckBox")->pos();
    EXPECT_TRUE(label->text().contains(QChar(0x2026))) << label->text().toStdString();
    EXPECT_EQ(label->toolTip(), QString::fromStdString("User: " + longName));
    EXPECT_LE(label->geometry().right(), logoutAt.x());
    EXPECT_EQ(widget("LogoutCheckBox")->pos(), logoutAt);
    // A short name is shown whole, without a tool tip.
    window().signOut(app::SessionEvent::LogoutBox);
    createUsers({"ann"});
    ASSERT_TRUE(signIn("ann", "pw"));
    EXPECT_EQ(label->text(), "User: ann");
    EXPECT_TRUE(label->toolTip().isEmpty());
}

TEST_F(SessionChangesTest, AGrownWindowGivesItsRoomToTheListsAndTextFields) {
    startSignedIn("ann");
    QWidget* content = window().centralWidget();
    struct Place {
        const char* name;
        QRect at;
    };
    std::vector<Place> before;
    const char* names[] = {"PasswordListBox",    "PassNoteEditField",  "PassUserEditField",
                           "PassEditPushButton", "PassHidePushButton", "UsernameBevel",
                           "filesListBox",       "PushButton4",        "EncryptTextField",
                           "PopupMenu2",         "UserPassListBox",    "UserDelPushButton",
                           "LogoutCheckBox",     "StaticText5"};
    for (const char* name : names) {
        before.push_back({name, widget(name)->geometry()});
    }
    EXPECT_EQ(content->minimumSize(), QSize(699, 430)); // the start size is the least
    window().resize(window().width() + 500, window().height() + 300);
    QApplication::processEvents();
    ASSERT_EQ(content->size(), QSize(699 + 500, 430 + 300));
    auto now = [&](size_t i) { return widget(before[i].name)->geometry(); };
    auto was = [&](size_t i) { return before[i].at; };
    EXPECT_EQ(now(0), was(0).adjusted(0, 0, 0, 300));   // the entry list: longer
    EXPECT_EQ(now(1), was(1).adjusted(0, 0, 500, 300)); // the notes: wider and longer
    EXPECT_EQ(now(2), was(2).adjusted(0, 0, 500, 0));   // a value field: wider
    EXPECT_EQ(now(3), was(3).translated(0, 300));       // buttons stay under the list
    EXPECT_EQ(now(4), was(4).translated(500, 300));
    EXPECT_EQ(now(5), was(5));                          // labels stay
    EXPECT_EQ(now(6), was(6).adjusted(0, 0, 500, 300)); // the document list
    EXPECT_EQ(now(7), was(7).translated(500, 0));
    EXPECT_EQ(now(8), was(8).adjusted(0, 0, 500, 300)); // the note editor
    EXPECT_EQ(now(9), was(9).translated(500, 0));
    EXPECT_EQ(now(10), was(10).adjusted(0, 0, 0, 300)); // the users list
    EXPECT_EQ(now(11), was(11).translated(0, 300));
    EXPECT_EQ(now(12), was(12).translated(250, 300));
    EXPECT_EQ(now(13), was(13).translated(500, 300));

    // Back to the start size: everything at its place again.
    window().resize(window().width() - 500, window().height() - 300);
    QApplication::processEvents();
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(now(i), was(i)) << before[i].name;
    }
}

} // namespace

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

TEST_F(SessionChangesTest, TheWindowGrowsNoLargerThanItsContent) {
    start();
    window().resize(3000, 3000);
    QApplication::processEvents();
    EXPECT_LE(window().width(), 948);
    EXPECT_LE(window().centralWidget()->height(), 738);
}

} // namespace

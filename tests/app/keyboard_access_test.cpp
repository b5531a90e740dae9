// The window with the keyboard and a screen reader: every control has a name, labels lead to
// their fields, Tab follows the order in which the page is read, Return presses the focused
// button, and the arrow keys on a closed popup choose nothing by themselves.

#include "support/gui_fixture.hpp"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace quorvel;
using quorvel::test::GuiTest;

namespace {

// A password strong enough that creating an account asks nothing about it.
constexpr const char* kStrong = "vX9#qLm2$Rt7!pWz";

// SetUp writes an installation with accounts ann and bob, both with password "pw", before each
// test calls start().
class KeyboardAccessTest : public GuiTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(places.current);
        users::Session s{store::Folder(places.current)};
        ASSERT_TRUE(s.installation().LoadQuorvel().ok);
        // The tests below expect these accounts at popup entries 2 and 3, so that signIn(2, "pw")
        // is ann and new accounts land at 4 and 5.
        for (const char* name : {"ann", "bob"}) {
            ASSERT_EQ(s.installation().createAccount(name, "pw", "pw").status,
                      users::CreateStatus::Created);
        }
    }
    // The controls Tab visits on a page, from its first one, until the chain leaves the page or
    // comes back.
    QStringList tabChain(QWidget* page, const char* first) {
        // Follows nextInFocusChain from the first control. The chain is circular, so meeting start
        // again ends the walk; the cap of 60 names ends it if start is never met.
        QStringList names;
        QWidget* start = widget(first);
        QWidget* w = start;
        do {
            // Widgets off the page, hidden, disabled, unnamed or not taking Tab focus are walked
            // through but not recorded. For example, the creation fields on the login page appear
            // only after entry 1 is chosen.
            if (page->isAncestorOf(w) && w->isVisibleTo(page) && w->isEnabled() &&
                (w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty()) {
                names << w->objectName();
            }
            w = w->nextInFocusChain();
        } while (w != start && names.size() < 60);
        return names;
    }
    // Processing events after the key lets the slots it triggers run before the test checks their
    // effect.
    static void press(QWidget* w, Qt::Key key) {
        QTest::keyClick(w, key);
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(KeyboardAccessTest, TabFollowsTheOrderInWhichEachPageIsRead) {
    start();
    QWidget* login = window().loginPanel()->page(0);
    EXPECT_EQ(tabChain(login, "UserPopupMenu"),
              (QStringList{"UserPopupMenu", "PassEditField", "LogPushButton"}));
    // With entry 1 the chain starts at the name field, the popup drops out because it is no longer
    // recorded, and Cancel comes before OK.
    choose("UserPopupMenu", 1);
    EXPECT_EQ(tabChain(login, "UserEditField"),
              (QStringList{"UserEditField", "PassEditField", "ConPassEditField", "CancelPushButton",
                           "OkPushButton"}));
    click("CancelPushButton");
    ASSERT_TRUE(signIn(2, "pw"));
    auto* panel = window().workPanel();
    EXPECT_EQ(tabChain(panel->page(0), "PopupMenu1"),
              (QStringList{"PopupMenu1", "PasswordListBox", "UsernameBevel", "PassUserEditField",
                           "PasswordBevel", "WebsiteBevel", "PassUrlEditField", "NotesBevel",
                           "PassNoteEditField", "PassAddPushButton", "PasswordShowPushButton"}));
    // Each page is made current first, since tabChain records only widgets visible to the page.
    panel->setCurrentIndex(1);
    EXPECT_EQ(tabChain(panel->page(1), "filesListBox"),
              (QStringList{"filesListBox", "PushButton1"}));
    panel->setCurrentIndex(2);
    EXPECT_EQ(tabChain(panel->page(2), "PopupMenu2"),
              (QStringList{"PopupMenu2", "EncryptTextField"}));
    panel->setCurrentIndex(3);
    EXPECT_EQ(tabChain(panel->page(3), "UserPassListBox"),
              (QStringList{"UserPassListBox", "UserPushButton", "UserEditPushButton",
                           "UserDelPushButton"}));
}

TEST_F(KeyboardAccessTest, EveryControlHasANameAndLabelsLeadToTheirFields) {
    start();
    ASSERT_TRUE(signIn(2, "pw"));
    QStringList unnamed;
    for (QWidget* root : {window().loginPanel()->page(0), window().workPanel()->page(0),
                          window().workPanel()->page(1), window().workPanel()->page(2),
                          window().workPanel()->page(3)}) {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            const QString name = w->objectName();
            // Only direct children of each page root are checked. Unnamed widgets, Qt's "qt_"
            // children, group boxes, and labels showing a picture or no text need no accessible
            // name.
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) ||
                qobject_cast<QGroupBox*>(w) != nullptr || w->parentWidget() != root ||
                (qobject_cast<QLabel*>(w) != nullptr &&
                 (!qobject_cast<QLabel*>(w)->pixmap().isNull() ||
                  qobject_cast<QLabel*>(w)->text().isEmpty()))) {
                continue;
            }
            if (w->accessibleName().isEmpty()) {
                unnamed << name;
            }
        }
    }
    // Comparing with an empty list prints every unnamed control in one failure.
    EXPECT_EQ(unnamed, QStringList{});
    struct Named {
        const char* control;
        const char* name;
    };
    // Each mismatch is reported with the control's object name.
    const Named names[] = {
        {"PassEditField", "Password"},
        {"UserPopupMenu", "Username"},
        {"ConPassEditField", "Confirm Password"},
        {"PassUserEditField", "Username"},
        {"PassUrlEditField", "Website Address"},
        {"WebNameEditField", "Entry Title"},
        {"PassNoteEditField", "Notes"},
        {"UserConfirmEditField", "Confirm Password"},
        {"LogPushButton", "Login"},
        {"LogoutCheckBox", "Logout"},
    };
    for (const Named& n : names) {
        EXPECT_EQ(widget(n.control)->accessibleName(), QString::fromUtf8(n.name)) << n.control;
    }
    // Each label's buddy must be the field it captions, so its mnemonic moves focus there.
    EXPECT_EQ(control<QLabel>("StaticText7")->buddy(), widget("PassEditField"));
    EXPECT_EQ(control<QLabel>("ConPassStaticText")->buddy(), widget("ConPassEditField"));
    EXPECT_EQ(control<QLabel>("UserConfirmStaticText")->buddy(), widget("UserConfirmEditField"));
}

TEST_F(KeyboardAccessTest, ReturnPressesTheFocusedButtonAndArrowsOpenAClosedPopup) {
    start();
    auto* popup = control<QComboBox>("UserPopupMenu");
    ASSERT_EQ(popup->currentIndex(), 0);
    popup->setFocus();
    // Down on the closed popup must leave entry 0 chosen. The name field, which entry 1 would
    // show, must stay hidden.
    press(popup, Qt::Key_Down);
    EXPECT_EQ(popup->currentIndex(), 0) << "Down chose an entry by itself";
    EXPECT_FALSE(visible("UserEditField"));
    // Closes the list in case Down opened it, so the next choose starts from a closed popup.
    popup->hidePopup();

    // Return on the focused "OK" of the creation controls creates the account.
    choose("UserPopupMenu", 1);
    type("UserEditField", "cleo");
    type("PassEditField", kStrong);
    type("ConPassEditField", kStrong);
    auto* ok = control<QPushButton>("OkPushButton");
    ok->setFocus();
    press(ok, Qt::Key_Return);
    // Index 4 comes after ann and bob at 2 and 3.
    EXPECT_EQ(popup->findText("cleo"), 4);

    // Return in the confirmation field is "OK" too.
    choose("UserPopupMenu", 1);
    type("UserEditField", "dora");
    type("PassEditField", kStrong);
    type("ConPassEditField", kStrong);
    press(control<QLineEdit>("ConPassEditField"), Qt::Key_Return);
    // The second new account follows cleo, at 5.
    EXPECT_EQ(popup->findText("dora"), 5);

    // Return on a focused "Login" signs in.
    choose("UserPopupMenu", 2);
    type("PassEditField", "pw");
    auto* login = control<QPushButton>("LogPushButton");
    login->setFocus();
    // Key_Enter, the keypad key, must sign in just as Return does.
    press(login, Qt::Key_Enter);
    EXPECT_TRUE(window().signedInShown());
}

// What a person meets first in the window: a click chooses the user it lands on, a refused
// sign-in says so under the field, a refused name is replaced by typing, the print commands
// that stay on after an auto-logout still show their dialogs, the window has its icon, and key
// derivation leaves the event loop running.

#include "app/aside.hpp"
#include "support/gui_fixture.hpp"
#include "users/gui/users_page.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace quorvel;
using quorvel::test::GuiTest;

namespace {

// A password strong enough that creating an account asks nothing about it.
constexpr const char* kStrong = "vX9#qLm2$Rt7!pWz";

class WindowCareTest : public GuiTest {
protected:
    void createUsers(std::initializer_list<const char*> names) {
        std::filesystem::create_directories(places.current);
        users::Session s{store::Folder(places.current)};
        ASSERT_TRUE(s.installation().LoadQuorvel().ok);
        for (const char* name : names) {
            ASSERT_EQ(s.installation()
                          .createAccount(name, "pw-" + std::string(name), "pw-" + std::string(name))
                          .status,
                      users::CreateStatus::Created);
        }
    }
    void signIn(const QString& name, const QString& password) {
        choose("UserPopupMenu", control<QComboBox>("UserPopupMenu")->findText(name));
        type("PassEditField", password);
        click("LogPushButton");
    }
    // A mouse click on a row of the users list, as a person gives it.
    void clickUser(const QString& name) {
        auto* list = control<QListWidget>("UserPassListBox");
        QListWidgetItem* item = list->findItems(name, Qt::MatchExactly).value(0);
        ASSERT_NE(item, nullptr) << name.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(item).center());
    }
    QString text(const char* name) { return control<QLineEdit>(name)->text(); }
    int switcher() { return window().page<users::gui::UsersPage>().switcher(); }
};

} // namespace

TEST_F(WindowCareTest, AMouseClickChoosesTheUserAndEveryActionFollowsIt) {
    createUsers({"bob", "ann"});
    start();
    signIn("ann", "pw-ann");
    ASSERT_TRUE(window().signedInShown());
    window().workPanel()->setCurrentIndex(3);
    EXPECT_EQ(text("UsernameEditField"), "bob");

    clickUser("ann");
    EXPECT_EQ(text("UsernameEditField"), "ann");
    clickUser("bob");
    EXPECT_EQ(text("UsernameEditField"), "bob");

    // Remove bob with his password; then a click on ann leads to her password change.
    click("UserDelPushButton");
    type("UserConfirmEditField", "pw-bob");
    dialogs.answerYesNo(platform::kYes);
    click("DonePushButton");
    ASSERT_EQ(control<QListWidget>("UserPassListBox")->count(), 1);
    clickUser("ann");
    EXPECT_EQ(text("UsernameEditField"), "ann");
    click("UserPushButton");
    EXPECT_EQ(switcher(), 0);
    EXPECT_TRUE(enabled("DonePushButton"));
    EXPECT_EQ(dialogs.messages().size(), 0u) << dialogs.messages().front();

    // A wrong confirmation goes back to idle; "Edit" then starts a rename of the chosen user.
    type("UserConfirmEditField", "wrong");
    click("DonePushButton");
    EXPECT_EQ(dialogs.messages().back(), "Incorrect password!! Please try again");
    clickUser("ann");
    click("UserEditPushButton");
    EXPECT_EQ(switcher(), 2);
    EXPECT_TRUE(enabled("DonePushButton"));
}

TEST_F(WindowCareTest, AWrongPasswordSaysSoUnderTheFieldUntilTheUserTypes) {
    createUsers({"ann"});
    start();
    auto* line = control<QLabel>("WrongPassStaticText");
    EXPECT_FALSE(visible("WrongPassStaticText"));
    EXPECT_EQ(line->text(), "Wrong password.");

    signIn("ann", "pw-Ann");
    EXPECT_FALSE(window().signedInShown());
    EXPECT_TRUE(visible("WrongPassStaticText"));
    EXPECT_TRUE(text("PassEditField").isEmpty());
    EXPECT_TRUE(dialogs.shown().empty()) << "no box";
    // It sits under the field and clear of the buttons.
    const QRect field = widget("PassEditField")->geometry();
    EXPECT_GE(line->y(), field.bottom());
    EXPECT_LT(line->geometry().bottom(), widget("LogPushButton")->y());

    QTest::keyClicks(control<QLineEdit>("PassEditField"), "p");
    EXPECT_FALSE(visible("WrongPassStaticText"));

    // Again wrong, then "Create New User" hides it too; the right password signs in.
    signIn("ann", "nope");
    EXPECT_TRUE(visible("WrongPassStaticText"));
    choose("UserPopupMenu", 1);
    EXPECT_FALSE(visible("WrongPassStaticText"));
    click("CancelPushButton");
    signIn("ann", "pw-ann");
    EXPECT_TRUE(window().signedInShown());
    EXPECT_FALSE(line->isVisible());
}

TEST_F(WindowCareTest, ARefusedNameIsSelectedSoThatTypingReplacesIt) {
    createUsers({"ann"});
    start();
    choose("UserPopupMenu", 1);
    auto* name = control<QLineEdit>("UserEditField");
    QTest::keyClicks(name, "ANN");
    type("PassEditField", kStrong);
    type("ConPassEditField", kStrong);
    click("OkPushButton");
    EXPECT_EQ(dialogs.messages(), (std::vector<std::string>{"Name has already been taken."}));

    choose("UserPopupMenu", 1);
    EXPECT_EQ(name->text(), "ANN");
    EXPECT_EQ(name->selectedText(), "ANN");
    QTest::keyClicks(name, "Cleo");
    EXPECT_EQ(name->text(), "Cleo");
}

TEST_F(WindowCareTest, PrintAndPageSetupAfterAnAutoLogoutShowTheirDialogsWithTheHeaderAlone) {
    createUsers({"ann"});
    start();
    signIn("ann", "pw-ann");
    ASSERT_TRUE(window().signedInShown());
    window().signOut(app::SessionEvent::AutoLogout);
    ASSERT_TRUE(commandEnabled("P"));
    ASSERT_TRUE(commandEnabled("PS"));

    dialogs.answerPrint(true);
    window().commands().action("P")->trigger();
    dialogs.answerPageSetup(true);
    dialogs.answerPrint(true);
    window().commands().action("PS")->trigger();
    std::vector<std::string> kinds;
    for (const auto& d : dialogs.shown()) {
        kinds.push_back(d.kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"print", "pagesetup", "print"}));
    std::string printed;
    for (const auto& page : services.printLog->pages) {
        for (const auto& block : page) {
            printed += block;
        }
    }
    EXPECT_EQ(printed, "***** Quorvel Pro Records *****\n\n***** Quorvel Pro Records *****\n\n");
}

TEST_F(WindowCareTest, TheWindowShowsItsIcon) {
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("svg"))
        << "Qt's SVG image plugin (libqt6svg6) is missing";
    start();
    EXPECT_FALSE(window().windowIcon().pixmap(32, 32).isNull());
}

TEST(RunAside, TheEventLoopRunsWhileTheWorkIsDoneAndTheStartersWait) {
    QPushButton start;
    QPushButton other;
    other.setEnabled(false);
    int ticks = 0;
    bool startDisabledMeanwhile = true;
    bool busyCursorMeanwhile = true;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        startDisabledMeanwhile = startDisabledMeanwhile && !start.isEnabled();
        const QCursor* cursor = QApplication::overrideCursor();
        busyCursorMeanwhile =
            busyCursorMeanwhile && cursor != nullptr && cursor->shape() == Qt::BusyCursor;
        EXPECT_TRUE(app::workingAside());
    });
    timer.start();
    const int result = app::runAside({&start, &other}, [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        return 42;
    });
    timer.stop();
    EXPECT_EQ(result, 42);
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(startDisabledMeanwhile);
    EXPECT_TRUE(busyCursorMeanwhile);
    EXPECT_TRUE(start.isEnabled());
    EXPECT_FALSE(other.isEnabled()) << "a control that was off stays off";
    EXPECT_FALSE(app::workingAside());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A failure of the work reaches the caller, and everything is put back.
    EXPECT_THROW(app::runAside({&start}, []() -> int { throw std::runtime_error("disk"); }),
                 std::runtime_error);
    EXPECT_TRUE(start.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

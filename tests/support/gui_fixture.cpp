/*
 * Implements the GuiTest fixture: the constructor lays out the places below a temporary root,
 * start builds and opens the window, and the helpers drive named controls as a user would. Signing
 * in chooses a user row, types the password and clicks the log-in button, then checks both the
 * session and what the window shows. TearDown reports unexpected or unused scripted dialogs, then
 * closes the window.
 */
#include "support/gui_fixture.hpp"

#include <QAction>
#include <QApplication>

namespace quorvel::test {

GuiTest::GuiTest() {
    places.current = root / "data";
    places.data = root / "config/Quorvel";
    places.desktop = root / "Desktop";
    places.trash = root / "Trash";
    places.temp = root / "tmp";
    // Only the desktop and temp folders are created before start; current, data and trash are only
    // given paths here.
    std::filesystem::create_directories(places.desktop);
    std::filesystem::create_directories(places.temp);
}

GuiTest::~GuiTest() = default;

app::Quorvel& GuiTest::start() {
    // The window gets the fixture's scripted dialogs, services and http, so their answers must be
    // set before start.
    window_ = std::make_unique<app::Quorvel>(places, dialogs, services, http);
    window_->show();
    window_->open();
    QApplication::processEvents();
    return *window_;
}

app::Quorvel& GuiTest::restart() {
    // The old window is closed and destroyed before a new one is built on the same places, so what
    // it wrote is seen after the restart.
    if (window_) {
        window_->close();
        window_.reset();
    }
    return start();
}

void GuiTest::click(const char* name) {
    control<QAbstractButton>(name)->click();
}

void GuiTest::type(const char* name, const QString& text) {
    auto* edit = control<QLineEdit>(name);
    edit->setText(text);
}

void GuiTest::choose(const char* name, int row) {
    control<QComboBox>(name)->setCurrentIndex(row);
}

bool GuiTest::commandEnabled(const char* name) {
    return window_->commands().action(QString::fromUtf8(name))->isEnabled();
}

bool GuiTest::signIn(int row, const QString& password) {
    choose("UserPopupMenu", row);
    type("PassEditField", password);
    click("LogPushButton");
    return window_->session().signedIn() && window_->signedInShown();
}

bool GuiTest::signIn(const QString& name, const QString& password) {
    const int row = control<QComboBox>("UserPopupMenu")->findText(name);
    // Rows 0 and 1 hold no users, so a missing name (-1) or those rows give false without touching
    // the panel.
    return row >= 2 && signIn(row, password);
}

void GuiTest::createUsers(const std::vector<std::string>& names, const std::string& password) {
    auto& list = window_->session().installation();
    for (const auto& name : names) {
        // Names already in the folder are skipped, so repeated calls do not fail on duplicates.
        if (!list.find(name)) {
            ASSERT_EQ(list.createAccount(name, password, password).status,
                      users::CreateStatus::Created)
                << name;
        }
    }
    // Refreshes the popup so that signIn by name finds the new users.
    window_->loadUsers();
}

void GuiTest::startSignedIn(const std::string& name, const std::string& password) {
    if (!window_) {
        start();
    }
    ASSERT_NO_FATAL_FAILURE(createUsers({name}, password));
    ASSERT_TRUE(signIn(QString::fromStdString(name), QString::fromStdString(password)))
        << "signing in as " << name;
}

void GuiTest::TearDown() {
    for (const auto& u : dialogs.unexpected()) {
        ADD_FAILURE() << "unexpected " << u.kind << " dialog: " << u.text;
    }
    // Both dialog checks run before the window closes, so dialogs raised while closing are not
    // counted here.
    EXPECT_TRUE(dialogs.allAnswersUsed()) << "a scripted answer was not used";
    if (window_) {
        window_->close();
        window_.reset();
    }
}

} // namespace quorvel::test

/*
 * Builds the login panel from the kLogin table and wires its popup, fields and buttons to the
 * handlers below. The popup always holds "Select User" at entry 0 and "Create New User" at entry
 * 1, followed by one entry per user of the installation. Choosing entry 1 swaps the popup and
 * "Login" for the account creation controls. Any other entry brings back the login controls. Login
 * and account creation run through app::runAside with their buttons disabled, and creation always
 * ends by refilling the popup and returning to entry 0. An event filter on the page area
 * re-centres every control when the area is resized.
 */
#include "users/gui/login_panel.hpp"

#include "app/aside.hpp"
#include "app/dialog_host.hpp"
#include "health/gui/strength_meter.hpp"
#include "users/session.hpp"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>

namespace quorvel::users::gui {

namespace {

using K = app::Kind;
using namespace app;

// The login panel, in window coordinates.
constexpr QRect kPanelPlace{12, 8, 675, 393};

// Rows are looked up by name through widget() and control(), so renaming a row breaks those calls.
// UserEditField sits on the popup's place, and showCreationControls shows only one of the two at a
// time.
const ControlSpec kLogin[] = {
    {"Canvas1", K::Picture, 57, 14, 599, 152, ":/pictures/icon11.png"},
    {"StaticText6", K::Label, 206, 217, 71, 20, "Username:", 12, kBold},
    {"UserPopupMenu", K::PopupMenu, 281, 218, 194, 20, "Select User|Create New User"},
    {"UserEditField", K::TextField, 282, 217, 193, 21, "", 12, kHidden},
    {"StaticText7", K::Label, 208, 257, 63, 20, "Password:", 12, kBold},
    {"PassEditField", K::TextField, 281, 256, 194, 22, "", 12, kMasked},
    {"WrongPassStaticText", K::Label, 282, 279, 193, 18, "Wrong password.", 11, kHidden},
    {"ConPassStaticText", K::Label, 157, 300, 119, 22, "Confirm Password:", 12, kBold | kHidden},
    {"ConPassEditField", K::TextField, 281, 300, 194, 22, "", 12, kHidden | kMasked},
    {"CancelPushButton", K::PushButton, 265, 363, 69, 20, "Cancel", 12, kHidden},
    {"LogPushButton", K::PushButton, 326, 363, 69, 20, "Login"},
    {"OkPushButton", K::PushButton, 389, 363, 69, 20, "OK", 12, kHidden},
};

// Entries 0 and 1 are the fixed items that refillPopup adds first, so the user at row r of the
// installation's list sits at entry r + 2.
constexpr int kFirstUserEntry = 2; // popup entry of the first user

// Converts an std::string to a QString, reading its bytes as UTF-8.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// Returns the same table the panel itself is built from.
std::span<const ControlSpec> loginPanelControls() {
    return kLogin;
}

LoginPanel::LoginPanel(PageContext& context, PageArea area)
    : Page(context, area, kLogin), popup_(control<QComboBox>("UserPopupMenu")),
      password_(control<QLineEdit>("PassEditField")), newName_(control<QLineEdit>("UserEditField")),
      confirm_(control<QLineEdit>("ConPassEditField")) {
    // This fires only for changes the popup signals itself. refillPopup and choosePopup block the
    // signal, which is why choosePopup calls the handler directly.
    connect(popup_, &QComboBox::currentIndexChanged, this, [this] { UserPopupMenu_Change(); });
    // Return and the keypad's Enter in the password field sign in.
    connect(password_, &QLineEdit::returnPressed, this, &LoginPanel::Login);
    // Return in the new name or its confirmation creates the account, as "OK" does.
    for (QLineEdit* field : {newName_, confirm_}) {
        // Return acts only while the creation controls are shown, which is when "OK" is visible.
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (widget("OkPushButton")->isVisible()) {
                OkPushButton_Action();
            }
        });
    }
    // The refusal line goes as soon as the user types again.
    connect(password_, &QLineEdit::textEdited, this, [this] { showWrongPassword(false); });
    // Sets the refusal label's text colour by changing the WindowText role of the label's own
    // palette.
    auto* wrong = control<QLabel>("WrongPassStaticText");
    QPalette red = wrong->palette();
    red.setColor(QPalette::WindowText, QColor(0xc0, 0x10, 0x10));
    wrong->setPalette(red);
    connect(control<QPushButton>("LogPushButton"), &QPushButton::clicked, this, &LoginPanel::Login);
    connect(control<QPushButton>("OkPushButton"), &QPushButton::clicked, this,
            &LoginPanel::OkPushButton_Action);
    connect(control<QPushButton>("CancelPushButton"), &QPushButton::clicked, this,
            &LoginPanel::CancelPushButton_Action);
    // Resize events of the page area reach eventFilter, which re-centres the controls.
    this->area()->installEventFilter(this);
    // While an account is created, the password field takes a new password.
    auto* meter = health::gui::StrengthMeter::below(
        password_, [this] { return confirm_->isVisibleTo(this->area()); });
    // The blocker in choosePopup also silences this connection, so only the user's own popup
    // changes reach the meter here. The filter on confirm_ passes that field's events to the meter
    // as well.
    connect(popup_, &QComboBox::currentIndexChanged, meter, &health::gui::StrengthMeter::update);
    confirm_->installEventFilter(meter);
}

void LoginPanel::refillPopup() {
    // Blocking the signal keeps clear() and addItem() from running the change handling while the
    // popup is only half filled.
    QSignalBlocker block(popup_);
    popup_->clear();
    popup_->addItem(q(std::string(kSelectUser)));
    popup_->addItem(q(std::string(kCreateNewUser)));
    for (const auto& user : session().installation().users()) {
        popup_->addItem(q(user.name));
    }
}

void LoginPanel::LoadPass() {
    refillPopup();
    // With one user the count is 3, so entry 2 (that user) is chosen. With none, or with two or
    // more users, entry 0 is chosen.
    choosePopup(popup_->count() == kFirstUserEntry + 1 ? kFirstUserEntry : 0);
}

int LoginPanel::Lnx() const {
    const auto* user = session().user();
    if (user == nullptr) {
        return 0;
    }
    // find tries an exact name match first, then a match ignoring case. For example, row 0 gives
    // entry 2, and a name no longer in the list gives 0.
    const auto row = session().installation().find(user->name());
    return row ? static_cast<int>(*row) + kFirstUserEntry : 0;
}

void LoginPanel::choosePopup(int entry) {
    {
        // The blocker is scoped so that it is released before the handler runs, and the handler
        // runs even when the entry was already current.
        QSignalBlocker block(popup_);
        popup_->setCurrentIndex(entry);
    }
    UserPopupMenu_Change();
}

void LoginPanel::showCreationControls(bool show) {
    for (const char* name : {"ConPassStaticText", "ConPassEditField", "UserEditField",
                             "OkPushButton", "CancelPushButton"}) {
        widget(name)->setVisible(show);
    }
    popup_->setVisible(!show);
    widget("LogPushButton")->setVisible(!show);
}

void LoginPanel::showWrongPassword(bool show) {
    widget("WrongPassStaticText")->setVisible(show);
}

void LoginPanel::UserPopupMenu_Change() {
    showWrongPassword(false);
    // Entry 1 is "Create New User". Entry 0 and the user entries both lead to the login controls.
    if (popup_->currentIndex() == 1) {
        showCreationControls(true);
        newName_->setFocus();
        // A name refused before is still there: typing replaces it rather than appending.
        newName_->selectAll();
    } else {
        showCreationControls(false);
        password_->setFocus();
    }
}

void LoginPanel::Login() {
    // The typed password is read and the field is cleared before the entry check, so the field is
    // emptied even on entries 0 and 1, where nothing else happens.
    const int entry = popup_->currentIndex();
    const std::string typed = password_->text().toStdString();
    password_->clear();
    if (entry < kFirstUserEntry) {
        return;
    }
    // The name comes from the popup text, so it is the name as listed when the popup was last
    // filled.
    const std::string name = popup_->itemText(entry).toStdString();
    // While session().login runs, "Login", the password field and the popup are disabled.
    const bool signedIn =
        app::runAside({widget("LogPushButton"), password_, popup_},
                      [this, &name, &typed] { return session().login(name, typed); });
    if (!signedIn) {
        // No box: a line under the field, and the attempt is not counted or delayed either.
        showWrongPassword(true);
        return;
    }
    showWrongPassword(false);
    context().shell.enterSignedIn();
}

void LoginPanel::signedIn() {
    password_->clear();
}

void LoginPanel::signedOut(SessionEvent) {
    showWrongPassword(false);
    // The window reloads the user list next and fills the popup again.
    choosePopup(0);
    password_->clear();
}

void LoginPanel::OkPushButton_Action() {
    // A weak password is the person's choice, once warned; a creation that fails for another
    // reason does not ask.
    if (!newName_->text().isEmpty() && !password_->text().isEmpty() &&
        password_->text() == confirm_->text() &&
        !health::gui::acceptWeakPassword(dialogs(), password_->text().toStdString())) {
        // This is reached only when the weak-password warning was declined. The fields keep what
        // was typed so that another password can be entered.
        password_->setFocus();
        return;
    }
    // During creation the password field holds the new password and confirm_ holds its repetition.
    // createAccount compares the two, checks the name and stores the account.
    const std::string name = newName_->text().toStdString();
    const std::string password = password_->text().toStdString();
    const std::string confirm = confirm_->text().toStdString();
    const auto result = app::runAside(
        {widget("OkPushButton"), widget("CancelPushButton")}, [this, &name, &password, &confirm] {
            return session().installation().createAccount(name, password, confirm);
        });
    dialogs().show(result.messages);
    // The result decides which fields are cleared. A mismatch, for example, clears the password
    // and its confirmation but keeps the name.
    if (result.clearName) {
        newName_->clear();
    }
    if (result.clearPassword) {
        password_->clear();
    }
    if (result.clearConfirm) {
        confirm_->clear();
    }
    // Whatever the outcome, back to "Select User", which closes the creation controls.
    refillPopup();
    choosePopup(0);
}

// Choosing entry 0 hides the creation controls and restores the popup and "Login".
void LoginPanel::CancelPushButton_Action() {
    choosePopup(0);
    newName_->clear();
    password_->clear();
}

void LoginPanel::centreControls() {
    // The controls are placed afresh on every call, so shifts from earlier resizes never add up.
    // For example, with a 900-wide area and a scaled design width of 675, the shift is 450 − 337 =
    // 113.
    const QSize panel = area()->size();
    const QSize design = scaled(kPanelPlace.size());
    const QPoint shift(panel.width() / 2 - design.width() / 2,
                       panel.height() / 2 - design.height() / 2);
    // placeForm puts every control at its design place, and the loop then moves each one by the
    // same shift.
    placeForm(form(), kPanelPlace.topLeft(), kLogin);
    for (const ControlSpec& row : kLogin) {
        QWidget* w = widget(row.name);
        w->move(w->pos() + shift);
    }
}

bool LoginPanel::eventFilter(QObject* watched, QEvent* event) {
    // After re-centring, the event still goes on to Page::eventFilter, so the resize is not
    // consumed here.
    if (watched == area() && event->type() == QEvent::Resize) {
        centreControls();
    }
    return Page::eventFilter(watched, event);
}

} // namespace quorvel::users::gui

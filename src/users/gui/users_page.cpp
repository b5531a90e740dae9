/*
 * Lists the installation's users and lets the signed-in user change their password, rename users
 * or remove them, each confirmed with a password and finished with "Done". "Change Password",
 * "Edit" and "Remove" each set switcher_ and call confirmMode, which enables the confirmation
 * field and "Done" and disables the list. DonePushButton_Action checks the confirmation and
 * dispatches on switcher_. Some steps move to a follow-up state (0 to 1 in ChangePass, 2 to 3 in
 * ChangeUsername), and the others finish by returning to idleMode or signing out. Work on the
 * session runs through aside, which disables the page's action buttons while it runs. signedIn
 * fills the list and signedOut empties the page.
 */
#include "users/gui/users_page.hpp"

#include "app/aside.hpp"
#include "app/dialog_host.hpp"
#include "app/row_painter.hpp"
#include "health/gui/strength_meter.hpp"
#include "text/text.hpp"
#include "users/session.hpp"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace quorvel::users::gui {

namespace {

using K = app::Kind;
using namespace app;

// Rows are looked up by name through widget() and enable(). The name, password and confirmation
// fields start disabled, and idleMode returns them to that state.
const ControlSpec kUsers[] = {
    {"GroupBox9", K::GroupBox, 21, 55, 245, 306, "", 12, kGrowHeight},
    {"UserPassListBox", K::ListBox, 34, 64, 216, 281, "", 10, kGrowHeight},
    {"UserEditPushButton", K::PushButton, 46, 366, 69, 20, "Edit", 12, kFollowBottom},
    {"UserDelPushButton", K::PushButton, 170, 366, 69, 20, "Remove", 12, kFollowBottom},
    {"GroupBox8", K::GroupBox, 321, 80, 346, 234},
    {"UsernameStaticText", K::Label, 397, 102, 63, 20, "Username:"},
    {"UsernameEditField", K::TextField, 465, 102, 177, 20, "", 11, kDisabled},
    {"UserStaticText", K::Label, 334, 101, 58, 21, "Enter New", 12, kHidden},
    {"UserPassStaticText", K::Label, 397, 143, 63, 20, "Password:"},
    {"UserPassEditField", K::TextField, 465, 141, 177, 20, "", 11, kMasked | kDisabled},
    {"NewStaticText", K::Label, 334, 142, 58, 21, "Enter New", 12, kHidden},
    {"UserConfirmStaticText", K::Label, 337, 186, 120, 20, "Confirm Password:", 12,
     kBold | kDisabled},
    {"UserConfirmEditField", K::TextField, 465, 184, 177, 20, "", 11, kMasked | kDisabled},
    {"UserPushButton", K::PushButton, 469, 269, 123, 20, "Change Password"},
    {"DonePushButton", K::PushButton, 332, 269, 69, 20, "Done", 12, kDisabled},
    {"GroupBox2", K::GroupBox, 601, 253, 53, 55},
    {"Canvas2", K::Picture, 604, 256, 47, 49, ":/pictures/portrait.png"},
};

// No password is stored to be shown: the masked field shows this many placeholder characters.
constexpr int kPlaceholderLength = 8;

// Converts a QString to an std::string encoded as UTF-8.
std::string s(const QString& text) {
    return text.toStdString();
}

} // namespace

// The return type follows the work's result, for example bool for checkPassword or the result
// objects of NewPass, renameUser and RemoveUser.
template <typename F> auto UsersPage::aside(F&& work) {
    return app::runAside({widget("DonePushButton"), widget("UserPushButton"),
                          widget("UserEditPushButton"), widget("UserDelPushButton")},
                         std::forward<F>(work));
}

UsersPage::UsersPage(PageContext& context, PageArea area)
    : Page(context, area, kUsers), list_(control<QListWidget>("UserPassListBox")),
      name_(control<QLineEdit>("UsernameEditField")),
      password_(control<QLineEdit>("UserPassEditField")),
      confirm_(control<QLineEdit>("UserConfirmEditField")) {
    // The list is passed as the delegate's parent.
    list_->setItemDelegate(new app::RowPainter(list_));
    list_->setAccessibleName(QCoreApplication::translate("Form", "Users"));
    // The selection, not the current row: a mouse press makes the row current before it is
    // selected, and the name shown must be the one chosen.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { UserPassListBox_Change(); });
    connect(control<QPushButton>("UserPushButton"), &QPushButton::clicked, this,
            &UsersPage::UserPushButton_Action);
    connect(control<QPushButton>("UserEditPushButton"), &QPushButton::clicked, this,
            &UsersPage::UserEditPushButton_Action);
    connect(control<QPushButton>("UserDelPushButton"), &QPushButton::clicked, this,
            &UsersPage::UserDelPushButton_Action);
    connect(control<QPushButton>("DonePushButton"), &QPushButton::clicked, this,
            &UsersPage::DonePushButton_Action);
    // The new password of "Change Password" (state 1) gets a strength meter.
    health::gui::StrengthMeter::below(password_, [this] { return switcher_ == 1; });
    // Return in a field of the page finishes the step, as "Done" does.
    for (QLineEdit* field : {name_, password_, confirm_}) {
        // Return acts only when "Done" is enabled, which is during a step and never in idle mode.
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (widget("DonePushButton")->isEnabled()) {
                DonePushButton_Action();
            }
        });
    }
}

void UsersPage::enable(std::initializer_list<const char*> names, bool on) {
    for (const char* name : names) {
        widget(name)->setEnabled(on);
    }
}

// The result is empty when there is no current row or the current row is not selected, for example
// after the list was refilled.
QString UsersPage::selectedName() const {
    const QListWidgetItem* item = list_->currentItem();
    return item != nullptr && item->isSelected() ? item->text() : QString();
}

void UsersPage::fillList() {
    list_->clear();
    for (const auto& user : session().installation().users()) {
        list_->addItem(QString::fromStdString(user.name));
    }
}

void UsersPage::selectFirstRow() {
    // With no users, nothing is selected and the fields keep their text.
    if (list_->count() == 0) {
        return;
    }
    // When row 0 is already current, setCurrentRow(0) would change nothing and emit no signal, so
    // the row is selected here and the handler is called directly.
    if (list_->currentRow() == 0) {
        list_->item(0)->setSelected(true);
        UserPassListBox_Change(); // the change handling runs also when row 0 was chosen
    } else {
        list_->setCurrentRow(0);
    }
}

// Disabling the list keeps the user the action started for selected until idleMode enables it
// again.
void UsersPage::confirmMode() {
    enable({"UserConfirmStaticText", "UserConfirmEditField", "DonePushButton"}, true);
    list_->setEnabled(false);
    confirm_->setFocus();
}

// idleMode leaves switcher_ as it is. Every button sets it again before the next step.
void UsersPage::idleMode() {
    enable({"UserConfirmStaticText", "UserConfirmEditField", "DonePushButton", "UserPassEditField",
            "UsernameEditField"},
           false);
    widget("NewStaticText")->hide();
    widget("UserStaticText")->hide();
    enable({"UserPassStaticText", "UsernameStaticText", "UserEditPushButton", "UserDelPushButton",
            "UserPushButton"},
           true);
    confirm_->clear();
    list_->setEnabled(true);
}

// Only a name is shown: the password field gets eight '*' characters, not a stored password.
void UsersPage::UserPassListBox_Change() {
    const QString name = selectedName();
    if (name.isEmpty()) {
        return;
    }
    name_->setText(name);
    password_->setText(QString(kPlaceholderLength, QLatin1Char('*')));
}

void UsersPage::UserPushButton_Action() {
    const QString selected = selectedName();
    const auto* user = session().user();
    // A password can be changed only for the signed-in user's own row, with names compared
    // ignoring case. Any other row, or no selection, gives the "must log in" message.
    if (!name_->text().isEmpty() && user != nullptr &&
        text::equalsIgnoreCase(user->name(), s(selected))) {
        confirmMode();
        enable({"UserEditPushButton", "UserDelPushButton"}, false);
        switcher_ = 0;
        return;
    }
    dialogs().message(mustLoginText(s(selected)));
}

void UsersPage::UserEditPushButton_Action() {
    // An empty name field means no user has been shown yet, so the click is ignored.
    if (name_->text().isEmpty()) {
        return;
    }
    confirmMode();
    enable({"UserDelPushButton", "UserPushButton"}, false);
    switcher_ = 2;
}

// This step does not check the selection; RemoveUser returns early when nothing is selected.
void UsersPage::UserDelPushButton_Action() {
    confirmMode();
    enable({"UserPassStaticText", "UsernameStaticText", "UserEditPushButton", "UserPushButton"},
           false);
    switcher_ = -1;
}

void UsersPage::DonePushButton_Action() {
    // After sign-out the button does nothing. signedOut has already reset the page.
    if (!session().signedIn()) {
        return;
    }
    // The confirmation: in state 1 the repetition of the new password, otherwise the selected
    // user's own password (exactly).
    bool confirmed = password_->text() == confirm_->text();
    // In every state except 1, the confirmation field must hold the selected user's password.
    // checkPassword runs aside because it derives a key.
    if (switcher_ != 1) {
        const std::string name = s(selectedName());
        const std::string typed = s(confirm_->text());
        confirmed = aside([this, &name, &typed] { return session().checkPassword(name, typed); });
    }
    // A failed confirmation abandons the step: the page goes back to idle with row 0 selected.
    if (!confirmed) {
        idleMode();
        password_->clear();
        selectFirstRow();
        dialogs().message(kIncorrectPassword);
        return;
    }
    // An example: "Change Password" sets state 0. "Done" with the right password runs ChangePass,
    // which sets state 1. "Done" with the new password repeated then runs NewPass.
    switch (switcher_) {
    case -1:
        RemoveUser();
        break;
    case 0:
        ChangePass();
        break;
    case 1:
        NewPass();
        break;
    case 2:
        ChangeUsername();
        break;
    case 3:
        SaveUsername();
        break;
    default:
        break;
    }
}

// Both fields are emptied and enabled so that the new password and its repetition can be typed,
// and the "Enter New" label is shown beside the password field.
void UsersPage::ChangePass() {
    password_->clear();
    confirm_->clear();
    enable({"UserConfirmStaticText", "UserConfirmEditField", "DonePushButton", "UserPassStaticText",
            "UserPassEditField"},
           true);
    widget("NewStaticText")->show();
    password_->setFocus();
    switcher_ = 1;
}

void UsersPage::NewPass() {
    // In state 1 an empty password equals an empty repetition, so the comparison in
    // DonePushButton_Action passes and the emptiness must be caught here.
    const std::string typed = s(password_->text());
    if (typed.empty()) {
        idleMode();
        name_->clear();
        password_->clear();
        selectFirstRow();
        dialogs().message(kEmptyPassword);
        return;
    }
    // A weak password is the person's choice, once warned; No lets them type another.
    if (!health::gui::acceptWeakPassword(dialogs(), typed)) {
        // A declined warning stays in state 1 with both fields emptied, so "Done" still finishes a
        // password change.
        password_->clear();
        confirm_->clear();
        password_->setFocus();
        return;
    }
    const auto result = aside([this, &typed] { return session().NewPass(typed); });
    if (result.signOutRequested) {
        report(result); // another program changed the user meanwhile: nothing was saved
        return;
    }
    // On success the page returns to idle with row 0 selected, and the session's messages are
    // shown last.
    name_->clear();
    password_->clear();
    confirm_->clear();
    idleMode();
    selectFirstRow();
    dialogs().show(result.messages);
}

void UsersPage::ChangeUsername() {
    // The confirmation field is disabled but keeps the password just confirmed, which SaveUsername
    // reads. The next "Done" also checks that password again before state 3 runs.
    widget("UserStaticText")->show();
    enable({"UserConfirmStaticText", "UserConfirmEditField"}, false);
    enable({"UsernameEditField", "DonePushButton"}, true);
    name_->setFocus();
    name_->selectAll();
    switcher_ = 3;
}

void UsersPage::SaveUsername() {
    // The confirmation field still holds the password confirmed in the step before.
    const std::string name = s(selectedName());
    const std::string password = s(confirm_->text());
    const std::string newName = s(name_->text());
    const auto result = aside([this, &name, &password, &newName] {
        return session().renameUser(name, password, newName);
    });
    // A refused name keeps state 3, so another name can be typed and "Done" tried again. Focus
    // returns to the name only while the session still exists.
    if (result.status == ChangeStatus::BadName || result.status == ChangeStatus::Taken) {
        dialogs().show(result.messages);
        if (session().signedIn()) {
            name_->setFocus();
            name_->selectAll();
        }
        return; // a better name may be typed
    }
    // A rename that was not committed ends the step without signing out.
    if (!result.committed) {
        idleMode();
        selectFirstRow();
        dialogs().show(result.messages);
        return;
    }
    const std::vector<std::string> messages = result.messages;
    // A committed rename always ends the session, and its messages are shown after the sign-out.
    context().shell.signOut(SessionEvent::Rename);
    dialogs().show(messages);
}

void UsersPage::RemoveUser() {
    const QString name = selectedName();
    if (name.isEmpty()) {
        return;
    }
    // The confirmed password is read before the question opens.
    const std::string typed = s(confirm_->text());
    // askYesNo waits for an answer, and the session can end while it is open.
    const int answer = dialogs().askYesNo(removeQuestionText(s(name)));
    if (!session().signedIn()) {
        return; // signed out while the question was open
    }
    if (answer != platform::kYes) {
        idleMode();
        return;
    }
    const std::string removed = s(name);
    const auto result =
        aside([this, &removed, &typed] { return session().RemoveUser(removed, typed); });
    // When the session asks for a sign-out, the page signs out with RemoveSelf and shows the
    // messages after the sign-out.
    if (result.signOutNeeded) {
        const std::vector<std::string> messages = result.messages;
        context().shell.signOut(SessionEvent::RemoveSelf);
        dialogs().show(messages);
        return;
    }
    // The list is refilled so the removed user disappears; nothing is selected afterwards until a
    // row is clicked.
    fillList();
    name_->clear();
    password_->clear();
    idleMode();
    dialogs().show(result.messages);
}

// Every sign-in refills the list and selects row 0, so its name is shown at once.
void UsersPage::signedIn() {
    fillList();
    idleMode();
    selectFirstRow();
}

void UsersPage::signedOut(SessionEvent) {
    // Whatever was half typed goes with the session.
    list_->clear();
    name_->clear();
    password_->clear();
    idleMode();
    // switcher_ goes back to 0, the state it starts in.
    switcher_ = 0;
}

} // namespace quorvel::users::gui

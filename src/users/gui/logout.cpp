#include "users/gui/logout.hpp"

#include "app/dialog_host.hpp"
#include "users/session.hpp"

#include <QCheckBox>

namespace quorvel::users::gui {

Logout::Logout(app::PageContext& context, QCheckBox* box) : context_(context), box_(box) {
    // Only the user's ticking asks; the program's own unticking does not come through here.
    connect(box_, &QCheckBox::clicked, this, &Logout::LogoutCheckBox_Action);
}

void Logout::LogoutCheckBox_Action(bool ticked) {
    if (!ticked) {
        return;
    }
    const int answer = context_.dialogs.askYesNo("Are you sure you want to logout ?");
    if (!context_.session.signedIn()) {
        return; // signed out meanwhile
    }
    if (answer == platform::kYes && box_->isChecked()) {
        context_.shell.signOut(app::SessionEvent::LogoutBox);
        return;
    }
    box_->setChecked(false);
    context_.shell.logoutDeclined();
}

} // namespace quorvel::users::gui

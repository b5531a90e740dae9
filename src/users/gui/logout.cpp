#include "users/gui/logout.hpp"

#include "app/aside.hpp"
#include "app/dialog_host.hpp"
#include "prefs/gui/pref_window.hpp"
#include "users/session.hpp"

#include <QCheckBox>
#include <QTimer>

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

void Logout::attachTimer(QTimer* timer, prefs::gui::PrefWindow* prefs) {
    prefs_ = prefs;
    connect(timer, &QTimer::timeout, this, &Logout::LogoutTimer_Action);
}

void Logout::LogoutTimer_Action() {
    // Work running aside holds the session: the next tick signs out once it is done.
    if (prefs_ == nullptr || app::workingAside()) {
        return;
    }
    if (!prefs_->editing()) {
        prefs_->hide();
    }
    if (prefs_->autoLogoutArmed()) {
        prefs_->autoLogoutFired();
        context_.shell.signOut(app::SessionEvent::AutoLogout);
    }
}

} // namespace quorvel::users::gui

#include "users/gui/users_page.hpp"

#include "users/session.hpp"

#include <QListWidget>

namespace quorvel::users::gui {

namespace {

using K = app::Kind;
using namespace app;

const ControlSpec kUsers[] = {
    {"GroupBox9", K::GroupBox, 21, 55, 245, 306},
    {"UserPassListBox", K::ListBox, 34, 64, 216, 281, "", 10},
    {"UserEditPushButton", K::PushButton, 46, 366, 69, 20, "Edit"},
    {"UserDelPushButton", K::PushButton, 170, 366, 69, 20, "Remove"},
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

} // namespace

UsersPage::UsersPage(PageContext& context, PageArea area)
    : Page(context, area, kUsers), list_(control<QListWidget>("UserPassListBox")) {}

void UsersPage::signedIn() {
    list_->clear();
    for (const auto& user : session().installation().users()) {
        list_->addItem(QString::fromStdString(user.name));
    }
    if (list_->count() > 0) {
        list_->setCurrentRow(0);
    }
}

void UsersPage::signedOut(SessionEvent) {
    list_->clear();
}

} // namespace quorvel::users::gui

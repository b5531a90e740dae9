#pragma once
// The "Users" page: every user of the installation, and changing the signed-in user's password,
// renaming and removing users. Each action is confirmed with the selected user's own password
// and finished with "Done"; Switcher remembers which step "Done" finishes:
//   -1 removal awaiting confirmation      0 password change awaiting confirmation
//    1 new password entered               2 renaming awaiting confirmation
//    3 new name entered
// While an action is under way the list is disabled, so the user it started for stays chosen.

#include "app/page.hpp"

class QLineEdit;
class QListWidget;

namespace quorvel::users::gui {

class UsersPage : public app::Page {
    Q_OBJECT
public:
    static constexpr const char* kTab = "Users";

    UsersPage(app::PageContext& context, app::PageArea area);

    // Handlers.
    void UserPassListBox_Change();
    void UserPushButton_Action();
    void UserEditPushButton_Action();
    void UserDelPushButton_Action();
    void DonePushButton_Action();

    int switcher() const { return switcher_; }

    void signedIn() override;
    void signedOut(app::SessionEvent path) override;

private:
    void confirmMode();
    void idleMode();
    void enable(std::initializer_list<const char*> names, bool on);
    void fillList();
    void selectFirstRow();
    QString selectedName() const;
    // Runs a step's key derivation off the event thread, the page's action buttons disabled.
    template <typename F> auto aside(F&& work);

    // The steps of "Done".
    void ChangePass();
    void NewPass();
    void ChangeUsername();
    void SaveUsername();
    void RemoveUser();

    QListWidget* list_;
    QLineEdit* name_;
    QLineEdit* password_;
    QLineEdit* confirm_;
    int switcher_ = 0;
};

} // namespace quorvel::users::gui

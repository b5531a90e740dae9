#pragma once
// The login panel: choosing a user, signing in, creating an account. Its controls keep their
// offsets from the panel's centre when the window is resized.

#include "app/page.hpp"

#include <span>
#include <string>

class QComboBox;
class QLineEdit;

namespace quorvel::users::gui {

// The panel's controls, in window coordinates.
std::span<const app::ControlSpec> loginPanelControls();

class LoginPanel : public app::Page {
    Q_OBJECT
public:
    LoginPanel(app::PageContext& context, app::PageArea area);

    // Fills the popup from the installation's user list and chooses its first selection: the
    // only user when there is exactly one, else "Select User".
    void LoadPass();

    // The popup entry of the signed-in user (its row in the list + 2), derived from the name so
    // that it follows removals; 0 when nobody is signed in.
    int Lnx() const;

    // Handlers.
    void UserPopupMenu_Change();
    void Login();
    void OkPushButton_Action();
    void CancelPushButton_Action();

    void signedIn() override;
    void signedOut(app::SessionEvent path) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Refills the popup, without running its change handling.
    void refillPopup();
    // Chooses a popup entry and runs its change handling, also when the entry was chosen.
    void choosePopup(int entry);
    void showCreationControls(bool show);
    // The red "Wrong password." line under the password field.
    void showWrongPassword(bool show);
    void centreControls();

    QComboBox* popup_;
    QLineEdit* password_;
    QLineEdit* newName_;
    QLineEdit* confirm_;
};

} // namespace quorvel::users::gui

#pragma once
// The "Users" page: every user of the installation, and changing a password, renaming and
// removing users.

#include "app/page.hpp"

class QListWidget;

namespace quorvel::users::gui {

class UsersPage : public app::Page {
    Q_OBJECT
public:
    static constexpr const char* kTab = "Users";

    UsersPage(app::PageContext& context, app::PageArea area);

    void signedIn() override;
    void signedOut(app::SessionEvent path) override;

private:
    QListWidget* list_;
};

} // namespace quorvel::users::gui

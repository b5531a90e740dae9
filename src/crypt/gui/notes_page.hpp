#pragma once
// The "Encrypt Notes" page: a note typed or opened, saved enciphered and opened again.

#include "app/page.hpp"

namespace quorvel::crypt::gui {

class NotesPage : public app::Page {
    Q_OBJECT
public:
    static constexpr const char* kTab = "Encrypt Notes";

    NotesPage(app::PageContext& context, app::PageArea area);

    void signedOut(app::SessionEvent path) override;
};

} // namespace quorvel::crypt::gui

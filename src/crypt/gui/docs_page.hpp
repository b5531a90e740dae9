#pragma once
// The "Encrypt Doc's" page: batches of documents enciphered onto the desktop and back.

#include "app/page.hpp"

namespace quorvel::crypt::gui {

class DocsPage : public app::Page {
    Q_OBJECT
public:
    static constexpr const char* kTab = "Encrypt Doc's";

    DocsPage(app::PageContext& context, app::PageArea area);

    void signedOut(app::SessionEvent path) override;
};

} // namespace quorvel::crypt::gui

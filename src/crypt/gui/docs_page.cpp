#include "crypt/gui/docs_page.hpp"

#include <QListWidget>

namespace quorvel::crypt::gui {

namespace {

using K = app::Kind;
using namespace app;

const ControlSpec kEncryptDocs[] = {
    {"StaticText2", K::Label, 179, 55, 309, 20,
     "Click Add to encrypt text files or to decrypt Quorvel encrypted files:", 9, kBold},
    {"GroupBox4", K::GroupBox, 74, 53, 510, 309},
    {"filesListBox", K::ListBox, 83, 76, 488, 275, "", 10},
    {"ChasingArrows1", K::BusyIndicator, 267, 258, 16, 16, "", 12, kHidden},
    {"PushButton1", K::PushButton, 117, 368, 69, 20, "Add"},
    {"PushButton3", K::PushButton, 482, 368, 69, 20, "Remove", 12, kDisabled},
    {"PushButton4", K::PushButton, 599, 161, 69, 20, "Encrypt", 12, kDisabled},
    {"PushButton2", K::PushButton, 599, 244, 69, 20, "Decrypt", 12, kDisabled},
};

} // namespace

DocsPage::DocsPage(PageContext& context, PageArea area) : Page(context, area, kEncryptDocs) {}

void DocsPage::signedOut(SessionEvent) {
    control<QListWidget>("filesListBox")->clear();
}

} // namespace quorvel::crypt::gui

#include "crypt/gui/notes_page.hpp"

#include <QPlainTextEdit>

namespace quorvel::crypt::gui {

namespace {

using K = app::Kind;
using namespace app;

const ControlSpec kEncryptNotes[] = {
    {"FontStaticText", K::Label, 41, 57, 479, 16,
     "Drag non-encrypted text file into box below or click File to open encrypted files or to "
     "save as encrypt:",
     9, kBold | kCentered},
    {"PopupMenu2", K::PopupMenu, 544, 56, 135, 17, "File|New|Open|Open Encrypt|Save Encrypt As",
     10},
    {"EncryptTextField", K::TextField, 15, 77, 661, 300, "", 12, kMultiLine},
};

} // namespace

NotesPage::NotesPage(PageContext& context, PageArea area) : Page(context, area, kEncryptNotes) {}

void NotesPage::signedOut(SessionEvent) {
    control<QPlainTextEdit>("EncryptTextField")->clear();
}

} // namespace quorvel::crypt::gui

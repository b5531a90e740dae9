/*
 * Drives the notes page: a text field plus a File popup offering New, Open, Open Encrypt and Save
 * Encrypt As. The popup snaps back to "File" after each choice, so picking the same entry again
 * fires once more. Plain documents are read through crypt::openPlain and enciphered ones through
 * openEnciphered. Each enciphered open or save builds a key from the user signed in at that moment
 * and wipes its copy of the note afterwards. Files dropped on the field are caught by the page's
 * filter on the field's viewport and opened as plain documents.
 */
#include "crypt/gui/notes_page.hpp"

#include "app/dialog_host.hpp"
#include "crypt/documents.hpp"
#include "platform/doc_types.hpp"
#include "users/session.hpp"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QUrl>

namespace quorvel::crypt::gui {

namespace {

using K = app::Kind;
using namespace app;

const ControlSpec kEncryptNotes[] = {
    {"FontStaticText", K::Label, 41, 57, 479, 16,
     "Drag non-encrypted text file into box below or click File to open encrypted files or to "
     "save as encrypt:",
     9, kBold | kCentered},
    {"PopupMenu2", K::PopupMenu, 544, 56, 135, 17, "File|New|Open|Open Encrypt|Save Encrypt As", 10,
     kFollowRight},
    {"EncryptTextField", K::TextField, 15, 77, 661, 300, "", 12,
     kMultiLine | kGrowWidth | kGrowHeight},
};

// Every file, then the named kinds: the kinds that are no document type of the program ("TEXT"
// among them, every plain text file) have no extensions to offer, and enciphered notes and
// documents keep their source's name or have none.
std::vector<platform::FileFilter> filtersOf(const char* types) {
    // The all-files entry is put first.
    std::vector<platform::FileFilter> filters = platform::filtersFor(types);
    filters.insert(filters.begin(), platform::allFilesFilter());
    return filters;
}

// The local files among dropped data.
std::vector<std::string> droppedFiles(const QMimeData* data) {
    // Keeps only local URLs that name existing regular files; folders, remote URLs and null data
    // give nothing.
    std::vector<std::string> files;
    if (data == nullptr || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) {
            files.push_back(url.toLocalFile().toStdString());
        }
    }
    return files;
}

} // namespace

NotesPage::NotesPage(PageContext& context, PageArea area) : Page(context, area, kEncryptNotes) {
    menu_ = control<QComboBox>("PopupMenu2");
    note_ = control<QPlainTextEdit>("EncryptTextField");
    connect(menu_, &QComboBox::currentIndexChanged, this, &NotesPage::PopupMenu2_Change);
    // Installed once, at construction.
    EncryptTextField_Open();
}

void NotesPage::EncryptTextField_Open() {
    // Drops land on the viewport; the page takes those of files, the field keeps the others.
    note_->viewport()->installEventFilter(this);
}

void NotesPage::signedIn() {
    note_->clear();
}

void NotesPage::signedOut(SessionEvent) {
    note_->clear();
    // The blocker keeps the reset to "File" from running PopupMenu2_Change.
    const QSignalBlocker block(menu_);
    menu_->setCurrentIndex(File);
}

void NotesPage::PopupMenu2_Change(int index) {
    switch (index) {
    case New:
        note_->clear();
        break;
    case Open:
        openPlain();
        break;
    case OpenEncrypt:
        openEncrypt();
        break;
    case SaveEncryptAs:
        saveEncryptAs();
        break;
    default:
        // Resetting to "File" below re-enters here with that index and ends here.
        return; // "File": the resting title
    }
    menu_->setCurrentIndex(File);
}

void NotesPage::showNote(const std::string& text) {
    // Paragraph ends of rich text are carriage returns; the field takes line feeds.
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // CRLF is replaced first so it becomes one line feed, not two; "a\r\nb\rc" shows as "a\nb\nc".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    note_->setPlainText(shown);
}

void NotesPage::openPlain() {
    const std::vector<std::string> chosen =
        dialogs().openFiles("", filtersOf(kAcceptedTypes), false);
    if (chosen.empty()) {
        return;
    }
    // An unreadable file leaves the field as it was, with no message.
    if (std::optional<std::string> text = crypt::openPlain(chosen.front())) {
        showNote(*text);
    }
}

void NotesPage::openEncrypt() {
    const std::vector<std::string> chosen =
        dialogs().openFiles("Select a file", filtersOf(kEncryptedTypes), false);
    if (chosen.empty()) {
        return;
    }
    // The sign-in check comes after the dialog, so it reflects the session at the moment of
    // opening.
    const users::User* user = session().user();
    if (user == nullptr) {
        dialogs().message(kNotSignedIn);
        return;
    }
    OpenedNote opened = openEnciphered(DocumentKey(*user), chosen.front());
    // Messages are shown before the text; a file that does not decipher leaves the field
    // unchanged.
    dialogs().show(opened.outcome.messages);
    if (opened.text) {
        showNote(*opened.text);
        // Wipes the deciphered string once the field holds its own copy.
        store::wipe(*opened.text);
    }
}

void NotesPage::saveEncryptAs() {
    const std::optional<std::string> file =
        dialogs().saveFile("Save your file", "Enter a filename", "untitled");
    if (!file) {
        return;
    }
    const users::User* user = session().user();
    if (user == nullptr) {
        dialogs().message(kNotSignedIn);
        return;
    }
    // The note is copied out of the field, enciphered, and the copy wiped once the save has run.
    std::string note = note_->toPlainText().toStdString();
    dialogs().show(saveEnciphered(DocumentKey(*user), note, *file).messages);
    store::wipe(note);
}

void NotesPage::EncryptTextField_DropObject(const std::vector<std::string>& files) {
    if (files.empty()) {
        return;
    }
    // With several files dropped, only the last is opened.
    if (std::optional<std::string> text = crypt::openPlain(files.back())) {
        showNote(*text);
    }
}

bool NotesPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == note_->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The cast also fits DragEnter, since QDragEnterEvent derives from QDragMoveEvent.
            // Accepting both events keeps the drop cursor shown.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!droppedFiles(drag->mimeData()).empty()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::vector<std::string> files = droppedFiles(drop->mimeData());
            if (!files.empty()) {
                // Returning true keeps the field from also handling the drop.
                drop->acceptProposedAction();
                EncryptTextField_DropObject(files);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return Page::eventFilter(watched, event);
}

} // namespace quorvel::crypt::gui

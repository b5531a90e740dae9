/*
 * Exercises the notes page through its text field and its File menu, a combo box whose items act
 * as commands: choosing an item runs it, and the box snaps back to index 0, "File". Save and open
 * answers are queued on the scripted dialogs before the item is chosen, because choosing the item
 * opens the dialog. The tests check that an enciphered note round-trips exactly and that notes and
 * documents from the documents page are interchangeable. They also check that failures leave the
 * note as it was, that rich and plain text files are read, and that signing out empties the note.
 */
#include "crypt/base64.hpp"
#include "crypt/gui/crypt_gui_support.hpp"
#include "crypt/gui/docs_page.hpp"
#include "crypt/gui/notes_page.hpp"

#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

using namespace quorvel;
using quorvel::crypt::gui::NotesPage;
namespace fs = std::filesystem;

namespace {

class NotesPageTest : public test::CryptPageTest {
protected:
    QPlainTextEdit* note() { return control<QPlainTextEdit>("EncryptTextField"); }
    QString noteText() { return note()->toPlainText(); }
    QComboBox* menu() { return control<QComboBox>("PopupMenu2"); }
    // Every choice is followed by checks that the menu rests on "File" again, so the same item can
    // be chosen twice in a row.
    void chooseItem(NotesPage::MenuItem item) {
        menu()->setCurrentIndex(item);
        EXPECT_EQ(menu()->currentIndex(), 0);
        EXPECT_EQ(menu()->currentText(), "File");
    }
    void saveAs(const fs::path& file) {
        dialogs.answerSave(file.string());
        chooseItem(NotesPage::SaveEncryptAs);
    }
    void openEncrypt(const fs::path& file) {
        dialogs.answerOpen({file.string()});
        chooseItem(NotesPage::OpenEncrypt);
    }
    void open(const fs::path& file) {
        dialogs.answerOpen({file.string()});
        chooseItem(NotesPage::Open);
    }
    // Sends a drag-enter and then a drop to the text field's viewport, which is the widget that
    // takes drops; the drop is sent only if the enter was accepted.
    void drop(const std::vector<fs::path>& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& f : files) {
            urls << QUrl::fromLocalFile(QString::fromStdString(f.string()));
        }
        data.setUrls(urls);
        QWidget* area = note()->viewport();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(area, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &dropped);
    }
};

TEST_F(NotesPageTest, SaveNewOpenEncryptGivesTheNoteBack) {
    startSignedIn();
    // Holds markup-like text, backslashes, braces, non-ASCII characters and trailing blank lines,
    // all of which must survive unchanged.
    const QString text = QStringLiteral("Locker 12 \\par {code}\nsecond line — naïve\n\n");
    note()->setPlainText(text);
    const fs::path file = root / "docs" / "note";
    fs::create_directories(file.parent_path());
    saveAs(file);
    // The save dialog's title, prompt and default name, joined with '|'.
    EXPECT_EQ(dialogs.shown().back().text, "Save your file|Enter a filename|untitled");
    // One Base64 text, nothing before or after it.
    std::string stored = root.read("docs/note"), raw;
    EXPECT_TRUE(crypt::decodeBase64(stored, raw));
    // "Locker", the note's first six characters, must not appear in the stored text.
    EXPECT_EQ(stored.find(text.left(6).toStdString()), std::string::npos);

    // New clears the field, so the text seen after opening can only come from the file.
    chooseItem(NotesPage::New);
    EXPECT_TRUE(noteText().isEmpty());
    openEncrypt(file);
    EXPECT_EQ(dialogs.shown().back().text, "Select a file");
    ASSERT_EQ(dialogs.lastFilters().size(), 2u);
    EXPECT_EQ(dialogs.lastFilters()[0].name, "All files");
    EXPECT_EQ(dialogs.lastFilters()[1].name, "text/richtext");
    EXPECT_EQ(noteText(), text);
    EXPECT_TRUE(dialogs.messages().empty());

    // Cancelled dialogs change nothing, and the menu rests on "File" all the same.
    dialogs.answerOpen({});
    chooseItem(NotesPage::OpenEncrypt);
    dialogs.answerSave(std::nullopt);
    chooseItem(NotesPage::SaveEncryptAs);
    EXPECT_EQ(noteText(), text);
}

TEST_F(NotesPageTest, NotesAndDocumentsAreInterchangeable) {
    startSignedIn();
    note()->setPlainText(QStringLiteral("a note\nfor the desktop"));
    fs::create_directories(root / "docs");
    // Saved under the default name, so the documents page writes its output to Desktop/untitled.
    saveAs(root / "docs" / "untitled");

    // The note deciphers on the documents page ...
    auto& docs = window().page<crypt::gui::DocsPage>();
    dialogs.answerOpen({(root / "docs" / "untitled").string()});
    click("PushButton1");
    EXPECT_EQ(dialogs.lastFilters().front().name, "All files");
    // PushButton2 deciphers the listed note onto the desktop.
    click("PushButton2");
    ASSERT_TRUE(waitFor([&] { return !docs.running(); }));
    EXPECT_EQ(root.read("Desktop/untitled"), "a note\nfor the desktop");

    // ... and a document enciphered there opens as a note.
    dialogs.answerOpen({doc("plan.txt", "step 1\r\nstep 2").string()});
    click("PushButton1");
    click("PushButton4");
    ASSERT_TRUE(waitFor([&] { return !docs.running(); }));
    chooseItem(NotesPage::New);
    openEncrypt(places.desktop / "Quorvel Encrypted" / "plan.txt");
    // The document's CR LF arrives as a single line break in the note.
    EXPECT_EQ(noteText(), "step 1\nstep 2");
    // Messages from both runs pile up in run order, the decryption first.
    EXPECT_EQ(dialogs.messages(),
              (std::vector<std::string>{"Decryption complete...", "Encryption complete..."}));
}

TEST_F(NotesPageTest, AFileThatDoesNotDecipherLeavesTheNoteAsItWas) {
    startSignedIn();
    note()->setPlainText(QStringLiteral("keep me"));
    openEncrypt(doc("plain.txt", "never enciphered"));
    // The failed open names the file in its message and leaves the text as it was.
    EXPECT_EQ(noteText(), "keep me");
    EXPECT_EQ(dialogs.messages(),
              (std::vector<std::string>{"Can't decrypt file \"plain.txt\": it is damaged or was "
                                        "encrypted with another key."}));
}

TEST_F(NotesPageTest, OpenAndDropReadRichTextAndPlainText) {
    startSignedIn();
    open(doc("letter.rtf", "{\\rtf1\\ansi Dear Ann,\\par See you.\\par}"));
    // Each \par becomes a line break, and the RTF control words and braces are dropped.
    EXPECT_EQ(noteText(), "Dear Ann,\nSee you.\n");
    // A plain file keeps its backslashes and braces and turns CR LF into LF, and the lone byte
    // \xE9, which is not valid UTF-8, reads as é.
    open(doc("path.txt", "C:\\dir\\file\r\n{braces}\ncaf\xE9"));
    EXPECT_EQ(noteText(), QStringLiteral("C:\\dir\\file\n{braces}\ncafé"));
    // A missing file leaves the earlier text in place.
    open(root / "docs" / "missing.txt");
    EXPECT_EQ(noteText(), QStringLiteral("C:\\dir\\file\n{braces}\ncafé"));

    // Three files dropped at once: the last one's text remains.
    drop({doc("1.txt", "one"), doc("2.rtf", "{\\rtf1 two}"), doc("3.txt", "three\nlines")});
    EXPECT_EQ(noteText(), "three\nlines");
}

TEST_F(NotesPageTest, SignOutEmptiesTheNote) {
    startSignedIn();
    note()->setPlainText(QStringLiteral("private"));
    // The automatic sign-out clears the note too.
    window().signOut(app::SessionEvent::AutoLogout);
    EXPECT_TRUE(noteText().isEmpty());
}

} // namespace

#pragma once
// The "Encrypt Notes" page: a note typed or opened, saved enciphered and opened again. The
// popup menu is the page's File menu and always rests on its title "File".

#include "app/page.hpp"

#include <string>
#include <vector>

class QComboBox;
class QPlainTextEdit;

namespace quorvel::crypt::gui {

class NotesPage : public app::Page {
    Q_OBJECT
public:
    static constexpr const char* kTab = "Encrypt Notes";
    // The kinds "Open" and the drop target take, and the kind "Open Encrypt" offers.
    static constexpr const char* kAcceptedTypes =
        "TEXT;application/html;application/rtf;application/wordperfect5.1;"
        "application/vnd.ms-excel;application/text;Application/msword";
    static constexpr const char* kEncryptedTypes = "text/richtext";
    enum MenuItem { File = 0, New = 1, Open = 2, OpenEncrypt = 3, SaveEncryptAs = 4 };

    NotesPage(app::PageContext& context, app::PageArea area);

    void signedIn() override;
    void signedOut(app::SessionEvent path) override;

    // The handlers, named after their control and event.
    void PopupMenu2_Change(int index);
    // Files dropped on the note area: the last one's text replaces the note.
    void EncryptTextField_DropObject(const std::vector<std::string>& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EncryptTextField_Open();
    void showNote(const std::string& text);
    void openPlain();
    void openEncrypt();
    void saveEncryptAs();

    QComboBox* menu_;
    QPlainTextEdit* note_;
};

} // namespace quorvel::crypt::gui

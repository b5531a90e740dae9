#pragma once
// Daily-use commands of the Records page, kept beside the page's own handlers: copying values
// to the clipboard (context menus of the four value fields, Ctrl+Shift+U and Ctrl+Shift+C), the
// password generator in the password field's context menu while adding or editing, the search
// line of Edit > "Find…" (Ctrl+F) above the entry list, File > "Import CSV…" / "Export CSV…" and
// File > "Import KeePass Database...".
// None of them covers a control of the page's form.

#include "app/page.hpp"
#include "records/gui/secret_clipboard.hpp"
#include "records/import.hpp"
#include "records/search.hpp"

#include <QObject>
#include <QRect>

#include <array>

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QShortcut;
class QTreeWidget;

namespace quorvel::records::gui {

class RecordsTab;

// Message texts of the window's import and export.
namespace transfer_text {
inline constexpr std::string_view kExportQuestion =
    "The exported file will hold your entries, passwords included, as plain text. Keep it safe "
    "and delete it when you no longer need it. Export anyway?";
inline constexpr std::string_view kFinishFirst =
    "Please finish the entry you are adding or editing first.";
} // namespace transfer_text

class RecordsExtras : public QObject {
    Q_OBJECT
public:
    RecordsExtras(RecordsTab& tab, app::PageContext& context);
    ~RecordsExtras() override;

    // The page's announcements.
    void signedIn();
    void signedOut();

    // --- clipboard ---------------------------------------------------------------------------
    SecretClipboard& clipboard() { return *clipboard_; }
    // Copies value n (0 to 3) as the page shows it; value 2 (the password) as a secret.
    void copyValue(int n);
    // The context menu of value field n: the field's own items, then "Copy <label>", and for
    // the password field "Generate Password…" (enabled while adding or editing). The caller
    // owns it.
    QMenu* contextMenu(int n);
    // "Copy " and the label of value n without its colon ("Copy Username").
    QString copyCaption(int n) const;

    // --- generator -----------------------------------------------------------------------------
    // Opens the generator; "Use" puts its password into the password field.
    void generatePassword();

    // --- search --------------------------------------------------------------------------------
    void openSearch();
    // Escape: the line closes and every row of the list shows again.
    void closeSearch();
    bool searchOpen() const;
    QLineEdit* searchField() const { return search_; }
    // Hides the rows that do not match the search text (title, value 1, web address).
    void applySearch();

    // --- CSV -----------------------------------------------------------------------------------
    void importCsv();
    void exportCsv();
    // Asks for the database, its password and key file and the import's options; the database
    // is read (its key derivation takes a while) off the event thread under a busy cursor.
    void importKdbx();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Puts the search line where the list's top was and the list below it.
    void makeRoomForSearch();

private:
    QString valueText(int n) const;
    QString label(int n) const;
    void setSignedInCommands(bool enabled);
    void rebuildIndex();
    bool browsing() const;
    // Stores the rows with the options and shows the report.
    void finishImport(std::vector<ImportRow>& rows, const ImportOptions& options,
                      ImportReport report);

    RecordsTab& tab_;
    app::PageContext& context_;
    SecretClipboard* clipboard_;
    QTreeWidget* list_;
    std::array<QWidget*, 4> fields_;
    QLineEdit* search_;
    QRect listPlace_;
    std::array<QShortcut*, 2> shortcuts_{};
    SearchIndex index_;
    bool indexDirty_ = true;
};

} // namespace quorvel::records::gui

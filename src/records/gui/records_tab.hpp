#pragma once
// The Records page: the list of the signed-in user's entries, the entry's values under its own
// labels, adding, editing, removing, filtering, revealing the password, opening the address;
// and the category commands ("Add Category", "Remove Category").
//
// Modes (passSwitcher): 0 browsing, 1 adding ("New"), 2 editing ("Edit"). The entries live in
// the session's RecordBook; the list shows RecordBook::filter() of the filter's row, sorted by
// title, and a selected row shows RecordBook::select() of its title.

#include "app/page.hpp"
#include "records/record_book.hpp"

#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace quorvel::records::gui {

class RecordsAddons;
class RecordsExtras;

class RecordsTab : public app::Page {
    Q_OBJECT
public:
    static constexpr const char* kTab = "Records";
    enum Mode { Browsing = 0, Adding = 1, Editing = 2 };

    RecordsTab(app::PageContext& context, app::PageArea area);

    // Sign-in: migration, loading, the first entry shown.
    void signedIn() override;
    // Sign-out: nothing of the user stays on the page; a half-typed entry is dropped.
    void signedOut(app::SessionEvent path) override;
    // The category menus are refilled from the categories just read, "All" chosen.
    void categoriesChanged() override;
    // "Show" shown and enabled.
    void logoutDeclined() override;

    Mode passSwitcher() const { return mode_; }

    // What printing reads of the tab: the rows the list shows (column 0, column 1) in list
    // order; the labels of the label buttons, the values and title of the fields and the
    // category menu's choice, as shown now.
    std::vector<std::pair<std::string, std::string>> listedRows() const;
    Labels shownLabels() const;
    EntryFields shownFields() const { return fields(); }
    std::string shownCategory() const;
    // Selects the list's first row (when there is one) and shows its entry.
    void showFirstRow() { selectFirstRow(); }

    // Clipboard, generator, search and CSV commands of the page (records_extras.hpp).
    RecordsExtras& extras() const { return *extras_; }
    // One-time codes, the password's strength meter, "Password Health" (records_addons.hpp).
    RecordsAddons& addons() const { return *addons_; }

    // Back to browsing: fields emptied, buttons reset, the list's first row selected.
    void ClrPass();

    // The handlers, named after their control and event.
    void PassAddPushButton_Action();
    void PassEditPushButton_Action();
    void PassDelPushButton_Action();
    void PassDonePushButton_Action();
    void PasswordShowPushButton_Action();
    void PassHidePushButton_Action();
    void PasswordListBox_Change();
    void PopupMenu1_Change();
    void CatPopupMenu_Change();
    void Field3PopupMenu_Change();
    void PassUrlEditField_MouseDown();
    void EnableBevel();
    void UpdateBevel();

    // The category commands.
    void AddFields_Action();
    void DelFields_Action();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RecordBook& book() const;
    // Shows the title and values of the fields (of a selection, or empty).
    void setFields(const EntryFields& fields);
    EntryFields fields() const;
    void clearEditorFields();
    // Refills the list from the entries for the filter's row text, signals blocked.
    void fillList(const QString& categoryRowText);
    // Selects row 0 (when there is one) and runs the selection handler.
    void selectFirstRow();
    // Chooses row 0 ("All") of the filter and runs its change handling; reload false when the
    // operation just done left the entries as the files are.
    void chooseAll(bool reload);
    // The filter's change: back to browsing, (re)load, list refilled, first row shown.
    void refilter(bool reload);
    // Puts the label menus' rows in step with the categories' rows (they only grow).
    void refillLabelMenus();
    // Link style (blue, underlined) or plain style (black) of the web-address field.
    void setLinkStyle(bool link);
    // The title of the list's selected row, or nullopt when no row is selected.
    std::optional<std::string> selectedTitle() const;
    // "Show" shown and enabled, the list and the filter enabled, the sort column on "Title".
    void finishDone();
    // The label buttons back, "Show" shown, the list and the filter enabled.
    void resetToBrowsing();
    void showLabels(const Labels& labels);

    RecordsExtras* extras_ = nullptr;
    RecordsAddons* addons_ = nullptr;
    Mode mode_ = Browsing;
    // The user chose a row of the category menu since the edit started (or since another entry
    // was shown during it): the edit stores that category, else the entry keeps its own.
    bool categoryTouched_ = false;
    // The program, not the user, is changing the category menu's choice.
    bool settingCategory_ = false;

    QTreeWidget* list_;
    QComboBox* filter_;
    QComboBox* catMenu_;
    QComboBox* labelMenus_[4];
    QToolButton* bevels_[4];
    QLineEdit* userField_;
    QLineEdit* passwordField_;
    QLineEdit* urlField_;
    QLineEdit* titleField_;
    QPlainTextEdit* noteField_;
    QWidget* catLabel_;
    QPushButton* newButton_;
    QPushButton* editButton_;
    QPushButton* removeButton_;
    QPushButton* doneButton_;
    QPushButton* showButton_;
    QPushButton* hideButton_;
};

} // namespace quorvel::records::gui

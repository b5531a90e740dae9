/*
 * Builds the Records page from the control table, wires its buttons, list and menus to the
 * handlers below, and switches the page between three modes: browsing the filtered entry list,
 * adding an entry and editing the selected one. Data flows from the signed-in user's record book
 * into the list through fillList, from the selected row into the value fields through
 * PasswordListBox_Change, and back into the book through PassDonePushButton_Action and
 * PassDelPushButton_Action. mode_, settingCategory_ and categoryTouched_ are shared by the
 * handlers: settingCategory_ marks category-menu changes made by code so that only a change made
 * during an edit sets categoryTouched_. Signal blockers around clear() and setCurrentIndex() stop
 * one handler from setting off another in the middle of a refill. Sign-in, sign-out and category
 * changes rebuild the menus and list and hand on to RecordsExtras and RecordsAddons.
 */
#include "records/gui/records_tab.hpp"

#include "app/dialog_host.hpp"
#include "app/row_painter.hpp"
#include "platform/services.hpp"
#include "records/gui/category_dialogs.hpp"
#include "records/gui/records_addons.hpp"
#include "records/gui/records_extras.hpp"
#include "records/web_address.hpp"
#include "text/text.hpp"
#include "users/session.hpp"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace quorvel::records::gui {

namespace {

using K = app::Kind;
using namespace app;

// The constructor and handlers find each control by the name in its row through control<T>() or
// widget(), so renaming a row breaks that lookup. The four Field*PopupMenu rows start hidden and
// disabled and are swapped in for the four bevels while adding. The Show and Hide buttons share
// almost the same place, and the handlers keep only one of them visible.
const ControlSpec kRecords[] = {
    {"StaticText1", K::Label, 38, 52, 78, 20, "Show Category:", 10},
    {"PopupMenu1", K::PopupMenu, 120, 54, 135, 18,
     "All|WebSites|Bank Accounts|Credit Cards|Serial Numbers|Frequent Flyers", 10},
    {"GroupBox3", K::GroupBox, 23, 75, 249, 283, "", 12, kGrowHeight},
    {"PasswordListBox", K::ListBox, 33, 84, 228, 264, "Title|Category", 10, kGrowHeight},
    {"GroupBox6", K::GroupBox, 289, 52, 369, 303, "", 12, kGrowWidth | kGrowHeight},
    {"CatStaticText", K::Label, 300, 59, 146, 23, "Select Category:", 10, kDisabled},
    {"CatPopupMenu", K::PopupMenu, 450, 62, 200, 20,
     "WebSites|Bank Accounts|Credit Cards|Serial Numbers|Frequent Flyers", 10,
     kDisabled | kGrowWidth},
    {"UsernameBevel", K::BevelButton, 300, 99, 146, 18, "Username:", 10, kBold},
    {"PasswordBevel", K::BevelButton, 300, 134, 146, 18, "Password:", 10, kBold},
    {"WebsiteBevel", K::BevelButton, 300, 168, 146, 18, "Website Address:", 10, kBold},
    {"NotesBevel", K::BevelButton, 300, 239, 147, 18, "Notes:", 10, kBold},
    {"Field1PopupMenu", K::PopupMenu, 300, 100, 146, 16, "UserName:|Account No:|Card Type:", 10,
     kHidden | kDisabled},
    {"Field2PopupMenu", K::PopupMenu, 300, 135, 146, 16, "Password:|Card Number:|Serial No:", 10,
     kHidden | kDisabled},
    {"Field3PopupMenu", K::PopupMenu, 300, 169, 146, 16,
     "Website Address:|Exp Date:|Organization:", 10, kHidden | kDisabled},
    {"Field5PopupMenu", K::PopupMenu, 300, 239, 146, 16, "Notes:|Points:", 10, kHidden | kDisabled},
    {"GroupBox1", K::GroupBox, 300, 199, 146, 17},
    {"WebNameStaticText", K::Label, 330, 198, 79, 19, "    Entry Title:", 10, kBold},
    {"PassUserEditField", K::TextField, 450, 100, 200, 17, "", 10, kReadOnly | kGrowWidth},
    {"PasswordEditField", K::TextField, 450, 133, 200, 17, "", 10,
     kMasked | kReadOnly | kGrowWidth},
    {"PassUrlEditField", K::TextField, 450, 169, 200, 17, "", 10, kReadOnly | kGrowWidth},
    {"WebNameEditField", K::TextField, 450, 199, 200, 17, "", 10, kGrowWidth},
    {"PassNoteEditField", K::TextField, 450, 240, 200, 99, "", 10,
     kMultiLine | kReadOnly | kGrowWidth | kGrowHeight},
    {"PassUserStaticText", K::Label, 326, 97, 64, 19, "Username:", 10, kHidden},
    {"PasswordStaticText", K::Label, 305, 132, 73, 19, "Password:", 10, kHidden},
    {"PassUrlStaticText", K::Label, 314, 167, 64, 19, "Website Add:", 10, kHidden},
    {"PassNoteStaticText", K::Label, 320, 234, 57, 20, "        Notes:", 10, kHidden},
    {"PassEditPushButton", K::PushButton, 47, 368, 69, 20, "Edit", 12, kDisabled | kFollowBottom},
    {"PassDelPushButton", K::PushButton, 175, 368, 69, 20, "Remove", 12, kDisabled | kFollowBottom},
    {"PassAddPushButton", K::PushButton, 297, 368, 69, 20, "New", 12, kFollowBottom},
    {"PassDonePushButton", K::PushButton, 442, 368, 69, 20, "Done", 12, kDisabled | kFollowBottom},
    {"PassHidePushButton", K::PushButton, 584, 368, 69, 20, "Hide", 12,
     kFollowRight | kFollowBottom},
    {"PasswordShowPushButton", K::PushButton, 585, 368, 69, 20, "Show", 12,
     kFollowRight | kFollowBottom},
};

// setLinkStyle uses this colour for the web address field's text when that field holds a web
// address; otherwise the text is black.
const QColor kLinkColour(0, 0, 255);

// Converts with an explicit length, so the view does not need a terminating null.
QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A bevel button shows its caption as given: '&' is not a mnemonic marker here.
QString caption(std::string_view label) {
    // Doubles every ampersand so that the label is drawn literally; for example "A&B" becomes
    // "A&&B".
    return q(label).replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Reverses caption(), so "A&&B" read back from a bevel gives "A&B" again; shownLabels and
// UpdateBevel rely on this round trip.
std::string uncaption(const QString& text) {
    return QString(text).replace(QLatin1String("&&"), QLatin1String("&")).toStdString();
}

// The category index must be within kBuiltInCategories; signedOut passes 0. Copies that category's
// four labels into owned strings.
Labels builtInLabels(size_t category) {
    const auto& labels = kBuiltInCategories[category].labels;
    return {std::string(labels[0]), std::string(labels[1]), std::string(labels[2]),
            std::string(labels[3])};
}

} // namespace

// The controls are looked up first, because every connect and list setting below uses these
// pointers.
RecordsTab::RecordsTab(PageContext& context, PageArea area) : Page(context, area, kRecords) {
    list_ = control<QTreeWidget>("PasswordListBox");
    filter_ = control<QComboBox>("PopupMenu1");
    catMenu_ = control<QComboBox>("CatPopupMenu");
    catLabel_ = widget("CatStaticText");
    // Index n of labelMenus_ and bevels_ is the same value field, in the order user, password, web
    // address, notes.
    const char* menus[] = {"Field1PopupMenu", "Field2PopupMenu", "Field3PopupMenu",
                           "Field5PopupMenu"};
    const char* bevels[] = {"UsernameBevel", "PasswordBevel", "WebsiteBevel", "NotesBevel"};
    for (int n = 0; n < 4; ++n) {
        labelMenus_[n] = control<QComboBox>(menus[n]);
        bevels_[n] = control<QToolButton>(bevels[n]);
    }
    userField_ = control<QLineEdit>("PassUserEditField");
    passwordField_ = control<QLineEdit>("PasswordEditField");
    urlField_ = control<QLineEdit>("PassUrlEditField");
    titleField_ = control<QLineEdit>("WebNameEditField");
    noteField_ = control<QPlainTextEdit>("PassNoteEditField");
    newButton_ = control<QPushButton>("PassAddPushButton");
    editButton_ = control<QPushButton>("PassEditPushButton");
    removeButton_ = control<QPushButton>("PassDelPushButton");
    doneButton_ = control<QPushButton>("PassDonePushButton");
    showButton_ = control<QPushButton>("PasswordShowPushButton");
    hideButton_ = control<QPushButton>("PassHidePushButton");

    // PasswordListBox_Open: headings, sort column "Title". The rows come sorted from the
    // entries; the view itself never re-sorts them.
    list_->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("Category")});
    // Sorting stays off because fillList adds rows in the order book().filter() returns; the sort
    // indicator is only drawn.
    list_->setSortingEnabled(false);
    list_->setAlternatingRowColors(false);
    list_->header()->setSectionsClickable(false);
    list_->header()->setSortIndicatorShown(true);
    list_->header()->setSortIndicator(0, Qt::AscendingOrder);
    // Half of the list's width at construction time; later resizes do not change it.
    list_->setColumnWidth(0, list_->width() / 2);
    // The delegate is parented to the list, so the list owns it.
    list_->setItemDelegate(new app::RowPainter(list_));

    connect(newButton_, &QPushButton::clicked, this, &RecordsTab::PassAddPushButton_Action);
    connect(editButton_, &QPushButton::clicked, this, &RecordsTab::PassEditPushButton_Action);
    connect(removeButton_, &QPushButton::clicked, this, &RecordsTab::PassDelPushButton_Action);
    connect(doneButton_, &QPushButton::clicked, this, &RecordsTab::PassDonePushButton_Action);
    connect(showButton_, &QPushButton::clicked, this, &RecordsTab::PasswordShowPushButton_Action);
    connect(hideButton_, &QPushButton::clicked, this, &RecordsTab::PassHidePushButton_Action);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &RecordsTab::PasswordListBox_Change);
    connect(filter_, &QComboBox::currentIndexChanged, this, &RecordsTab::PopupMenu1_Change);
    connect(catMenu_, &QComboBox::currentIndexChanged, this, &RecordsTab::CatPopupMenu_Change);
    // Only the third label menu is connected, because it alone decides whether the web address
    // field is styled as a link.
    connect(labelMenus_[2], &QComboBox::currentIndexChanged, this,
            &RecordsTab::Field3PopupMenu_Change);
    // Mouse presses on the web address field reach eventFilter, which opens the address while
    // browsing.
    urlField_->installEventFilter(this);

    auto& commands = context.commands;
    // The menu command and its toolbar twin both lead to the same handler.
    for (const char* name : {"AddFields", "AddToolbar"}) {
        connect(commands.action(QString::fromUtf8(name)), &QAction::triggered, this,
                &RecordsTab::AddFields_Action);
    }
    for (const char* name : {"DelFields", "RemoveToolbar"}) {
        connect(commands.action(QString::fromUtf8(name)), &QAction::triggered, this,
                &RecordsTab::DelFields_Action);
    }

    // CatPopupMenu_Open.
    CatPopupMenu_Change();

    // The helpers are created last, once every control pointer above is set and the handlers are
    // connected.
    extras_ = new RecordsExtras(*this, context);
    addons_ = new RecordsAddons(*this, context);
}

// Valid only while a session is available; every handler that touches entries goes through it.
RecordBook& RecordsTab::book() const {
    return session().records();
}

// values[0] is the username, [1] the password, [2] the web address and [3] the notes; fields()
// reads them back in the same order.
void RecordsTab::setFields(const EntryFields& f) {
    userField_->setText(q(f.values[0]));
    passwordField_->setText(q(f.values[1]));
    urlField_->setText(q(f.values[2]));
    titleField_->setText(q(f.title));
    noteField_->setPlainText(q(f.values[3]));
}

EntryFields RecordsTab::fields() const {
    return {titleField_->text().toStdString(),
            {userField_->text().toStdString(), passwordField_->text().toStdString(),
             urlField_->text().toStdString(), noteField_->toPlainText().toStdString()}};
}

// Returns one (title, category) pair per top-level row, in the order the list shows them.
std::vector<std::pair<std::string, std::string>> RecordsTab::listedRows() const {
    std::vector<std::pair<std::string, std::string>> rows;
    rows.reserve(static_cast<size_t>(list_->topLevelItemCount()));
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        rows.emplace_back(item->text(0).toStdString(), item->text(1).toStdString());
    }
    return rows;
}

// Reads the labels back from the bevels rather than from the entry, so the result is what the user
// sees.
Labels RecordsTab::shownLabels() const {
    Labels labels;
    for (size_t n = 0; n < labels.size(); ++n) {
        labels[n] = uncaption(bevels_[n]->text());
    }
    return labels;
}

std::string RecordsTab::shownCategory() const {
    return catMenu_->currentText().toStdString();
}

void RecordsTab::clearEditorFields() {
    setFields({});
}

// Takes only the first selected item; an empty selection gives nullopt, which the edit and remove
// paths treat as nothing selected.
std::optional<std::string> RecordsTab::selectedTitle() const {
    const auto items = list_->selectedItems();
    if (items.isEmpty()) {
        return std::nullopt;
    }
    return items.front()->text(0).toStdString();
}

// book().filter() yields indices into entries(); each index becomes one row holding its title and
// category. The items are built before the old rows are cleared, and the list takes ownership of
// them.
void RecordsTab::fillList(const QString& categoryRowText) {
    const auto entries = book().entries();
    QList<QTreeWidgetItem*> items;
    for (const size_t k : book().filter(categoryRowText.toStdString())) {
        items.push_back(
            new QTreeWidgetItem(QStringList{q(entries[k].title), q(entries[k].category)}));
    }
    // With signals blocked, clearing and refilling do not fire PasswordListBox_Change for rows
    // that are about to go.
    const QSignalBlocker blocker(list_);
    list_->setUpdatesEnabled(false);
    list_->clear();
    list_->addTopLevelItems(items);
    list_->setUpdatesEnabled(true);
}

// The selection is set silently and the change handler is called once directly, so it also runs
// when the list is empty and then only restyles the web address field.
void RecordsTab::selectFirstRow() {
    if (list_->topLevelItemCount() > 0) {
        const QSignalBlocker blocker(list_);
        list_->setCurrentItem(list_->topLevelItem(0));
    }
    PasswordListBox_Change();
}

// Returns the page to browsing: fields cleared and read-only, password masked and disabled, and
// only "New" and "Show" active. selectFirstRow then fills the fields again from the first row, so
// the cleared state lasts only when the list is empty.
void RecordsTab::ClrPass() {
    clearEditorFields();
    titleField_->setEnabled(false);
    userField_->setEnabled(true);
    passwordField_->setEnabled(false);
    catLabel_->setEnabled(false);
    catMenu_->setEnabled(false);
    filter_->setEnabled(true);
    list_->setEnabled(true);
    passwordField_->setEchoMode(QLineEdit::Password);
    hideButton_->setEnabled(true);
    newButton_->setEnabled(true);
    doneButton_->setEnabled(false);
    for (QLineEdit* field : {urlField_, userField_, passwordField_}) {
        field->setReadOnly(true);
    }
    noteField_->setReadOnly(true);
    hideButton_->hide();
    // With "Hide" hidden, "Show" is the way to reveal the password again.
    showButton_->show();
    showButton_->setEnabled(true);
    removeButton_->setEnabled(false);
    editButton_->setEnabled(false);
    // mode_ must already be Browsing when selectFirstRow runs.
    mode_ = Browsing;
    selectFirstRow();
}

// Swaps the label menus back for the bevels and reopens the list and filter without touching the
// fields.
void RecordsTab::resetToBrowsing() {
    EnableBevel();
    showButton_->show();
    showButton_->setEnabled(true);
    list_->setEnabled(true);
    filter_->setEnabled(true);
}

void RecordsTab::showLabels(const Labels& labels) {
    for (size_t n = 0; n < labels.size(); ++n) {
        bevels_[n]->setText(caption(labels[n]));
    }
}

void RecordsTab::signedIn() {
    const users::User* user = session().user();
    // Each message from the data migration is shown. When it asks to quit, the page is emptied
    // first so that no entry stays visible while the application quits.
    const Outcome migration = book().IndexData(user);
    if (migration.quitRequested) {
        clearEditorFields();
        const QSignalBlocker blocker(list_);
        list_->clear();
        dialogs().show(migration.messages);
        context().shell.quit();
        return;
    }
    dialogs().show(migration.messages);
    dialogs().show(book().LoadPassword(user).messages);

    resetToBrowsing();
    {
        const QSignalBlocker blocker(filter_);
        // Blocked so that resetting the filter does not start a refilter with a reload.
        filter_->setCurrentIndex(0);
    }
    fillList(q(kAllRow));
    // With no entries, nothing selects a category, so the menu is put on its first row.
    // settingCategory_ keeps CatPopupMenu_Change from treating this as the user's choice.
    if (list_->topLevelItemCount() == 0 && catMenu_->count() > 0) {
        settingCategory_ = true;
        catMenu_->setCurrentIndex(0);
        settingCategory_ = false;
    }
    // The first listed entry is shown, and the category menu shows its category.
    ClrPass();
    list_->header()->setSortIndicator(0, Qt::AscendingOrder);
    // The helpers are told after the list and fields are in their signed-in state.
    extras_->signedIn();
    addons_->signedIn();
}

// The helpers are told first, then the list is cleared silently and categoryTouched_ is reset, so
// nothing of the old session carries over to the next sign-in.
void RecordsTab::signedOut(SessionEvent) {
    extras_->signedOut();
    addons_->signedOut();
    {
        const QSignalBlocker blocker(list_);
        list_->clear();
    }
    categoryTouched_ = false;
    resetToBrowsing();
    // The next person sees nothing of the kind of entry last shown.
    showLabels(builtInLabels(0));
    ClrPass();
}

// Puts back the "Show" button that starting the logout had hidden.
void RecordsTab::logoutDeclined() {
    showButton_->show();
    showButton_->setEnabled(true);
}

// Rebuilds both category menus from the installation's categories. The entry's category is kept if
// it is still offered, otherwise row 0 is used; the filter always starts from row 0.
void RecordsTab::categoriesChanged() {
    const auto& categories = session().installation().categories();
    const std::string chosenCategory = catMenu_->currentText().toStdString();
    const QString chosenFilter = filter_->currentText();
    {
        const QSignalBlocker blocker(catMenu_);
        catMenu_->clear();
        for (const auto& row : categories.catPopupMenu()) {
            catMenu_->addItem(q(row));
        }
        catMenu_->setCurrentIndex(categories.menuRowFor(chosenCategory).value_or(0));
    }
    {
        const QSignalBlocker blocker(filter_);
        filter_->clear();
        for (const auto& row : categories.popupMenu1()) {
            filter_->addItem(q(row));
        }
        filter_->setCurrentIndex(0);
    }
    // The handler is run by hand because the rebuild was blocked. settingCategory_ keeps an edit
    // in progress from being marked as having a changed category.
    settingCategory_ = true;
    CatPopupMenu_Change();
    settingCategory_ = false;
    if (mode_ == Browsing) {
        PopupMenu1_Change();
        return;
    }
    // An add or an edit in progress goes on; the filter keeps its choice while it exists.
    const QSignalBlocker blocker(filter_);
    // findText returns -1 for a filter that no longer exists, and max turns that into row 0
    // ("All").
    filter_->setCurrentIndex(std::max(0, filter_->findText(chosenFilter)));
}

// Only appends the items that a menu lacks and never removes any. For example, a menu holding 3
// items with a row of 5 gets items 3 and 4 added. There may be at most four rows, one for each of
// labelMenus_.
void RecordsTab::refillLabelMenus() {
    const auto& rows = session().installation().categories().labelMenus();
    for (size_t n = 0; n < rows.size(); ++n) {
        QComboBox* menu = labelMenus_[n];
        for (auto i = static_cast<size_t>(menu->count()); i < rows[n].size(); ++i) {
            menu->addItem(q(rows[n][i]));
        }
    }
}

// The palette and font are copied, changed and set back, because a widget's palette and font
// cannot be changed in place.
void RecordsTab::setLinkStyle(bool link) {
    QPalette palette = urlField_->palette();
    palette.setColor(QPalette::Text, link ? kLinkColour : QColor(0, 0, 0));
    urlField_->setPalette(palette);
    QFont font = urlField_->font();
    font.setUnderline(link);
    urlField_->setFont(font);
}

// Adding starts from empty fields. Every editable control is enabled, the password is shown in
// plain text, and only "Done" stays active among the buttons.
void RecordsTab::PassAddPushButton_Action() {
    clearEditorFields();
    for (QWidget* w :
         {static_cast<QWidget*>(userField_), static_cast<QWidget*>(passwordField_),
          static_cast<QWidget*>(urlField_), static_cast<QWidget*>(titleField_),
          static_cast<QWidget*>(noteField_), catLabel_, static_cast<QWidget*>(catMenu_)}) {
        w->setEnabled(true);
    }
    passwordField_->setEchoMode(QLineEdit::Normal);
    for (QPushButton* b : {newButton_, hideButton_, editButton_, removeButton_, showButton_}) {
        b->setEnabled(false);
    }
    doneButton_->setEnabled(true);
    for (QLineEdit* field : {urlField_, userField_, passwordField_}) {
        field->setReadOnly(false);
    }
    noteField_->setReadOnly(false);
    mode_ = Adding;
    filter_->setEnabled(false);
    // Locking the list and filter keeps a row change from overwriting what is being typed.
    list_->setEnabled(false);
    // Each bevel is replaced by its label menu so that the new entry's labels can be chosen.
    for (int n = 0; n < 4; ++n) {
        labelMenus_[n]->setEnabled(true);
        labelMenus_[n]->show();
        bevels_[n]->setEnabled(false);
        bevels_[n]->hide();
    }
    // Styles the web address field according to the third label menu's current choice.
    Field3PopupMenu_Change();
}

// Editing keeps the shown values and the password's current echo mode. "Show" stays visible but
// disabled until "Done".
void RecordsTab::PassEditPushButton_Action() {
    editButton_->setEnabled(false);
    removeButton_->setEnabled(false);
    newButton_->setEnabled(false);
    hideButton_->setEnabled(false);
    hideButton_->hide();
    doneButton_->setEnabled(true);
    mode_ = Editing;
    // Cleared so that the edit sends a category only if the user changes the menu after this
    // point.
    categoryTouched_ = false;
    catMenu_->setEnabled(true);
    titleField_->setEnabled(false); // the title cannot change in an edit
    for (QWidget* w : {static_cast<QWidget*>(userField_), static_cast<QWidget*>(passwordField_),
                       static_cast<QWidget*>(urlField_), static_cast<QWidget*>(noteField_)}) {
        w->setEnabled(true);
    }
    for (QLineEdit* field : {userField_, passwordField_, urlField_}) {
        field->setReadOnly(false);
    }
    noteField_->setReadOnly(false);
    showButton_->show();
    showButton_->setEnabled(false);
    // Another row or another filter would drop the typed changes: both wait for "Done".
    list_->setEnabled(false);
    filter_->setEnabled(false);
}

// Common ending of "Done" for every mode, including when neither add nor edit was in progress.
void RecordsTab::finishDone() {
    showButton_->show();
    showButton_->setEnabled(true);
    list_->setEnabled(true);
    filter_->setEnabled(true);
    list_->header()->setSortIndicator(0, Qt::AscendingOrder);
}

void RecordsTab::PassDonePushButton_Action() {
    if (mode_ == Adding) {
        // The values are taken before the reload, because a reload can change what the page shows.
        const EntryFields entered = fields();
        // Entries another front end stored meanwhile count for the title check.
        if (!report(book().reloadIfChanged(session().user()))) {
            return;
        }
        if (book().titleTaken(entered.title)) {
            // Blank, or used by any entry of the user, listed or hidden by the filter.
            titleField_->clear();
            // On Cancel the add is dropped: control falls through to browsing without saving.
            const int answer = dialogs().askRetryCancel(record_text::kTitleRefused);
            if (!session().signedIn()) {
                return; // signed out meanwhile: the page has been reset
            }
            if (answer == platform::kRetry) {
                return; // still adding, the other values kept
            }
        } else {
            Entry entry;
            entry.title = entered.title;
            entry.values = entered.values;
            // No chosen category row (index -1) stores an empty category.
            entry.category = catMenu_->currentIndex() < 0 ? std::string()
                                                          : catMenu_->currentText().toStdString();
            for (size_t n = 0; n < entry.labels.size(); ++n) {
                entry.labels[n] = labelMenus_[n]->currentText().toStdString();
            }
            const Outcome saved = book().SavePassword(session().user(), entry);
            // The copy of the entry is wiped whether or not the save worked.
            wipe(entry);
            if (!report(saved)) {
                return; // the page has been reset with the sign-out
            }
        }
        EnableBevel();
        mode_ = Browsing;
        // The save left the entries as the files now are: no second load.
        chooseAll(false);
    } else if (mode_ == Editing) {
        const auto title = selectedTitle();
        if (!title) {
            dialogs().message(record_text::kEditProblem);
            return;
        }
        std::optional<std::string> category;
        // A category is sent only when the user changed it during this edit; nullopt leaves the
        // stored category as it is.
        if (categoryTouched_ && catMenu_->currentIndex() >= 0) {
            category = catMenu_->currentText().toStdString();
        }
        // The title field is disabled during an edit, so fields() still carries the title of the
        // selected entry.
        if (!report(book().EditPass(session().user(), *title, category, fields()))) {
            return;
        }
        mode_ = Browsing;
        chooseAll(false); // the edit left the entries as the files are
    }
    finishDone();
}

void RecordsTab::PassDelPushButton_Action() {
    // A sign-out while the question is open also ends the removal.
    const int answer = dialogs().askYesNo("Remove the selected item ?");
    if (answer != platform::kYes || !session().signedIn()) {
        return;
    }
    // Without a selection nothing is removed, but the list is still refilled and reset.
    if (const auto title = selectedTitle()) {
        if (!report(book().RemovePassword(session().user(), *title))) {
            return;
        }
    }
    // The reloaded list shows every entry; the filter keeps its choice.
    fillList(q(kAllRow));
    ClrPass();
    showButton_->show();
    showButton_->setEnabled(true);
}

// Revealing the password also enables its field; PassHidePushButton_Action undoes both.
void RecordsTab::PasswordShowPushButton_Action() {
    showButton_->hide();
    hideButton_->show();
    passwordField_->setEchoMode(QLineEdit::Normal);
    passwordField_->setEnabled(true);
}

void RecordsTab::PassHidePushButton_Action() {
    hideButton_->hide();
    showButton_->show();
    passwordField_->setEchoMode(QLineEdit::Password);
    passwordField_->setEnabled(false);
}

// book().select() returns the index of the entry with that title; an unknown title leaves the
// fields and buttons unchanged. The web address field is restyled in every case.
void RecordsTab::PasswordListBox_Change() {
    if (const auto title = selectedTitle()) {
        if (const auto k = book().select(*title)) {
            const Entry& shown = book().entries()[*k];
            setFields({shown.title, shown.values});
            showLabels(shown.labels);
            editButton_->setEnabled(true);
            removeButton_->setEnabled(true);
            // The category menu follows the shown entry; a category no longer offered leaves
            // it as it is (an edit then keeps the stored category).
            if (const auto row = session().installation().categories().menuRowFor(shown.category)) {
                settingCategory_ = true;
                catMenu_->setCurrentIndex(*row);
                settingCategory_ = false;
            }
            categoryTouched_ = false;
        }
    }
    UpdateBevel();
}

// The filter moves to "All" silently, so PopupMenu1_Change does not run a second, reloading
// refilter.
void RecordsTab::chooseAll(bool reload) {
    {
        const QSignalBlocker blocker(filter_);
        filter_->setCurrentIndex(0);
    }
    refilter(reload);
}

void RecordsTab::PopupMenu1_Change() {
    refilter(true);
}

// The list is cleared first, so ClrPass's own selectFirstRow finds no rows and only resets the
// fields.
void RecordsTab::refilter(bool reload) {
    // ClrPass without its row selection: the list is refilled first.
    {
        const QSignalBlocker blocker(list_);
        list_->clear();
    }
    ClrPass();
    if (reload && session().signedIn()) {
        // The entries are what the files hold unless something else wrote them since.
        dialogs().show(book().reloadIfChanged(session().user()).messages);
    }
    // Index 0 ("All") or no choice (-1) lists every entry; any other row filters by its text.
    fillList(filter_->currentIndex() <= 0 ? q(kAllRow) : filter_->currentText());
    selectFirstRow();
    list_->header()->setSortIndicator(0, Qt::AscendingOrder);
}

// Runs on every index change of the category menu, including changes made by code.
// categoryTouched_ is set only when the change comes from the user during an edit.
void RecordsTab::CatPopupMenu_Change() {
    session().installation().categories().CustomAdded();
    refillLabelMenus();
    if (!settingCategory_ && mode_ == Editing) {
        categoryTouched_ = true;
    }
}

void RecordsTab::Field3PopupMenu_Change() {
    // Row 0 of the third label menu is "Website Address:", the only choice shown as a link while
    // adding.
    setLinkStyle(labelMenus_[2]->currentIndex() == 0);
}

// Compared without regard to case: a third bevel reading "website address:" gives the link style,
// and one reading "Exp Date:" gives plain black text.
void RecordsTab::UpdateBevel() {
    setLinkStyle(text::equalsIgnoreCase(uncaption(bevels_[2]->text()), "Website Address:"));
}

// Reverses the swap made by PassAddPushButton_Action: the label menus are hidden and disabled, and
// the bevels come back.
void RecordsTab::EnableBevel() {
    for (int n = 0; n < 4; ++n) {
        labelMenus_[n]->setEnabled(false);
        labelMenus_[n]->hide();
        bevels_[n]->setEnabled(true);
        bevels_[n]->show();
    }
}

// Reached from eventFilter on each mouse press. Only a browsing click on non-blank text tries to
// open the address, and an address that webAddressToOpen rejects gives a beep instead.
void RecordsTab::PassUrlEditField_MouseDown() {
    if (mode_ != Browsing) {
        return; // the click only places the caret
    }
    const std::string text = urlField_->text().trimmed().toStdString();
    if (text.empty()) {
        return;
    }
    if (const auto url = webAddressToOpen(text)) {
        context().services.openUrl(*url);
    } else {
        context().services.beep();
    }
}

bool RecordsTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == urlField_ && event->type() == QEvent::MouseButtonPress) {
        PassUrlEditField_MouseDown();
    }
    // The press is passed on rather than consumed, so the field still handles it as usual.
    return Page::eventFilter(watched, event);
}

void RecordsTab::AddFields_Action() {
    auto& categories = session().installation().categories();
    // The dialog is run through dialogs(); any result other than Accepted changes nothing.
    AddCategoryDialog dialog(categories, dialogs(), area()->window());
    if (dialogs().run(dialog) != QDialog::Accepted) {
        return;
    }
    const Outcome added =
        categories.addCategory(session().installation().folder(), dialog.name(), dialog.labels());
    // The messages are shown whether or not the category was added; the menus are rebuilt only on
    // success.
    dialogs().show(added.messages);
    if (added.ok) {
        categoriesChanged(); // the core has already read "._cate" back
    }
}

// Removal needs at least one custom category, an accepted dialog with a chosen name, and a Yes to
// the question. For example, a category named Pets gives kConfirmRemove followed by "\"Pets\" ?".
void RecordsTab::DelFields_Action() {
    auto& categories = session().installation().categories();
    const auto names = categories.customNames();
    if (names.empty()) {
        dialogs().message(category_dialog_text::kNoCustom);
        return;
    }
    RemoveCategoryDialog dialog(names, area()->window());
    const int result = dialogs().run(dialog);
    const auto name = dialog.chosen();
    if (result != QDialog::Accepted || !name) {
        return;
    }
    const std::string question =
        std::string(category_dialog_text::kConfirmRemove) + "\"" + *name + "\" ?";
    if (dialogs().askYesNo(question) != platform::kYes) {
        return;
    }
    const Outcome removed = categories.removeCategory(session().installation().folder(), *name);
    dialogs().show(removed.messages);
    if (removed.ok) {
        categoriesChanged(); // the core has already read "._cate" back
    }
}

} // namespace quorvel::records::gui

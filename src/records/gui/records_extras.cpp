/*
 * Adds the Records page's secondary commands: field context menus with copy and, for the password,
 * generation; two copy shortcuts; a search line above the entry list; CSV export, CSV import and
 * KeePass database import. Search keeps an entry index per list row in the row's UserRole data,
 * rebuilt when a non-empty search finds it stale (indexDirty_). The imports read a file, turn it
 * into ImportRow values, ask for options and pass them to finishImport, which stores them with
 * importRows and shows a summary. After each wait on the person, the code checks again that the
 * session is signed in and the page browsing.
 */
#include "records/gui/records_extras.hpp"

#include "app/dialog_host.hpp"
#include "app/form.hpp"
#include "format/kdbx.hpp"
#include "generate/gui/generator_dialog.hpp"
#include "platform/services.hpp"
#include "records/csv.hpp"
#include "records/gui/records_tab.hpp"
#include "store/files.hpp"
#include "store/secret.hpp"
#include "text/text.hpp"
#include "users/session.hpp"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <set>
#include <thread>
#include <unordered_map>

namespace quorvel::records::gui {

namespace {

// Indexed by value number minus one (0 is value 1); the fourth label menu is named
// "Field5PopupMenu".
constexpr const char* kFieldNames[4] = {"PassUserEditField", "PasswordEditField",
                                        "PassUrlEditField", "PassNoteEditField"};
constexpr const char* kBevelNames[4] = {"UsernameBevel", "PasswordBevel", "WebsiteBevel",
                                        "NotesBevel"};
constexpr const char* kLabelMenuNames[4] = {"Field1PopupMenu", "Field2PopupMenu", "Field3PopupMenu",
                                            "Field5PopupMenu"};
// Pixels before app::scaled.
constexpr int kSearchHeight = 20;
constexpr int kSearchGap = 4;

} // namespace

RecordsExtras::RecordsExtras(RecordsTab& tab, app::PageContext& context)
    : QObject(&tab), tab_(tab), context_(context), clipboard_(new SecretClipboard(this)) {
    const app::Form& form = tab.form();
    list_ = form.get<QTreeWidget>(QStringLiteral("PasswordListBox"));
    for (int n = 0; n < 4; ++n) {
        QWidget* field = form.widget(QString::fromUtf8(kFieldNames[n]));
        fields_[n] = field;
        field->setContextMenuPolicy(Qt::CustomContextMenu);
        // A fresh menu for each request, deleted on close, so its caption and enabled states
        // follow the field's current label and text.
        connect(field, &QWidget::customContextMenuRequested, this, [this, n, field](QPoint at) {
            QMenu* menu = contextMenu(n);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(field->mapToGlobal(at));
        });
    }

    // The search line, above the list while it is open.
    search_ = new QLineEdit(list_->parentWidget());
    search_->setObjectName(QStringLiteral("SearchEditField"));
    search_->setPlaceholderText(QStringLiteral("Find title, username or web address"));
    search_->setClearButtonEnabled(true);
    search_->setAccessibleName(search_->placeholderText());
    search_->hide();
    // The search line's Escape key is handled in eventFilter.
    search_->installEventFilter(this);
    // The page lays the list out again when the window is resized: the search line keeps its
    // room above it.
    list_->installEventFilter(this);
    connect(search_, &QLineEdit::textChanged, this, &RecordsExtras::applySearch);
    // The page refills the list after every change; the search applies to the new rows once the
    // page has finished its own steps.
    auto refilled = [this] {
        // Marks the row-to-entry map stale; it is rebuilt only when a non-empty search needs it.
        indexDirty_ = true;
        if (searchOpen()) {
            QTimer::singleShot(0, this, &RecordsExtras::applySearch);
        }
    };
    connect(list_->model(), &QAbstractItemModel::rowsInserted, this, refilled);
    connect(list_->model(), &QAbstractItemModel::modelReset, this, refilled);

    app::Commands& commands = context.commands;
    connect(commands.action(QStringLiteral("EditFind")), &QAction::triggered, this,
            &RecordsExtras::openSearch);
    connect(commands.action(QStringLiteral("ImportCSV")), &QAction::triggered, this,
            &RecordsExtras::importCsv);
    connect(commands.action(QStringLiteral("ExportCSV")), &QAction::triggered, this,
            &RecordsExtras::exportCsv);
    connect(commands.action(QStringLiteral("ImportKDBX")), &QAction::triggered, this,
            &RecordsExtras::importKdbx);

    // Shortcuts no menu of the window uses: value 1 and the password.
    const std::pair<const char*, int> keys[] = {{"Ctrl+Shift+U", 0}, {"Ctrl+Shift+C", 1}};
    // Pairs a key sequence with a value index: Ctrl+Shift+U copies value 1, Ctrl+Shift+C value 2.
    // shortcuts_ must hold as many slots as keys.
    for (size_t i = 0; i < shortcuts_.size(); ++i) {
        auto* shortcut =
            new QShortcut(QKeySequence(QString::fromUtf8(keys[i].first)), list_->window());
        shortcut->setObjectName(QStringLiteral("CopyValue%1Shortcut").arg(keys[i].second + 1));
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setEnabled(false);
        const int n = keys[i].second;
        connect(shortcut, &QShortcut::activated, this, [this, n] {
            // The shortcut is window-wide: it copies only while the list is visible.
            if (list_->isVisible()) {
                copyValue(n);
            }
        });
        shortcuts_[i] = shortcut;
    }
}

RecordsExtras::~RecordsExtras() = default;

// The search, the imports, the export and the copy shortcuts work only while signed in.
void RecordsExtras::setSignedInCommands(bool enabled) {
    for (const char* name : {"EditFind", "ImportCSV", "ExportCSV", "ImportKDBX"}) {
        context_.commands.action(QString::fromUtf8(name))->setEnabled(enabled);
    }
    for (QShortcut* s : shortcuts_) {
        s->setEnabled(enabled);
    }
}

void RecordsExtras::signedIn() {
    setSignedInCommands(true);
}

// Closing the search restores the list; clearing the clipboard at once keeps a copied value from
// outliving the session.
void RecordsExtras::signedOut() {
    setSignedInCommands(false);
    closeSearch();
    index_.clear();
    indexDirty_ = true;
    clipboard_->clearNow();
}

bool RecordsExtras::browsing() const {
    return tab_.passSwitcher() == RecordsTab::Browsing;
}

// --- clipboard ---------------------------------------------------------------------------------

QString RecordsExtras::valueText(int n) const {
    // A field that is not a QLineEdit is taken to be a QPlainTextEdit.
    if (auto* line = qobject_cast<QLineEdit*>(fields_[n])) {
        return line->text();
    }
    return qobject_cast<QPlainTextEdit*>(fields_[n])->toPlainText();
}

// While adding, the label is the menu's text; otherwise the bevel's, with "&&" turned back into
// "&". Trailing colons go one by one: "URL::" gives "URL".
QString RecordsExtras::label(int n) const {
    const app::Form& form = tab_.form();
    QString text;
    if (tab_.passSwitcher() == RecordsTab::Adding) {
        text = form.get<QComboBox>(QString::fromUtf8(kLabelMenuNames[n]))->currentText();
    } else {
        text = form.get<QToolButton>(QString::fromUtf8(kBevelNames[n]))->text();
        text.replace(QLatin1String("&&"), QLatin1String("&"));
    }
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':'))) {
        text.chop(1);
    }
    return text.trimmed();
}

QString RecordsExtras::copyCaption(int n) const {
    const QString l = label(n);
    // An empty label gives "Copy Value 3" for n == 2.
    return QStringLiteral("Copy ") + (l.isEmpty() ? QStringLiteral("Value %1").arg(n + 1) : l);
}

void RecordsExtras::copyValue(int n) {
    if (!context_.session.signedIn()) {
        return;
    }
    const QString text = valueText(n);
    if (text.isEmpty()) {
        // An empty value beeps and leaves the clipboard unchanged.
        context_.services.beep();
        return;
    }
    // The second argument is true only for value 2, the password.
    clipboard_->copy(text, n == 1);
}

QMenu* RecordsExtras::contextMenu(int n) {
    QMenu* menu = nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(fields_[n])) {
        menu = line->createStandardContextMenu();
    } else {
        menu = qobject_cast<QPlainTextEdit*>(fields_[n])->createStandardContextMenu();
    }
    menu->setObjectName(QStringLiteral("ValueMenu%1").arg(n + 1));
    menu->addSeparator();
    QAction* copy = menu->addAction(copyCaption(n), this, [this, n] { copyValue(n); });
    copy->setObjectName(QStringLiteral("CopyValue%1").arg(n + 1));
    // Disabled when signed out or when the value is empty; copyValue checks both again when
    // triggered.
    copy->setEnabled(context_.session.signedIn() && !valueText(n).isEmpty());
    if (n == 1) {
        QAction* generate = menu->addAction(QStringLiteral("Generate Password…"), this,
                                            &RecordsExtras::generatePassword);
        generate->setObjectName(QStringLiteral("GeneratePassword"));
        // Generation only while adding or editing, into an enabled password field.
        generate->setEnabled(!browsing() && fields_[1]->isEnabled());
    }
    return menu;
}

// --- generator ---------------------------------------------------------------------------------

void RecordsExtras::generatePassword() {
    if (browsing() || !context_.session.signedIn()) {
        return;
    }
    generate::gui::GeneratorDialog dialog(list_->window());
    // The modal dialog lets the mode or session change meanwhile, so both are checked again before
    // the field is filled.
    if (context_.dialogs.run(dialog) != QDialog::Accepted || browsing() ||
        !context_.session.signedIn()) {
        return;
    }
    // The password field is assumed to be a QLineEdit.
    auto* field = qobject_cast<QLineEdit*>(fields_[1]);
    field->setText(dialog.password());
}

// --- search ------------------------------------------------------------------------------------

bool RecordsExtras::searchOpen() const {
    return !search_->isHidden();
}

void RecordsExtras::openSearch() {
    if (!context_.session.signedIn()) {
        return;
    }
    // Show the Records page when another page is in front.
    for (QWidget* w = list_->parentWidget(); w != nullptr; w = w->parentWidget()) {
        // The first TabPanel above the list is the one switched; its page holding the list is made
        // current.
        if (auto* panel = qobject_cast<app::TabPanel*>(w)) {
            for (int i = 0; i < panel->count(); ++i) {
                if (panel->page(i)->isAncestorOf(list_)) {
                    panel->setCurrentIndex(i);
                }
            }
            break;
        }
    }
    // The first opening places the line and shrinks the list; the map is marked stale as the
    // entries may have changed while it was closed.
    if (!searchOpen()) {
        search_->show();
        makeRoomForSearch();
        indexDirty_ = true;
    }
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
    applySearch();
}

void RecordsExtras::closeSearch() {
    if (!searchOpen()) {
        return;
    }
    {
        // Blocking signals keeps clear() from running applySearch; all rows are unhidden below
        // instead.
        const QSignalBlocker blocker(search_);
        search_->clear();
    }
    search_->hide();
    // Back to the geometry saved by makeRoomForSearch.
    list_->setGeometry(listPlace_);
    list_->setUpdatesEnabled(false);
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        list_->topLevelItem(i)->setHidden(false);
    }
    list_->setUpdatesEnabled(true);
    if (const auto selected = list_->selectedItems(); !selected.isEmpty()) {
        list_->scrollToItem(selected.front());
    }
    if (list_->isEnabled()) {
        list_->setFocus(Qt::OtherFocusReason);
    }
}

// Each row's UserRole gets the index of the entry whose case-folded title equals the row's text.
// With a title used twice, the last index wins: entries "Bank" at 2 and 5 leave the row "Bank"
// pointing at 5. A row with no match gets an invalid value and is hidden by any non-empty search.
void RecordsExtras::rebuildIndex() {
    const auto entries = context_.session.records().entries();
    index_.rebuild(entries);
    // A row shows the last entry of its title.
    std::unordered_map<std::string, size_t> lastOfTitle;
    lastOfTitle.reserve(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        lastOfTitle[text::foldCase(entries[k].title)] = k;
    }
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        const auto found = lastOfTitle.find(text::foldCase(item->text(0).toStdString()));
        item->setData(0, Qt::UserRole,
                      found == lastOfTitle.end() ? QVariant() : QVariant::fromValue(found->second));
    }
    indexDirty_ = false;
}

void RecordsExtras::applySearch() {
    if (!searchOpen()) {
        return;
    }
    const EntrySearch search(search_->text().toStdString());
    // An empty search shows every row without the map.
    if (indexDirty_ && !search.empty()) {
        rebuildIndex();
    }
    QTreeWidgetItem* firstShown = nullptr;
    list_->setUpdatesEnabled(false);
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        bool shown = true;
        if (!search.empty()) {
            const QVariant k = item->data(0, Qt::UserRole);
            shown = k.isValid() && index_.matches(k.value<size_t>(), search);
        }
        // Rows are touched only when their state changes.
        if (item->isHidden() == shown) {
            item->setHidden(!shown);
        }
        if (shown && firstShown == nullptr) {
            firstShown = item;
        }
    }
    list_->setUpdatesEnabled(true);
    // While browsing, a selected row that the search hides gives way to the first row shown.
    if (browsing() && firstShown != nullptr) {
        const auto selected = list_->selectedItems();
        if (selected.isEmpty() || selected.front()->isHidden()) {
            list_->setCurrentItem(firstShown);
        }
    }
}

// The list's geometry is saved before it shrinks; the list moves down by the line's height plus
// the gap. At scale 1 a list at y = 10 gets the line at 10 to 30 and its own top at 34.
void RecordsExtras::makeRoomForSearch() {
    listPlace_ = list_->geometry();
    const int height = app::scaled(kSearchHeight);
    search_->setGeometry(listPlace_.x(), listPlace_.y(), listPlace_.width(), height);
    list_->setGeometry(listPlace_.adjusted(0, height + app::scaled(kSearchGap), 0, 0));
}

bool RecordsExtras::eventFilter(QObject* watched, QEvent* event) {
    // When the page lays the list out again, its top returns to or above the search line, and room
    // is made again.
    if (watched == list_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        searchOpen() && list_->y() <= search_->y()) {
        makeRoomForSearch();
    }
    if (watched == search_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        closeSearch();
        // Returning true stops the key here.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// --- CSV ---------------------------------------------------------------------------------------

void RecordsExtras::exportCsv() {
    users::Session& session = context_.session;
    if (!session.signedIn()) {
        return;
    }
    // Each prompt lets the session end, so signed-in is checked again after each one.
    if (context_.dialogs.askYesNo(transfer_text::kExportQuestion) != platform::kYes ||
        !session.signedIn()) {
        return;
    }
    const auto path =
        context_.dialogs.saveFile("Export CSV", "Save the entries as:", "Quorvel Entries.csv");
    if (!path || !session.signedIn()) {
        return;
    }
    RecordBook& book = session.records();
    // The rows of book.filter(kAllRow), exported in that order.
    const std::vector<size_t> rows = book.filter(kAllRow);
    std::string csv = records::exportCsv(book.entries(), rows);
    // The text is wiped whether the write succeeded or not.
    const std::error_code written = store::replaceAtomically(*path, csv);
    store::wipe(csv);
    if (written) {
        context_.dialogs.message("The file could not be written: " + written.message());
        return;
    }
    context_.dialogs.message("Exported " + std::to_string(rows.size()) +
                             (rows.size() == 1 ? " entry." : " entries."));
}

namespace {

// The import's options as the person chose them in the dialog.
ImportOptions optionsFrom(const platform::ImportChoices& choices) {
    // Fields not taken from the choices, such as batchSize and progress, keep their defaults.
    ImportOptions options;
    options.createCategories = choices.createCategories;
    options.skipExisting = choices.skipExisting;
    options.dryRun = choices.dryRun;
    return options;
}

} // namespace

void RecordsExtras::importCsv() {
    users::Session& session = context_.session;
    if (!session.signedIn()) {
        return;
    }
    // Imports run only while browsing, not during an add or edit.
    if (!browsing()) {
        context_.dialogs.message(transfer_text::kFinishFirst);
        return;
    }
    const auto files = context_.dialogs.openFiles(
        "Import CSV", {platform::FileFilter{"CSV files", {"csv"}}}, false);
    if (files.empty() || !session.signedIn() || !browsing()) {
        return;
    }
    std::error_code ec;
    std::optional<std::string> csv = store::readFile(files.front(), ec);
    if (!csv) {
        context_.dialogs.message("The file could not be read: " +
                                 (ec ? ec.message() : std::string("no such file")));
        return;
    }
    ImportReport report;
    std::string error;
    auto rows = csvRows(*csv, session.installation().categories(), report, error);
    // The file text is wiped as soon as it is parsed; the rows keep their own copies.
    store::wipe(*csv);
    if (!rows) {
        context_.dialogs.message(error);
        return;
    }
    const auto choices = context_.dialogs.importOptions(tr("Import CSV").toStdString());
    if (!choices || !session.signedIn() || !browsing()) {
        // Rows are wiped when the person cancels or the session or mode changed meanwhile.
        wipe(*rows);
        return;
    }
    finishImport(*rows, optionsFrom(*choices), std::move(report));
}

void RecordsExtras::importKdbx() {
    users::Session& session = context_.session;
    if (!session.signedIn()) {
        return;
    }
    if (!browsing()) {
        context_.dialogs.message(transfer_text::kFinishFirst);
        return;
    }
    const auto files = context_.dialogs.openFiles(
        tr("Import KeePass Database").toStdString(),
        {platform::FileFilter{tr("KeePass databases").toStdString(), {"kdbx"}}}, false);
    if (files.empty() || !session.signedIn() || !browsing()) {
        return;
    }
    auto key = context_.dialogs.databaseKey(files.front());
    // Wipes the typed password on every way out of the function.
    struct KeyWiper {
        std::optional<platform::DatabaseKey>& key;
        ~KeyWiper() {
            if (key) {
                store::wipe(key->password);
            }
        }
    } keyWiper{key};
    if (!key || !session.signedIn() || !browsing()) {
        return;
    }
    const auto choices =
        context_.dialogs.importOptions(tr("Import KeePass Database").toStdString());
    if (!choices || !session.signedIn() || !browsing()) {
        return;
    }
    std::error_code ec;
    std::optional<std::string> database = store::readFile(files.front(), ec);
    if (!database) {
        context_.dialogs.message(
            tr("The file could not be read: %1")
                .arg(QString::fromStdString(ec ? ec.message() : std::string("no such file")))
                .toStdString());
        return;
    }
    std::optional<std::string> keyFile;
    if (!key->keyFile.empty()) {
        keyFile = store::readFile(key->keyFile, ec);
        if (!keyFile) {
            context_.dialogs.message(
                tr("The key file could not be read: %1")
                    .arg(QString::fromStdString(ec ? ec.message() : std::string("no such file")))
                    .toStdString());
            return;
        }
    }
    format::KdbxKey kdbxKey;
    // The password is used when typed or when there is no key file; with a key file and an empty
    // password only the key file is used.
    if (!key->password.empty() || !keyFile) {
        kdbxKey.password = key->password;
    }
    if (keyFile) {
        kdbxKey.keyFile = *keyFile;
    }
    // The key derivation takes seconds by design: off the event thread, with a busy cursor.
    format::KdbxRead read;
    {
        // readKdbx runs on a worker thread while a local loop keeps the window painting and
        // ignores input. If the worker finished first, the loop is not entered; otherwise its
        // queued quit ends it. The join before leaving the block keeps read, database and kdbxKey
        // alive for the worker's references.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        QEventLoop loop;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            read = format::readKdbx(*database, kdbxKey);
            done = true;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        if (!done) {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        worker.join();
        QApplication::restoreOverrideCursor();
    }
    // Wiped whether reading succeeded or not.
    store::wipe(*database);
    if (keyFile) {
        store::wipe(*keyFile);
    }
    if (!read.database) {
        context_.dialogs.message(read.error);
        return;
    }
    // The loop above ran events, so session and mode are checked again.
    if (!session.signedIn() || !browsing()) {
        return;
    }
    ImportReport report;
    report.source = "KeePass database (KDBX " + std::to_string(read.database->major) + "." +
                    std::to_string(read.database->minor) + ")";
    // kdbxRows adds its left-out lines to the report; the parsed database is wiped once the rows
    // exist.
    std::vector<ImportRow> rows = kdbxRows(*read.database, report.dropped);
    read.database->wipe();
    finishImport(rows, optionsFrom(*choices), std::move(report));
}

// Shared end of both imports: stores the rows with importRows, shows a summary and the report's
// messages, then refreshes the page or ends the session.
void RecordsExtras::finishImport(std::vector<ImportRow>& rows, const ImportOptions& options,
                                 ImportReport report) {
    users::Session& session = context_.session;
    // A long import shows how far it is, batch by batch; Cancel keeps the batches stored.
    ImportOptions withProgress = options;
    std::unique_ptr<QProgressDialog> progress;
    // Progress shows only for real imports of more than one batch; the callback's false return,
    // after Cancel, stops the import between batches.
    if (!options.dryRun && rows.size() > options.batchSize) {
        progress = std::make_unique<QProgressDialog>(tr("Importing entries..."), tr("Cancel"), 0,
                                                     static_cast<int>(rows.size()),
                                                     QApplication::activeWindow());
        progress->setAccessibleName(tr("Import progress"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(500);
        // Captures the pointer by reference: valid only during importRows, before
        // progress.reset().
        withProgress.progress = [&progress](size_t stored, size_t total) {
            progress->setMaximum(static_cast<int>(total));
            progress->setValue(static_cast<int>(stored));
            QCoreApplication::processEvents();
            return !progress->wasCanceled();
        };
    }
    report = importRows(session.user(), session.records(), session.installation().categories(),
                        rows, withProgress, std::move(report));
    progress.reset();
    // For example "Imported 3 entries. Skipped:" with each skipped line after it on a new line;
    // sections without lines are left out.
    std::string summary = (options.dryRun ? tr("Would import").toStdString() + " " : "Imported ") +
                          std::to_string(report.imported) +
                          (report.imported == 1 ? " entry." : " entries.");
    auto section = [&](std::string_view name, const std::vector<std::string>& lines) {
        if (!lines.empty()) {
            summary += " " + std::string(name) + ":";
            for (const auto& line : lines) {
                summary += "\n" + line;
            }
        }
    };
    section("Refused", report.refused);
    section(tr("Skipped").toStdString(), report.skipped);
    section(tr("Renamed").toStdString(), report.renamed);
    section(options.dryRun ? tr("Categories to create").toStdString()
                           : tr("Categories created").toStdString(),
            report.createdCategories);
    section(tr("Left out").toStdString(), report.dropped);
    context_.dialogs.message(summary);
    context_.dialogs.show(report.messages);
    // The session ends and the page is not refreshed.
    if (report.signOutRequested && session.signedIn()) {
        // Another program changed the user meanwhile: what is stored stays, the session ends.
        context_.shell.signOut(app::SessionEvent::Rename);
        return;
    }
    // Refilling the menus is needed only when a real import created categories.
    if (!report.createdCategories.empty() && !options.dryRun) {
        tab_.categoriesChanged(); // refills the menus and the list
    } else {
        tab_.PopupMenu1_Change();
    }
}

} // namespace quorvel::records::gui

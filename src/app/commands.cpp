/*
 * Builds the main window's menus and toolbar and keeps track of which of their items are enabled.
 * Each QAction is stored in actions_ under its object name, and action() looks items up by that
 * name. apply() takes the table for a session event from switchesFor and sets only the items
 * listed there. The Edit items act on whichever text field has focus. updateEditItems recomputes
 * them when the Edit menu opens, when the focus moves and when the clipboard changes.
 */
#include "app/commands.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>

namespace quorvel::app {

// Items not listed keep their current state. AutoLogout and RemoveSelf change nothing here; Rename
// disables the category, backup and toolbar items but leaves Print and Page Setup alone.
std::vector<CommandSwitch> switchesFor(SessionEvent event) {
    switch (event) {
    case SessionEvent::StartUp:
        return {{"AddFields", false}, {"DelFields", false}};
    case SessionEvent::SignIn:
        return {{"P", true},          {"PS", true},           {"AddFields", true},
                {"DelFields", true},  {"backup", true},       {"BackupToolbar", true},
                {"AddToolbar", true}, {"RemoveToolbar", true}};
    case SessionEvent::LogoutBox:
        return {{"AddFields", false},  {"DelFields", false},
                {"backup", false},     {"BackupToolbar", false},
                {"AddToolbar", false}, {"RemoveToolbar", false},
                {"P", false},          {"PS", false}};
    case SessionEvent::Rename:
        return {{"AddFields", false},     {"DelFields", false},  {"backup", false},
                {"BackupToolbar", false}, {"AddToolbar", false}, {"RemoveToolbar", false}};
    case SessionEvent::AutoLogout:
    case SessionEvent::RemoveSelf:
        return {};
    case SessionEvent::PrefsDone:
        return {{"backup", true}};
    }
    // Reached only for a value outside the listed events.
    return {};
}

// Only the LogoutBox path reloads the categories.
bool reloadsCategories(SessionEvent path) {
    return path == SessionEvent::LogoutBox;
}

namespace {

// Only line edits, plain-text edits and rich-text edits count; any other focused widget gives
// nullptr, and the Edit items then do nothing.
QWidget* focusedField() {
    QWidget* w = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
        qobject_cast<QTextEdit*>(w)) {
        return w;
    }
    return nullptr;
}

} // namespace

// Captions are translated in the "Menu" context. A shortcut letter becomes Ctrl plus that key (for
// example "W" gives Ctrl+W), which Qt shows as Command on macOS; a null or empty shortcut gives
// none.
QAction* Commands::add(QMenu* menu, const char* name, const char* caption, const char* shortcut,
                       bool enabled) {
    QAction* a = menu->addAction(QCoreApplication::translate("Menu", caption));
    a->setObjectName(QString::fromUtf8(name));
    if (shortcut != nullptr && *shortcut != '\0') {
        a->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + QString::fromUtf8(shortcut)));
    }
    a->setEnabled(enabled);
    actions_.insert(a->objectName(), a);
    return a;
}

Commands::Commands(QMainWindow* window) : QObject(window) {
    QMenuBar* bar = window->menuBar();
    bar->setObjectName(QStringLiteral("MenuBar1"));

    QMenu* file = bar->addMenu(QCoreApplication::translate("Menu", "&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    // NoRole keeps Close in the File menu; the Quit, Preferences, About and application-specific
    // roles let Qt move those items into the application menu on macOS.
    add(file, "FileClose", "Close", "W", true)->setMenuRole(QAction::NoRole);
    add(file, "FileQuit", "Quit", "Q", true)->setMenuRole(QAction::QuitRole);
    add(file, "PS", "Page Setup", "", false);
    add(file, "P", "Print", "P", false);
    file->addSeparator();
    // Enabled while signed in (the Records page switches them).
    add(file, "ImportCSV", "Import CSV…", "", false);
    add(file, "ImportKDBX", "Import KeePass Database...", "", false);
    add(file, "ExportCSV", "Export CSV…", "", false);

    editMenu_ = bar->addMenu(QCoreApplication::translate("Menu", "&Edit"));
    editMenu_->setObjectName(QStringLiteral("EditMenu"));
    add(editMenu_, "EditUndo", "Undo", "Z", false);
    editMenu_->addSeparator();
    add(editMenu_, "EditCut", "Cut", "X", false);
    add(editMenu_, "EditCopy", "Copy", "C", false);
    add(editMenu_, "EditPaste", "Paste", "V", false);
    add(editMenu_, "EditClear", "Clear", "", false);
    editMenu_->addSeparator();
    // Enabled while signed in (the Records page switches it).
    add(editMenu_, "EditFind", "Find…", "F", false);

    QMenu* customize = bar->addMenu(QCoreApplication::translate("Menu", "Customize"));
    customize->setObjectName(QStringLiteral("Customize"));
    add(customize, "AddFields", "Add Category", "", true);
    add(customize, "DelFields", "Remove Category", "", true);
    // Enabled while signed in (the Records page switches it).
    add(customize, "PasswordHealth", "Password Health…", "", false);
    add(customize, "Preferences", "Preferences", ",", true)->setMenuRole(QAction::PreferencesRole);
    customize->addSeparator();
    add(customize, "AppleAbout", "About Quorvel…", "", true)->setMenuRole(QAction::AboutRole);
    add(customize, "AppleUpdate", "Check for Updates..", "", true)
        ->setMenuRole(QAction::ApplicationSpecificRole);
    add(customize, "backup", "Backup or Restore..", "", false)
        ->setMenuRole(QAction::ApplicationSpecificRole);

    // The Help menu uses tr(), so its texts are translated in this class's context rather than in
    // "Menu", and its item takes the platform's standard help key.
    QMenu* help = bar->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    QAction* book = help->addAction(tr("Quorvel Help"));
    book->setObjectName(QStringLiteral("HelpBook"));
    book->setShortcut(QKeySequence::HelpContents);
    book->setMenuRole(QAction::NoRole);
    actions_.insert(book->objectName(), book);

    toolBar_ = window->addToolBar(QStringLiteral("Toolbar"));
    toolBar_->setObjectName(QStringLiteral("Toolbar"));
    toolBar_->setMovable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    struct ToolSpec {
        const char* name;
        const char* caption;
        QStyle::StandardPixmap icon;
    };
    // These start disabled; apply() turns them on for SignIn and off for LogoutBox and Rename,
    // under their own names.
    const ToolSpec tools[] = {
        {"BackupToolbar", "Backup or Restore", QStyle::SP_DialogSaveButton},
        {"AddToolbar", "Add Category", QStyle::SP_FileDialogNewFolder},
        {"RemoveToolbar", "Remove Category", QStyle::SP_TrashIcon},
    };
    for (const auto& t : tools) {
        QAction* a = toolBar_->addAction(window->style()->standardIcon(t.icon),
                                         QCoreApplication::translate("Menu", t.caption));
        a->setObjectName(QString::fromUtf8(t.name));
        a->setToolTip(QString());
        a->setStatusTip(QString());
        a->setEnabled(false);
        actions_.insert(a->objectName(), a);
    }

    // The Edit items act on the focused text field.
    auto onField = [](auto lineEdit, auto plain, auto rich) {
        return [=] {
            QWidget* w = focusedField();
            if (auto* e = qobject_cast<QLineEdit*>(w)) {
                lineEdit(e);
            } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
                plain(p);
            } else if (auto* r = qobject_cast<QTextEdit*>(w)) {
                rich(r);
            }
        };
    };
    connect(action(QStringLiteral("EditUndo")), &QAction::triggered, this,
            onField([](QLineEdit* e) { e->undo(); }, [](QPlainTextEdit* e) { e->undo(); },
                    [](QTextEdit* e) { e->undo(); }));
    connect(action(QStringLiteral("EditCut")), &QAction::triggered, this,
            onField([](QLineEdit* e) { e->cut(); }, [](QPlainTextEdit* e) { e->cut(); },
                    [](QTextEdit* e) { e->cut(); }));
    connect(action(QStringLiteral("EditCopy")), &QAction::triggered, this,
            onField([](QLineEdit* e) { e->copy(); }, [](QPlainTextEdit* e) { e->copy(); },
                    [](QTextEdit* e) { e->copy(); }));
    connect(action(QStringLiteral("EditPaste")), &QAction::triggered, this,
            onField([](QLineEdit* e) { e->paste(); }, [](QPlainTextEdit* e) { e->paste(); },
                    [](QTextEdit* e) { e->paste(); }));
    // QLineEdit::del removes the selection, or the character after the cursor; for the other two
    // kinds, the copied cursor still edits the field's document and removes its selection.
    connect(action(QStringLiteral("EditClear")), &QAction::triggered, this,
            onField([](QLineEdit* e) { e->del(); },
                    [](QPlainTextEdit* e) { e->textCursor().removeSelectedText(); },
                    [](QTextEdit* e) { e->textCursor().removeSelectedText(); }));
    // Disabled actions also ignore their shortcuts, so the state is refreshed on focus and
    // clipboard changes as well as when the menu opens.
    connect(editMenu_, &QMenu::aboutToShow, this, &Commands::updateEditItems);
    connect(qApp, &QApplication::focusChanged, this, &Commands::updateEditItems);
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &Commands::updateEditItems);
}

// Q_ASSERT_X stops a debug build, with the unknown name as the message.
QAction* Commands::action(const QString& name) const {
    QAction* a = actions_.value(name);
    Q_ASSERT_X(a != nullptr, "Commands::action", qPrintable(name));
    return a;
}

void Commands::apply(SessionEvent event) {
    for (const CommandSwitch& s : switchesFor(event)) {
        action(QString::fromUtf8(s.item))->setEnabled(s.enabled);
    }
}

// Example: selected text in a writable masked line edit enables Clear but not Copy or Cut, so the
// Edit menu never copies hidden text, while a read-only field with a selection enables only Copy.
// Paste needs a writable field and non-empty clipboard text.
void Commands::updateEditItems() {
    bool undo = false, cut = false, copy = false, paste = false, clear = false;
    const bool clipboardHasText = !QApplication::clipboard()->text().isEmpty();
    QWidget* w = focusedField();
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        const bool writable = !e->isReadOnly() && e->isEnabled();
        const bool masked = e->echoMode() != QLineEdit::Normal;
        undo = writable && e->isUndoAvailable();
        copy = e->hasSelectedText() && !masked;
        cut = copy && writable;
        paste = writable && clipboardHasText;
        clear = writable && e->hasSelectedText();
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        const bool writable = !p->isReadOnly() && p->isEnabled();
        const bool selected = p->textCursor().hasSelection();
        undo = writable && p->document()->isUndoAvailable();
        copy = selected;
        cut = selected && writable;
        paste = writable && clipboardHasText;
        clear = selected && writable;
    } else if (auto* r = qobject_cast<QTextEdit*>(w)) {
        const bool writable = !r->isReadOnly() && r->isEnabled();
        const bool selected = r->textCursor().hasSelection();
        undo = writable && r->document()->isUndoAvailable();
        copy = selected;
        cut = selected && writable;
        paste = writable && clipboardHasText;
        clear = selected && writable;
    }
    action(QStringLiteral("EditUndo"))->setEnabled(undo);
    action(QStringLiteral("EditCut"))->setEnabled(cut);
    action(QStringLiteral("EditCopy"))->setEnabled(copy);
    action(QStringLiteral("EditPaste"))->setEnabled(paste);
    action(QStringLiteral("EditClear"))->setEnabled(clear);
}

} // namespace quorvel::app

/*
 * Connects the "backup" menu item and the "BackupToolbar" toolbar item to a modal dialog offering
 * Backup or Restore, then runs the chosen core operation under a progress window and shows its
 * messages. BackupRestore holds a busy flag for the whole action because the progress callback
 * lets events through, so a second trigger during an action returns at once. Restore checks the
 * archive and the location, asks for confirmation, signs out any signed-in user, restores, and
 * calls the reload callback before showing the outcome. The backup location is fetched through the
 * location callback each time it is needed, not kept.
 */
#include "backup/gui/backup_restore.hpp"

#include "app/dialog_host.hpp"
#include "backup/backup.hpp"
#include "users/session.hpp"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace quorvel::backup::gui {

namespace {

// The explicit length is passed, so a view that is not null-terminated converts correctly.
QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A progress window that appears only when the work takes a while; its Cancel asks the work to
// stop (the core stops only while nothing has been changed).
class Progress {
public:
    Progress(std::string_view label, QWidget* parent)
        : dialog_(q(label), QStringLiteral("Cancel"), 0, 100, parent) {
        dialog_.setObjectName(QStringLiteral("BackupProgress"));
        dialog_.setWindowModality(Qt::WindowModal);
        // The window shows only once the work has run 500 ms, so a quick backup never flashes a
        // window.
        dialog_.setMinimumDuration(500);
        dialog_.setAutoClose(false);
        dialog_.setValue(0);
    }
    // Resets the window when the work ends, whether it finished or was cancelled.
    ~Progress() { dialog_.reset(); }

    backup::Progress callback() {
        // The lambda captures this, so it may only be called while this Progress lives; backup()
        // and restore() call the work only inside that scope.
        return [this](int done, int total) {
            // Maps done and total to a percentage: 3 of 8 files gives 3 * 100 / 8 = 37; a total of
            // 0 shows 0 instead of dividing by zero. Processing events lets a Cancel click
            // register, and the callback returns false from then on.
            dialog_.setValue(total > 0 ? done * 100 / total : 0);
            QApplication::processEvents();
            return !dialog_.wasCanceled();
        };
    }

private:
    QProgressDialog dialog_;
};

} // namespace

BackupDialog::BackupDialog(const QString& location, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BackupDialog"));
    setWindowTitle(q(backup_text::kTitle));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* explain = new QLabel(q(backup_text::kExplain), this);
    explain->setObjectName(QStringLiteral("BackupExplainText"));
    explain->setWordWrap(true);
    explain->setMinimumWidth(360);
    layout->addWidget(explain);
    // Plain text, so a path holding markup characters is shown as it is.
    auto* where = new QLabel(q(backup_text::kLocation) + location, this);
    where->setObjectName(QStringLiteral("BackupLocationText"));
    where->setTextFormat(Qt::PlainText);
    where->setWordWrap(true);
    layout->addWidget(where);

    auto* buttons = new QDialogButtonBox(this);
    // Backup and Restore both accept the dialog; choice_ records which one, so callers read
    // choice() after an Accepted result. Cancel rejects and leaves the choice at None.
    backup_ = buttons->addButton(QStringLiteral("Backup"), QDialogButtonBox::AcceptRole);
    backup_->setObjectName(QStringLiteral("BackupButton"));
    restore_ = buttons->addButton(QStringLiteral("Restore..."), QDialogButtonBox::ActionRole);
    restore_->setObjectName(QStringLiteral("RestoreButton"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    backup_->setDefault(true);
    connect(backup_, &QPushButton::clicked, this, [this] {
        choice_ = Choice::Backup;
        accept();
    });
    connect(restore_, &QPushButton::clicked, this, [this] {
        choice_ = Choice::Restore;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

BackupRestore::BackupRestore(app::PageContext& context, QWidget* window,
                             std::function<std::filesystem::path()> location,
                             std::function<void()> reload)
    : QObject(window), context_(context), window_(window), location_(std::move(location)),
      reload_(std::move(reload)) {
    // Both command names lead to the same slot, so the menu and the toolbar behave the same.
    for (const char* name : {"backup", "BackupToolbar"}) {
        connect(context.commands.action(QString::fromUtf8(name)), &QAction::triggered, this,
                &BackupRestore::backup_Action);
    }
}

void BackupRestore::backup_Action() {
    if (busy_) {
        return;
    }
    busy_ = true;
    // The guard clears busy_ on every return, including the early one when the dialog is
    // dismissed.
    const auto done = qScopeGuard([this] { busy_ = false; });
    // The location is asked for now, so a location changed in the preferences is the one shown.
    BackupDialog dialog(QString::fromStdString(location_().string()), window_);
    if (context_.dialogs.run(dialog) != QDialog::Accepted) {
        return;
    }
    switch (dialog.choice()) {
    case BackupDialog::Choice::Backup:
        backup();
        break;
    case BackupDialog::Choice::Restore:
        restore();
        break;
    case BackupDialog::Choice::None:
        break;
    }
}

void BackupRestore::backup() {
    const auto& session = context_.session;
    BackupResult result;
    {
        // The scope ends the progress window before the result messages are shown.
        Progress progress(backup_text::kBackingUp, window_);
        result = makeBackup(session.installation().folder(), location_(), progress.callback());
    }
    context_.dialogs.show(result.messages);
}

void BackupRestore::restore() {
    auto& dialogs = context_.dialogs;
    const std::vector<std::string> chosen = dialogs.openFiles(
        backup_text::kChooseArchive, {platform::FileFilter{"application/zip", {"zip"}}}, false);
    if (chosen.empty()) {
        return;
    }
    // Only the first chosen path is used.
    const std::filesystem::path archive = chosen.front();
    // A damaged or hostile archive, or a location that cannot take the backup of the current
    // files, is refused before anything is asked or changed.
    if (Outcome check = checkArchive(archive); !check.ok) {
        dialogs.show(check.messages);
        return;
    }
    if (Outcome where = checkLocation(location_()); !where.ok) {
        dialogs.show(where.messages);
        return;
    }
    const std::string question = std::string(backup_text::kConfirmRestore) + "\"" +
                                 archive.filename().string() + "\"" +
                                 std::string(backup_text::kConfirmRestoreEnd);
    if (dialogs.askYesNo(question) != platform::kYes) {
        return;
    }
    // The core needs nobody signed in; signing out comes only after the user said yes, so a
    // refused question leaves the session as it was.
    if (context_.session.signedIn()) {
        context_.shell.signOut(app::SessionEvent::LogoutBox);
    }
    RestoreResult result;
    {
        Progress progress(backup_text::kRestoring, window_);
        result = restoreArchive(context_.session.installation().folder(), archive, location_(),
                                progress.callback());
    }
    // Reload runs whatever the result, before the messages, so the user list matches the folder as
    // it now stands.
    reload_();
    dialogs.show(result.messages);
}

} // namespace quorvel::backup::gui

#pragma once
// "Backup or Restore..": the menu item `backup` and the toolbar item `BackupToolbar` open one
// dialog with two actions. Backup packs the data files into a dated archive in the backup
// location; Restore takes an archive chosen by the user, checks it whole, asks, signs out,
// backs up the current files, replaces them in one step and reloads the user list. The work is
// the core's (backup/backup.hpp); this shows it.

#include "app/page.hpp"

#include <QDialog>
#include <QObject>

#include <filesystem>
#include <functional>
#include <string_view>

class QLabel;
class QPushButton;

namespace quorvel::backup::gui {

// The dialog: a line about what each action does, the backup location, and the buttons
// "Backup" ("BackupButton"), "Restore..." ("RestoreButton") and "Cancel" ("CancelButton").
class BackupDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice { None, Backup, Restore };

    BackupDialog(const QString& location, QWidget* parent = nullptr);

    Choice choice() const { return choice_; }
    QPushButton* backupButton() const { return backup_; }
    QPushButton* restoreButton() const { return restore_; }

private:
    Choice choice_ = Choice::None;
    QPushButton* backup_;
    QPushButton* restore_;
};

class BackupRestore : public QObject {
    Q_OBJECT
public:
    // location gives the backup location when it is needed (the preferences may change it);
    // reload reads the installation (custom categories, user list) again after a restore.
    BackupRestore(app::PageContext& context, QWidget* window,
                  std::function<std::filesystem::path()> location, std::function<void()> reload);

    // The menu item and the toolbar item: the dialog, then the chosen action.
    void backup_Action();
    // The two actions, as the dialog's buttons start them.
    void backup();
    void restore();

private:
    app::PageContext& context_;
    QWidget* window_;
    std::function<std::filesystem::path()> location_;
    std::function<void()> reload_;
    // True while an action runs: the progress lets events through, and a second action must not
    // start inside the first.
    bool busy_ = false;
};

// Texts of the dialog and the questions.
namespace backup_text {
inline constexpr std::string_view kTitle = "Backup or Restore";
inline constexpr std::string_view kExplain =
    "Backup saves the data files of every user, still enciphered, in a dated archive in the "
    "backup location. Restore replaces every user and entry with those of an archive made "
    "earlier.";
inline constexpr std::string_view kLocation = "Backup location: ";
inline constexpr std::string_view kChooseArchive = "Choose a backup to restore";
// Followed by the archive's name in quotes and kConfirmRestoreEnd.
inline constexpr std::string_view kConfirmRestore =
    "Restoring replaces every user and every entry with those of the archive ";
inline constexpr std::string_view kConfirmRestoreEnd =
    ". The current files are backed up first, and you are signed out. Restore now?";
inline constexpr std::string_view kBackingUp = "Backing up the data files...";
inline constexpr std::string_view kRestoring = "Restoring the data files...";
} // namespace backup_text

} // namespace quorvel::backup::gui

#pragma once
// Backup and restore of the data files of the current folder: "._code", "._Quorvel.enc",
// "._cate", the shared "._pass.acc" of earlier releases, and each user's "._pass.acc" + name and
// "._catIndex" + name. The files stay enciphered inside the archive (see backup/archive.hpp).
//
// Backup: the files are copied into the staging folder "Quorvel Backup", packed into
// "QuorvelData.zip" in the current folder, the archive is checked by reading it back, and it is
// copied into the backup location under a dated name that never replaces a file. The staging
// folder and archive are removed at once (the window's closing steps remove any left over).
//
// Restore: the archive is checked whole before anything changes; the current files are backed
// up first; then the set of data files is replaced in one change of the folder
// (vault/change.hpp): files the archive does not hold are removed, so the folder holds exactly
// the archive's set. A kill in the middle is settled by the next reading of the folder.

#include "store/files.hpp"
#include "store/outcome.hpp"
#include "store/places.hpp"

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvel::backup {

namespace fs = std::filesystem;

inline constexpr std::string_view kStagingFolder = "Quorvel Backup";
inline constexpr std::string_view kArchiveFile = "QuorvelData.zip";
// Dated names in the backup location: "QuorvelData-2026-12-12.zip", then " 2", " 3", ...
inline constexpr std::string_view kDatedPrefix = "QuorvelData-";

// True for the name of a data file of the current folder (see above). A user's part of a name
// must be a harmless file name: UTF-8 without "/", "\" or control characters, not "." or "..".
bool isDataFileName(std::string_view name);

// The data files of a folder (plain files only), sorted by name.
std::vector<std::string> dataFiles(const store::Folder& folder);

// Reports how far a long operation is; returning false asks it to stop, which it does only
// while nothing has been changed.
using Progress = std::function<bool(int done, int total)>;

// The backup location of the preferences file ("Prefs" in the data folder of places), or the
// desktop folder when the file is missing or gives none.
fs::path defaultLocation(const store::Places& places);

// The dated name of an archive made at when; a second one of the day gets the first free
// variant of it (store::freeVariant: "QuorvelData-2026-12-12 2.zip").
std::string datedName(std::time_t when);

struct BackupResult : Outcome {
    fs::path archive; // where the archive was saved
};

// Backs up the data files of folder into the folder location (which must exist).
BackupResult makeBackup(const store::Folder& folder, const fs::path& location,
                        const Progress& progress = {}, std::time_t when = std::time(nullptr));

// Checks that the backup location is a folder: ok, or a failure saying so.
Outcome checkLocation(const fs::path& location);

// Checks an archive as a restore would, changing nothing: ok, or a failure saying why.
Outcome checkArchive(const fs::path& archive);

struct RestoreResult : Outcome {
    fs::path previous; // the backup of the files replaced (empty when there were none)
};

// Replaces the data files of folder by those of archive, after backing up the current ones
// into location. Nobody may be signed in: the caller signs out first and reloads the user list
// afterwards.
RestoreResult restoreArchive(const store::Folder& folder, const fs::path& archive,
                             const fs::path& location, const Progress& progress = {},
                             std::time_t when = std::time(nullptr));

// Removes the staging folder and archive from the current folder; missing items are skipped.
void removeStaging(const fs::path& current);

// Message texts.
inline constexpr std::string_view kNoDataFiles = "There are no data files to back up.";
inline constexpr std::string_view kBackupCancelled = "The backup was cancelled.";
inline constexpr std::string_view kRestoreCancelled =
    "The restore was cancelled. Nothing was changed.";
// Followed by the archive's path in quotes and ".".
inline constexpr std::string_view kBackupSaved = "The backup was saved as ";
// Followed by the location in quotes and a sentence.
inline constexpr std::string_view kNoLocation = "The backup location ";
// Followed by the reason and ".".
inline constexpr std::string_view kBackupFailed = "The backup could not be made: ";
inline constexpr std::string_view kArchiveRefused =
    "This archive can not be restored, nothing was changed: ";
inline constexpr std::string_view kRestoreFailed = "The restore failed, nothing was changed: ";
inline constexpr std::string_view kRestoreUnfinished = "The restore could not be finished: ";
// Followed by the archive's path in quotes and ".".
inline constexpr std::string_view kRestored = "The data files were restored from ";
// Followed by the path in quotes and ".".
inline constexpr std::string_view kPreviousSaved = "The files they replaced were saved as ";

} // namespace quorvel::backup

/*
 * Makes and restores backups of the data folder. makeBackup takes the folder's write lock, copies
 * each data file into a staging folder, packs the copies with packArchive, reads the archive back
 * to compare every name and digest, and then saves it under a dated name in the location without
 * replacing any file. restoreArchive checks the archive through inspect, locks the folder,
 * discards what an unfinished change left behind, backs up the current files with makeBackup, and
 * swaps in the archive's files as one vault::Change. The staging items are removed both before and
 * after each backup.
 */
#include "backup/backup.hpp"

#include "backup/archive.hpp"
#include "prefs/prefs.hpp"
#include "store/folder_lock.hpp"
#include "text/text.hpp"
#include "vault/change.hpp"
#include "vault/names.hpp"

#include <algorithm>
#include <cstdio>

#ifndef QUORVEL_VERSION
// This value is the version written into the manifest when the build does not define one.
#define QUORVEL_VERSION "unknown"
#endif

namespace quorvel::backup {

namespace {

std::string inQuotes(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

// Removes the staging items when the operation ends, however it ends.
struct StagingGuard {
    // The destructor runs on every return from makeBackup, including failure and cancellation.
    fs::path current;
    ~StagingGuard() { removeStaging(current); }
};

Unpacked inspect(const fs::path& archive) {
    Unpacked u = unpackArchiveFile(archive, isDataFileName);
    if (!u.ok) {
        return u;
    }
    const auto holds = [&](std::string_view name) {
        return std::any_of(u.files.begin(), u.files.end(),
                           [&](const ArchiveFile& f) { return f.name == name; });
    };
    // A readable archive is still refused unless it holds both the code file and the user file.
    if (!holds(vault::kCodeFile) || !holds(vault::kUserFile)) {
        u.ok = false;
        u.files.clear();
        u.refusal = "it holds no user list";
    }
    return u;
}

} // namespace

bool isDataFileName(std::string_view name) {
    return vault::isDataFileName(name);
}

std::vector<std::string> dataFiles(const store::Folder& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // Iteration stops at the first error, and the names found so far are kept.
    for (fs::directory_iterator it(folder.root(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statEc;
        const std::string name = it->path().filename().string();
        // symlink_status does not follow links, so only regular files count as data files.
        if (isDataFileName(name) && it->symlink_status(statEc).type() == fs::file_type::regular) {
            names.push_back(name);
        }
    }
    // Sorting gives a stable order, which the manifest and the read-back comparison in makeBackup
    // both follow.
    std::sort(names.begin(), names.end());
    return names;
}

fs::path defaultLocation(const store::Places& places) {
    std::error_code ec;
    // When no preference is stored, or it cannot be read, the desktop is used.
    const auto stored = prefs::readPrefs(places.data / std::string(prefs::kPrefsFile), ec);
    if (stored && !stored->backupLocation.empty()) {
        return stored->backupLocation;
    }
    return places.desktop;
}

std::string datedName(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char date[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. localtime_r gives the date
    // in the local time zone.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return std::string(kDatedPrefix) + date + ".zip";
}

void removeStaging(const fs::path& current) {
    const fs::path staging = current / std::string(kStagingFolder);
    (void)store::deleteDirectoryContents(staging, false);
    (void)store::removeFile(current / std::string(kArchiveFile));
    (void)store::deleteDirectoryContents(staging, true);
}

BackupResult makeBackup(const store::Folder& folder, const fs::path& location,
                        const Progress& progress, std::time_t when) {
    BackupResult result;
    const auto fail = [&](std::string message) {
        result.ok = false;
        result.messages.push_back(std::move(message));
        return result;
    };
    const auto failed = [&](const std::string& what, std::error_code ec) {
        return fail(std::string(kBackupFailed) + what + " (" + ec.message() + ").");
    };
    // The location is checked before any work, so a bad location leaves nothing behind.
    if (Outcome where = checkLocation(location); !where.ok) {
        return fail(where.messages.front());
    }
    std::error_code ec;
    if (!fs::is_directory(folder.root(), ec)) {
        return fail(std::string(kNoDataFiles));
    }
    // No other writer may change the set while it is copied; what a kill left unfinished is
    // settled first, so that the copy is what the program would read.
    const store::FolderLock lock = vault::lockForWriting(folder, ec);
    if (!lock.held()) {
        return failed("the data folder is in use", ec);
    }
    const std::vector<std::string> names = dataFiles(folder);
    if (names.empty()) {
        return fail(std::string(kNoDataFiles));
    }
    // Progress in hundredths of a step: one step per file copied, then packing, checking and
    // saving the archive.
    const int total = (static_cast<int>(names.size()) + 3) * 100;
    int done = 0;
    // done grows by 100 before progress sees it; a false return means the user cancelled.
    const auto step = [&] { return !progress || progress(done += 100, total); };

    // Copies in the staging folder, which the archive is packed from. The staging items are
    // scratch (removed at once), so they are not flushed; the archive saved in the location is.
    const fs::path staging = folder.root() / std::string(kStagingFolder);
    StagingGuard guard{folder.root()};
    // Leftovers of a run that was killed are cleared before the staging folder is made.
    removeStaging(folder.root());
    if (auto e = store::makeFolders(staging)) {
        return failed("the folder " + inQuotes(staging) + " could not be made", e);
    }
    // symlink_status makes a link in place of the staging folder fail this check.
    if (fs::symlink_status(staging, ec).type() != fs::file_type::directory) {
        return fail(std::string(kBackupFailed) + inQuotes(staging) + " is not a folder.");
    }
    std::vector<PackedFile> packed;
    packed.reserve(names.size());
    for (const std::string& name : names) {
        const fs::path source = *folder.fileByName(name);
        std::optional<std::string> content = store::readFile(source, ec);
        if (!content) {
            return failed(inQuotes(source) + " could not be read", ec);
        }
        const fs::path copy = staging / name;
        if (auto e = store::writeScratch(copy, *content)) {
            return failed(inQuotes(copy) + " could not be written", e);
        }
        // The digest is of the content as read, and the read-back check compares against it.
        packed.push_back(PackedFile{name, copy, content->size(), sha256Hex(*content)});
        if (!step()) {
            return fail(std::string(kBackupCancelled));
        }
    }

    std::string error;
    bool cancelled = false;
    const auto packing = [&](double share) {
        // Scaling by 99 keeps packing below the next step's mark: a share of 1 gives done + 99.
        return progress(done + static_cast<int>(share * 99), total);
    };
    std::optional<std::string> bytes =
        packArchive(packed, QUORVEL_VERSION, error,
                    progress ? std::function<bool(double)>(packing) : nullptr, &cancelled);
    // Cancellation is tested before bytes because a cancelled pack also returns nullopt.
    if (cancelled) {
        return fail(std::string(kBackupCancelled));
    }
    if (!bytes) {
        return fail(std::string(kBackupFailed) + "the archive could not be made (" + error + ").");
    }
    const fs::path archive = folder.root() / std::string(kArchiveFile);
    if (auto e = store::writeScratch(archive, *bytes)) {
        return failed(inQuotes(archive) + " could not be written", e);
    }
    if (!step()) {
        return fail(std::string(kBackupCancelled));
    }

    // The archive as written must give back every file as it was read.
    const Unpacked check = unpackArchiveFile(archive, isDataFileName);
    bool same = check.ok && check.files.size() == packed.size();
    // The comparison is by position: unpackArchive returns the files in archive order, and
    // packArchive kept the order given.
    for (size_t i = 0; same && i < packed.size(); ++i) {
        same = check.files[i].name == packed[i].name && check.files[i].sha256 == packed[i].sha256;
    }
    if (!same) {
        return fail(std::string(kBackupFailed) + "the archive did not read back as written" +
                    (check.ok ? std::string() : " (" + check.refusal + ")") + ".");
    }
    if (!step()) {
        return fail(std::string(kBackupCancelled));
    }

    // Under the dated name, or its first free variant: an existing file is never replaced.
    const fs::path target = location / datedName(when);
    // The staged file is opened, written, then committed under a new name, and commitNew stores
    // the name it used in result.archive. Any error discards the staged file.
    store::StagedFile staged;
    std::error_code e = staged.open(target);
    if (!e) {
        e = staged.write(*bytes);
    }
    if (!e) {
        e = staged.commitNew(&result.archive);
    }
    if (e) {
        staged.discard();
        result.archive.clear();
        return failed(inQuotes(target) + " could not be written", e);
    }
    // The result is ignored because the archive is already saved, so a late cancellation cannot
    // undo it.
    step();
    result.messages.push_back(std::string(kBackupSaved) + inQuotes(result.archive) + ".");
    return result;
}

Outcome checkLocation(const fs::path& location) {
    std::error_code ec;
    if (location.empty() || !fs::is_directory(location, ec)) {
        return Outcome::failure(std::string(kNoLocation) + inQuotes(location) +
                                " can not be found or is not a folder. Choose another one.");
    }
    return {};
}

Outcome checkArchive(const fs::path& archive) {
    const Unpacked u = inspect(archive);
    if (!u.ok) {
        return Outcome::failure(std::string(kArchiveRefused) + u.refusal + ".");
    }
    return {};
}

RestoreResult restoreArchive(const store::Folder& folder, const fs::path& archive,
                             const fs::path& location, const Progress& progress, std::time_t when) {
    RestoreResult result;
    const auto fail = [&](std::string message) {
        result.ok = false;
        result.messages.push_back(std::move(message));
        return result;
    };
    // There are three steps: the archive checked, the current files backed up, and the change
    // committed.
    const int total = 3;
    int done = 0;
    const auto step = [&] { return !progress || progress(++done, total); };

    const Unpacked u = inspect(archive);
    if (!u.ok) {
        return fail(std::string(kArchiveRefused) + u.refusal + ".");
    }
    if (!step()) {
        return fail(std::string(kRestoreCancelled));
    }
    // The folder is made first so that the lock can be taken even when no data exists yet.
    if (auto e = store::makeFolders(folder.root())) {
        return fail(std::string(kRestoreFailed) + e.message() + ".");
    }
    // Held from the backup of the current files to the last rename; what a kill left
    // unfinished is settled first.
    std::error_code lockEc;
    const store::FolderLock lock = store::FolderLock::acquire(folder.root(), lockEc);
    if (!lock.held()) {
        return fail(std::string(kRestoreFailed) + "the data folder is in use (" + lockEc.message() +
                    ").");
    }
    // What is left of a change that cannot be settled belongs to the old set: it goes.
    if (vault::recover(folder)) {
        if (auto e = vault::discardUnfinished(folder)) {
            return fail(std::string(kRestoreFailed) + e.message() + ".");
        }
    }

    // The current files are backed up first; without that backup nothing is replaced.
    const std::vector<std::string> current = dataFiles(folder);
    // With no current files there is nothing to back up, and result.previous stays empty.
    if (!current.empty()) {
        // The backup runs without progress, under the same time, and is saved in the restore's
        // location.
        BackupResult previous = makeBackup(folder, location, {}, when);
        if (!previous.ok) {
            result.ok = false;
            result.messages.push_back(std::string(kRestoreFailed) +
                                      "the current files could not be backed up first.");
            for (auto& m : previous.messages) {
                result.messages.push_back(std::move(m));
            }
            return result;
        }
        result.previous = previous.archive;
    }
    // A cancellation here leaves the data files untouched; only the backup of them has been saved.
    if (!step()) {
        result.ok = false;
        result.messages.push_back(std::string(kRestoreCancelled));
        return result;
    }

    // One change: the archive's files put, every current data file it does not hold dropped.
    vault::Change change(folder);
    for (const ArchiveFile& f : u.files) {
        change.put(f.name, f.content);
    }
    // Current files the archive lacks are dropped, so after the commit the folder holds exactly
    // the archive's set.
    for (const std::string& name : current) {
        if (std::none_of(u.files.begin(), u.files.end(),
                         [&](const ArchiveFile& f) { return f.name == name; })) {
            change.drop(name);
        }
    }
    if (auto e = change.commit()) {
        // committed() separates a failure before the new set was decided, which leaves the old
        // set, from one after it.
        if (!change.committed()) {
            return fail(std::string(kRestoreFailed) + e.message() + ".");
        }
        // The new set is decided; the next reading of the folder completes it.
        return fail(std::string(kRestoreUnfinished) + e.message() +
                    ". It is completed the next time the user list is read.");
    }
    step();
    result.messages.push_back(std::string(kRestored) + inQuotes(archive) + ".");
    if (!result.previous.empty()) {
        result.messages.back() +=
            " " + std::string(kPreviousSaved) + inQuotes(result.previous) + ".";
    }
    return result;
}

} // namespace quorvel::backup

#include "backup/backup.hpp"

#include "backup/archive.hpp"
#include "prefs/prefs.hpp"
#include "records/categories.hpp"
#include "records/record_file.hpp"
#include "store/folder_lock.hpp"
#include "store/set_replace.hpp"
#include "text/text.hpp"
#include "users/installation.hpp"

#include <algorithm>
#include <cstdio>

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "unknown"
#endif

namespace quorvel::backup {

namespace {

std::string inQuotes(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

// Names of the folder that begin with prefix.
std::vector<std::string> namesStartingWith(const store::Folder& folder, std::string_view prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder.root(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with(prefix)) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

// Settles what a kill left of the program's own steps over several files, so that what is
// copied or replaced is what the program would read: a change of the user list (which needs the
// list read, as a start reads it) and every paired save of a user's two files.
std::error_code settlePendingSaves(const store::Folder& folder) {
    if (store::exists(folder.root() / std::string(users::kCodeFile))) {
        users::Installation installation(folder);
        (void)installation.LoadQuorvel(); // a list it cannot read is taken as it is
    }
    std::vector<std::string> users;
    std::error_code ec;
    for (fs::directory_iterator it(folder.root(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(records::kSavingMarkerPrefix)) {
            users.push_back(name.substr(records::kSavingMarkerPrefix.size()));
        }
    }
    if (ec) {
        return ec.value() == ENOENT ? std::error_code{} : ec;
    }
    for (const std::string& user : users) {
        if (auto e = records::finishInterruptedSave(folder, user)) {
            return e;
        }
    }
    return {};
}

// Removes the staging items when the operation ends, however it ends.
struct StagingGuard {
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
    if (!holds(users::kCodeFile) || !holds(users::kUserFile)) {
        u.ok = false;
        u.files.clear();
        u.refusal = "it holds no user list";
    }
    return u;
}

} // namespace

namespace {

// The user's part of a data file's name. Looser than the rules for new names on purpose: the
// files of a user created under earlier rules are backed up and restored all the same. It must
// stay one harmless file name: UTF-8 without "/", "\" or control characters, not "." or "..".
bool isUserPart(std::string_view part) {
    if (part.empty() || part.size() > users::kMaxNameBytes || part == "." || part == ".." ||
        !text::isValidUtf8(part)) {
        return false;
    }
    return std::none_of(part.begin(), part.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == '/' || c == '\\';
    });
}

} // namespace

bool isDataFileName(std::string_view name) {
    if (name == users::kCodeFile || name == users::kUserFile ||
        name == records::kCustomCategoryFile || name == records::kSharedRecordFile) {
        return true;
    }
    for (std::string_view prefix : {records::kRecordFilePrefix, records::kIndexFilePrefix}) {
        if (name.starts_with(prefix)) {
            return isUserPart(name.substr(prefix.size()));
        }
    }
    return false;
}

std::vector<std::string> dataFiles(const store::Folder& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder.root(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statEc;
        const std::string name = it->path().filename().string();
        if (isDataFileName(name) && it->symlink_status(statEc).type() == fs::file_type::regular) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

fs::path defaultLocation(const store::Places& places) {
    std::error_code ec;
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
    if (Outcome where = checkLocation(location); !where.ok) {
        return fail(where.messages.front());
    }
    std::error_code ec;
    if (!fs::is_directory(folder.root(), ec)) {
        return fail(std::string(kNoDataFiles));
    }
    // No other writer may change the set while it is copied.
    const store::FolderLock lock = store::FolderLock::acquire(folder.root(), ec);
    if (ec) {
        return failed("the data folder is in use", ec);
    }
    if (auto e = finishInterruptedRestore(folder)) {
        return failed("an interrupted restore could not be completed", e);
    }
    if (auto e = settlePendingSaves(folder)) {
        return failed("an interrupted save could not be completed", e);
    }
    const std::vector<std::string> names = dataFiles(folder);
    if (names.empty()) {
        return fail(std::string(kNoDataFiles));
    }
    // Progress in hundredths of a step: one step per file copied, then packing, checking and
    // saving the archive.
    const int total = (static_cast<int>(names.size()) + 3) * 100;
    int done = 0;
    const auto step = [&] { return !progress || progress(done += 100, total); };

    // Copies in the staging folder, which the archive is packed from. The staging items are
    // scratch (removed at once), so they are not flushed; the archive saved in the location is.
    const fs::path staging = folder.root() / std::string(kStagingFolder);
    StagingGuard guard{folder.root()};
    removeStaging(folder.root());
    if (auto e = store::makeFolders(staging)) {
        return failed("the folder " + inQuotes(staging) + " could not be made", e);
    }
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
        packed.push_back(PackedFile{name, copy, content->size(), sha256Hex(*content)});
        if (!step()) {
            return fail(std::string(kBackupCancelled));
        }
    }

    std::string error;
    bool cancelled = false;
    const auto packing = [&](double share) {
        return progress(done + static_cast<int>(share * 99), total);
    };
    std::optional<std::string> bytes =
        packArchive(packed, QUORVEL_VERSION, error,
                    progress ? std::function<bool(double)>(packing) : nullptr, &cancelled);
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
    if (auto e = store::makeFolders(folder.root())) {
        return fail(std::string(kRestoreFailed) + e.message() + ".");
    }
    // Held from the backup of the current files to the last rename.
    std::error_code lockEc;
    const store::FolderLock lock = store::FolderLock::acquire(folder.root(), lockEc);
    if (lockEc) {
        return fail(std::string(kRestoreFailed) + "the data folder is in use (" + lockEc.message() +
                    ").");
    }
    if (auto e = finishInterruptedRestore(folder)) {
        return fail(std::string(kRestoreFailed) +
                    "an interrupted restore could not be completed (" + e.message() + ").");
    }
    if (auto e = settlePendingSaves(folder)) {
        return fail(std::string(kRestoreFailed) + "an interrupted save could not be completed (" +
                    e.message() + ").");
    }

    // The current files are backed up first; without that backup nothing is replaced.
    const std::vector<std::string> current = dataFiles(folder);
    if (!current.empty()) {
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
    if (!step()) {
        result.ok = false;
        result.messages.push_back(std::string(kRestoreCancelled));
        return result;
    }

    std::vector<store::SetPart> put;
    put.reserve(u.files.size());
    for (const ArchiveFile& f : u.files) {
        put.push_back(store::SetPart{f.name, f.content});
    }
    // What is left of a change or save that could not be settled belongs to the old set.
    std::vector<std::string> drop = current;
    for (std::string_view prefix :
         {records::kSavingMarkerPrefix, users::Installation::kUserChangePrefix}) {
        for (std::string& name : namesStartingWith(folder, prefix)) {
            drop.push_back(std::move(name));
        }
    }
    if (auto e = store::replaceSet(folder, kRestoreMarker, put, drop)) {
        if (!store::exists(*folder.fileByName(kRestoreMarker))) {
            return fail(std::string(kRestoreFailed) + e.message() + ".");
        }
        // The new set is decided; one more attempt, else the next reading completes it.
        if (auto again = finishInterruptedRestore(folder)) {
            return fail(std::string(kRestoreUnfinished) + again.message() +
                        ". It is completed the next time the user list is read.");
        }
    }
    step();
    result.messages.push_back(std::string(kRestored) + inQuotes(archive) + ".");
    if (!result.previous.empty()) {
        result.messages.back() +=
            " " + std::string(kPreviousSaved) + inQuotes(result.previous) + ".";
    }
    return result;
}

std::error_code finishInterruptedRestore(const store::Folder& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder.root(), ec)) {
        return {}; // no folder, nothing begun
    }
    // Side files without a marker may belong to a restore that another program is making.
    const store::FolderLock lock = store::FolderLock::acquire(folder.root(), ec);
    if (ec) {
        return ec;
    }
    return store::finishSet(folder, kRestoreMarker);
}

} // namespace quorvel::backup

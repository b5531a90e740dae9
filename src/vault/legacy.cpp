/*
 * Settles, before the journal recovery runs, the files that earlier releases' replaces left when
 * killed. settle handles a restore marker first, then every paired-replace marker, then removes
 * side files that have no marker, and last an encrypted user-change intent. Each step either
 * renames a side file over its target when it is still there or removes a file, and each marker is
 * removed only after its steps, so a run cut short can be repeated with the same result. Whether a
 * user change took effect is judged by comparing the intent with the current user list.
 */
#include "vault/legacy.hpp"

#include "text/text.hpp"
#include "vault/names.hpp"
#include "vault/user_list.hpp"

#include <cerrno>
#include <vector>

namespace quorvel::vault::legacy {

namespace {

namespace fs = std::filesystem;

std::error_code badName() {
    return std::make_error_code(std::errc::invalid_argument);
}

// Pair side files start with the store's temporary prefix, so unfinished() and removeAll both find
// them by this prefix.
std::string pairSidePrefix() {
    return std::string(store::kTempPrefix) + std::string(kPairSideInfix);
}

// Renames from over to when from is still there (a finished step leaves nothing to do).
std::error_code settleFile(const fs::path& from, const fs::path& to) {
    // A missing source means the rename already happened, so running this twice is harmless.
    return store::exists(from) ? store::renameDurable(from, to) : std::error_code{};
}

std::error_code removeAll(const store::Folder& folder, std::string_view prefix) {
    for (const std::string& name : namesStartingWith(folder, prefix)) {
        if (auto ec = store::removeFile(folder.root() / name)) {
            return ec;
        }
    }
    return {};
}

// A paired replace: the marker lists its two targets.
std::error_code settlePair(const store::Folder& folder, const std::string& marker) {
    // Each line of the marker names one target; its side file is renamed over it, and the marker
    // is removed last so a kill in between leaves it to settle again.
    const auto path = folder.fileByName(marker);
    if (!path) {
        return badName();
    }
    for (const std::string& name : store::readLines(*path, nullptr, true)) {
        const auto target = folder.fileByName(name);
        const auto side = folder.fileByName(pairSideName(name));
        if (!target || !side || !isDataFileName(name)) {
            continue; // not a name the previous release wrote; nothing of ours to settle
        }
        if (auto ec = settleFile(*side, *target)) {
            return ec;
        }
    }
    return store::removeFile(*path);
}

// Each marker line is "put NAME", which renames the set side file over NAME, or "drop NAME", which
// removes NAME and may also name a marker. Set side files left without a marker are removed at the
// end.
std::error_code settleRestore(const store::Folder& folder) {
    const auto marker = folder.fileByName(kRestoreMarker);
    bool existed = false;
    const auto lines = store::readLines(*marker, &existed, true);
    if (existed) {
        for (const std::string& line : lines) {
            const bool put = line.starts_with("put ");
            if (!put && !line.starts_with("drop ")) {
                continue;
            }
            // Skips the four characters of "put " or the five of "drop ".
            const std::string name = line.substr(put ? 4 : 5);
            const auto target = folder.fileByName(name);
            if (!target || !(isDataFileName(name) || (!put && isMarkerName(name)))) {
                continue;
            }
            std::error_code ec = put ? settleFile(*folder.fileByName(setSideName(name)), *target)
                                     : store::removeFile(*target);
            if (ec) {
                return ec;
            }
        }
        if (auto ec = store::removeFile(*marker)) {
            return ec;
        }
    }
    return removeAll(folder, kSetSidePrefix);
}

std::error_code removeUserFiles(const store::Folder& folder, std::string_view name) {
    for (const std::string& file : {recordFileName(name), indexFileName(name)}) {
        const auto path = folder.fileByName(file);
        if (!path) {
            return badName();
        }
        if (auto ec = store::removeFile(*path)) {
            return ec;
        }
    }
    return {};
}

// Without an intent, temporary record and index files are remnants and are removed. With one, its
// three decrypted lines give kind, name and argument; the current user list decides whether the
// change took effect, and the temporaries are either moved into place or removed.
std::error_code settleUserChange(const store::Folder& folder) {
    const auto intentPath = folder.fileByName(kUserChangeIntent);
    const auto recordTemp = folder.fileByName(kUserChangeRecord);
    const auto indexTemp = folder.fileByName(kUserChangeIndex);
    std::error_code ec;
    const auto content = store::readFile(*intentPath, ec);
    if (!content) {
        if (ec.value() != ENOENT) {
            return ec;
        }
        // No change under way: new files of one are remnants of one that never began.
        if (auto e = store::removeFile(*recordTemp)) {
            return e;
        }
        return store::removeFile(*indexTemp);
    }
    const auto code = readInstallationCode(folder, ec);
    const auto list = readUserList(folder);
    // Without the installation code and the user list the intent cannot be decrypted or judged, so
    // nothing is touched.
    if (!code || !list) {
        return make_error_code(std::errc::illegal_byte_sequence);
    }
    const store::Key key = store::Key::forUserList(*code);
    std::vector<std::string> intent;
    for (const auto& line : text::splitLines(*content, true)) {
        bool ok = false;
        intent.push_back(store::decryptLine(key, line, &ok));
        if (!ok) {
            // Not ours to judge: leave every file as it is rather than guess which state won.
            return std::make_error_code(std::errc::illegal_byte_sequence);
        }
    }
    if (intent.size() != 3) {
        return std::make_error_code(std::errc::illegal_byte_sequence);
    }
    const std::string& kind = intent[0];
    const std::string& name = intent[1];
    const std::string& argument = intent[2];
    const auto exact = [&](std::string_view n) -> const UserRecord* {
        for (const auto& user : *list) {
            if (user.name == n) {
                return &user;
            }
        }
        return nullptr;
    };
    bool committed = false;
    // A password change took effect when the user's verifier already equals the new one, a rename
    // when the new name is listed, and a removal when the name is gone.
    if (kind == "password") {
        const UserRecord* user = exact(name);
        committed = user != nullptr && user->verifier == argument;
    } else if (kind == "rename") {
        committed = exact(argument) != nullptr;
    } else if (kind == "remove") {
        committed = exact(name) == nullptr;
    } else {
        return std::make_error_code(std::errc::illegal_byte_sequence);
    }
    if (!committed) {
        if (auto e = store::removeFile(*recordTemp)) {
            return e;
        }
        if (auto e = store::removeFile(*indexTemp)) {
            return e;
        }
        return store::removeFile(*intentPath);
    }
    if (kind == "password") {
        const auto record = folder.fileByName(recordFileName(name));
        if (!record) {
            return badName();
        }
        if (auto e = settleFile(*recordTemp, *record)) {
            return e;
        }
    } else if (kind == "rename") {
        const auto newRecord = folder.fileByName(recordFileName(argument));
        const auto newIndex = folder.fileByName(indexFileName(argument));
        if (!newRecord || !newIndex) {
            return badName();
        }
        if (auto e = settleFile(*recordTemp, *newRecord)) {
            return e;
        }
        if (auto e = settleFile(*indexTemp, *newIndex)) {
            return e;
        }
        if (auto e = removeUserFiles(folder, name)) {
            return e;
        }
    } else {
        if (auto e = removeUserFiles(folder, name)) {
            return e;
        }
        // Once the last user is removed, the installation code file goes too.
        if (list->empty()) {
            if (auto e = store::removeFile(*folder.fileByName(kCodeFile))) {
                return e;
            }
        }
    }
    return store::removeFile(*intentPath);
}

} // namespace

std::string pairSideName(std::string_view target) {
    return digestName(pairSidePrefix(), target);
}

std::string setSideName(std::string_view target) {
    return digestName(kSetSidePrefix, target);
}

// Also used by the journal recovery's check for unfinished files; the intent name is matched as a
// prefix.
bool isMarkerName(std::string_view name) {
    return name.starts_with(kSavingMarkerPrefix) || name == kUpgradeMarker ||
           name.starts_with(kUserChangeIntent) || name == kRestoreMarker ||
           name.starts_with(kSetSidePrefix);
}

std::error_code settle(const store::Folder& folder) {
    if (auto ec = settleRestore(folder)) {
        return ec;
    }
    // The upgrade marker is settled like a paired-replace marker.
    std::vector<std::string> markers = namesStartingWith(folder, kSavingMarkerPrefix);
    if (store::exists(folder.root() / std::string(kUpgradeMarker))) {
        markers.emplace_back(kUpgradeMarker);
    }
    for (const std::string& marker : markers) {
        if (auto ec = settlePair(folder, marker)) {
            return ec;
        }
    }
    // Side files of a paired replace without its marker never began.
    if (auto ec = removeAll(folder, pairSidePrefix())) {
        return ec;
    }
    return settleUserChange(folder);
}

} // namespace quorvel::vault::legacy

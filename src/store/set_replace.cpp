#include "store/set_replace.hpp"

#include "store/secret.hpp"
#include "text/text.hpp"

#include <sodium.h>

#include <set>

namespace quorvel::store {

namespace {

constexpr std::string_view kPut = "put ";
constexpr std::string_view kDrop = "drop ";

std::string sidePrefix() {
    return std::string(kSetSidePrefix);
}

std::error_code badName() {
    return std::make_error_code(std::errc::invalid_argument);
}

// Removes every side file of a set replace that never began.
std::error_code removeStaleSides(const Folder& folder) {
    const std::string prefix = sidePrefix();
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(folder.root(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(prefix)) {
            stale.push_back(it->path());
        }
    }
    if (ec) {
        return ec.value() == ENOENT ? std::error_code{} : ec;
    }
    for (const fs::path& p : stale) {
        if (auto e = removeFile(p)) {
            return e;
        }
    }
    return {};
}

} // namespace

std::string setSideName(std::string_view target) {
    // A digest keeps the name short whatever the target's length (see pairSideName).
    ensureSodium();
    unsigned char digest[12];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(target.data()),
                       target.size(), nullptr, 0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return sidePrefix() + hex;
}

std::error_code replaceSet(const Folder& folder, std::string_view markerName,
                           const std::vector<SetPart>& put, const std::vector<std::string>& drop) {
    const auto marker = folder.fileByName(markerName);
    if (!marker) {
        return badName();
    }
    std::set<std::string, std::less<>> putNames;
    std::vector<std::string> lines;
    for (const SetPart& part : put) {
        if (!folder.fileByName(part.name) || part.name.find_first_of("\r\n") != std::string::npos ||
            !putNames.insert(part.name).second) {
            return badName();
        }
        lines.push_back(std::string(kPut) + part.name);
    }
    for (const std::string& name : drop) {
        if (!folder.fileByName(name) || name.find_first_of("\r\n") != std::string::npos) {
            return badName();
        }
        if (!putNames.contains(name)) {
            lines.push_back(std::string(kDrop) + name);
        }
    }
    // A marker left by an earlier run must be settled first, or its renames would mix with ours.
    if (auto ec = finishSet(folder, markerName)) {
        return ec;
    }
    const auto discard = [&] {
        for (const SetPart& part : put) {
            removeFile(*folder.fileByName(setSideName(part.name)));
        }
    };
    for (const SetPart& part : put) {
        if (auto ec = replaceAtomically(*folder.fileByName(setSideName(part.name)), part.content)) {
            discard();
            return ec;
        }
    }
    if (auto ec = replaceAtomically(*marker, text::joinLines(lines))) {
        if (store::exists(*marker)) {
            // The marker is in place (only flushing its folder failed): the new set is decided.
            return finishSet(folder, markerName);
        }
        discard();
        return ec;
    }
    // From here on the new set is decided; a failure leaves the marker for finishSet.
    return finishSet(folder, markerName);
}

std::error_code finishSet(const Folder& folder, std::string_view markerName) {
    const auto marker = folder.fileByName(markerName);
    if (!marker) {
        return badName();
    }
    bool existed = false;
    const std::vector<std::string> lines = readLines(*marker, &existed, true);
    if (!existed) {
        return removeStaleSides(folder);
    }
    // Every rename first, then the removals: a kill between them leaves the new files in place.
    for (const std::string& line : lines) {
        if (!line.starts_with(kPut)) {
            continue;
        }
        const std::string_view name = std::string_view(line).substr(kPut.size());
        const auto target = folder.fileByName(name);
        const auto side = folder.fileByName(setSideName(name));
        if (!target || !side || !store::exists(*side)) {
            continue; // already in place, or not a name replaceSet writes
        }
        if (auto ec = renameDurable(*side, *target)) {
            return ec;
        }
    }
    for (const std::string& line : lines) {
        if (!line.starts_with(kDrop)) {
            continue;
        }
        if (const auto target = folder.fileByName(std::string_view(line).substr(kDrop.size()))) {
            if (auto ec = removeFile(*target)) {
                return ec;
            }
        }
    }
    return removeFile(*marker);
}

} // namespace quorvel::store

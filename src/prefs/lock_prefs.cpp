/*
 * Reads and writes the two-line sign-out file. parseLockPrefs and formatLockPrefs convert between
 * text and LockPrefs, and readLockPrefs and saveLockPrefs add the file access on top of them.
 */
#include "prefs/lock_prefs.hpp"

#include "store/files.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace quorvel::prefs {

LockPrefs parseLockPrefs(std::string_view content) {
    const std::vector<std::string> lines = text::splitLines(content);
    LockPrefs p;
    if (!lines.empty()) {
        std::string_view first = lines[0];
        while (!first.empty() && (first.front() == ' ' || first.front() == '\t')) {
            first.remove_prefix(1);
        }
        long value = 0;
        // Only plain digits count, so "-5" or "x" gives 0. The cap at each step keeps long from
        // overflowing: "75" becomes 7, then min(75, 60) = 60.
        for (size_t i = 0; i < first.size() && first[i] >= '0' && first[i] <= '9'; ++i) {
            value = std::min<long>(value * 10 + (first[i] - '0'), kMaxIdleMinutes);
        }
        p.idleMinutes = static_cast<int>(value);
    }
    p.onScreenLock = lines.size() > 1 && text::equalsIgnoreCase(lines[1], "yes");
    return p;
}

std::string formatLockPrefs(const LockPrefs& prefs) {
    return std::to_string(std::clamp(prefs.idleMinutes, 0, kMaxIdleMinutes)) + "\n" +
           (prefs.onScreenLock ? "yes" : "no") + "\n";
}

std::optional<LockPrefs> readLockPrefs(const std::filesystem::path& file, std::error_code& ec) {
    ec.clear();
    auto content = store::readFile(file, ec);
    if (!content) {
        // Unlike readPrefs, a missing file yields the defaults with ec cleared rather than
        // nullopt.
        if (ec.value() == ENOENT) {
            ec.clear();
            return LockPrefs{};
        }
        return std::nullopt;
    }
    return parseLockPrefs(*content);
}

std::error_code saveLockPrefs(const std::filesystem::path& file, const LockPrefs& prefs) {
    return store::replaceAtomically(file, formatLockPrefs(prefs));
}

} // namespace quorvel::prefs

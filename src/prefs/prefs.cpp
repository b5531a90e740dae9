/*
 * Converts the three-line "Prefs" file (auto-logout minutes, backup location, update check) to and
 * from Prefs, and reads it from disk or replaces it atomically. Parsing is lenient: short, long or
 * malformed content still yields a Prefs, with the minutes held to 0..kMaxMinutes.
 */
#include "prefs/prefs.hpp"

#include "store/files.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace quorvel::prefs {

namespace {

// The leading decimal number of a line: blanks, then an optional sign, then digits; 0 when
// there are no digits. Held to the slider's range.
int leadingNumber(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) {
        negative = line[i] == '-';
        ++i;
    }
    long value = 0;
    bool any = false;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        any = true;
        // Capping while accumulating keeps a long run of digits from overflowing long; the final
        // min brings the value into range.
        value = std::min<long>(value * 10 + (line[i] - '0'), kMaxMinutes * 10L);
    }
    if (!any || negative) {
        return 0;
    }
    return static_cast<int>(std::min<long>(value, kMaxMinutes));
}

} // namespace

Prefs defaultPrefs(std::string_view desktop) {
    return Prefs{0, std::string(desktop), true};
}

Prefs parsePrefs(std::string_view content) {
    const std::vector<std::string> lines = text::splitLines(content);
    std::string group[3];
    // Each group of three lines overwrites the one before, so the last group decides, padded with
    // empty strings. Four lines "5", "/a", "yes", "7" give 7 minutes, an empty location and no
    // update check.
    for (size_t i = 0; i < lines.size(); i += 3) {
        for (size_t j = 0; j < 3; ++j) {
            group[j] = i + j < lines.size() ? lines[i + j] : std::string();
        }
    }
    return Prefs{leadingNumber(group[0]), group[1], text::equalsIgnoreCase(group[2], "yes")};
}

std::string formatPrefs(const Prefs& prefs) {
    return std::to_string(std::clamp(prefs.minutes, 0, kMaxMinutes)) + "\n" + prefs.backupLocation +
           "\n" + (prefs.checkForUpdate ? "yes" : "no") + "\n";
}

std::optional<Prefs> readPrefs(const std::filesystem::path& file, std::error_code& ec) {
    auto content = store::readFile(file, ec);
    if (!content) {
        // A missing file returns nullopt with ec cleared, and an unreadable one returns nullopt
        // with ec set, so callers can tell the two apart.
        if (ec.value() == ENOENT) {
            ec.clear();
        }
        return std::nullopt;
    }
    return parsePrefs(*content);
}

std::error_code savePrefs(const std::filesystem::path& file, const Prefs& prefs) {
    return store::replaceAtomically(file, formatPrefs(prefs));
}

std::string timeDisplay(int minutes) {
    return minutes == 0 ? std::string(kOff) : std::to_string(minutes) + " min";
}

} // namespace quorvel::prefs

#pragma once
// The preferences of the operating-system account, shared by every user of the program: the
// auto-logout time, the backup location and the update flag, kept in the text file "Prefs" in
// the account's data folder. Three lines, in this order:
//   1  the auto-logout time in minutes, "0" to "100" (0: off)
//   2  the backup location, a path, verbatim
//   3  "yes" to check for an update at start-up, "no" otherwise
// A reader takes the file three lines per pass, the last group winning, a line missing at the
// end reading as empty; it accepts CR, LF and CR LF line ends.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quorvel::prefs {

inline constexpr std::string_view kPrefsFile = "Prefs";
inline constexpr int kMaxMinutes = 100;
inline constexpr std::string_view kOff = "Off";

inline constexpr std::string_view kPrefsMissing = "Can't find Quorvel's Preference file!";
inline constexpr std::string_view kPrefsNotSaved = "Can't save Quorvel's Preference file!";

struct Prefs {
    int minutes = 0;
    std::string backupLocation;
    bool checkForUpdate = false;
    bool operator==(const Prefs&) const = default;
};

// What applies without a file: auto-logout off, the desktop as backup location, the update
// check on (but no check is made at that start).
Prefs defaultPrefs(std::string_view desktop);

// The values of a file's content (see above). The minutes are the leading decimal number of
// the first line (0 when there is none), held to 0..100.
Prefs parsePrefs(std::string_view content);

// The file's content for these values: minutes, location, "yes"/"no", each ended by "\n".
std::string formatPrefs(const Prefs& prefs);

// Reads the file. nullopt when it does not exist (ec clear) or cannot be read (ec set).
std::optional<Prefs> readPrefs(const std::filesystem::path& file, std::error_code& ec);

// Replaces the file atomically (owner-only).
std::error_code savePrefs(const std::filesystem::path& file, const Prefs& prefs);

// The display of an auto-logout time: "Off" for 0, otherwise the minutes and " min".
std::string timeDisplay(int minutes);

} // namespace quorvel::prefs

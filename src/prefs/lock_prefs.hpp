#pragma once
// The two sign-out settings beside the auto-logout, kept in their own file "LockPrefs" beside
// "Prefs" (whose three lines stay as they are). Two lines:
//   1  sign out after this many minutes without key or pointer activity, "0" (off) to "60"
//   2  "yes" to sign out when the screen locks or the computer sleeps, "no" otherwise
// A missing file means both off. A reader accepts CR, LF and CR LF line ends; a first line that
// holds no number gives 0, a number above 60 gives 60.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quorvel::prefs {

inline constexpr std::string_view kLockPrefsFile = "LockPrefs";
inline constexpr int kMaxIdleMinutes = 60;

struct LockPrefs {
    int idleMinutes = 0;
    bool onScreenLock = false;
    bool operator==(const LockPrefs&) const = default;
};

LockPrefs parseLockPrefs(std::string_view content);
std::string formatLockPrefs(const LockPrefs& prefs);

// Reads the file: the defaults when it does not exist; nullopt with ec set when it cannot be
// read.
std::optional<LockPrefs> readLockPrefs(const std::filesystem::path& file, std::error_code& ec);

// Replaces the file atomically, owner-only.
std::error_code saveLockPrefs(const std::filesystem::path& file, const LockPrefs& prefs);

} // namespace quorvel::prefs

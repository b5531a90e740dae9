// "LockPrefs" as someone could hand it over: reading never crashes, the minutes stay in 0..60,
// and what is written back reads back the same.

#include "loader_support.hpp"
#include "prefs/lock_prefs.hpp"

#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const prefs::LockPrefs read = prefs::parseLockPrefs(content);
    fuzz::require(read.idleMinutes >= 0 && read.idleMinutes <= prefs::kMaxIdleMinutes,
                  "minutes out of range");
    fuzz::require(prefs::parseLockPrefs(prefs::formatLockPrefs(read)) == read,
                  "the values do not survive being written");
    return 0;
}

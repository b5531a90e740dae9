// "Prefs" as someone could hand it over: reading never crashes, the minutes stay in 0..100, and
// what is written back reads back the same.

#include "loader_support.hpp"
#include "prefs/prefs.hpp"

#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const prefs::Prefs read = prefs::parsePrefs(content);
    fuzz::require(read.minutes >= 0 && read.minutes <= 100, "minutes out of range");
    // A location with a line break cannot be stored as one line; the window refuses it.
    if (read.backupLocation.find_first_of("\r\n") == std::string::npos) {
        fuzz::require(prefs::parsePrefs(prefs::formatPrefs(read)) == read,
                      "the values do not survive being written");
    }
    return 0;
}

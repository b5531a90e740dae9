#pragma once
// An entry of a user's records, as the program works with it.

#include "records/categories.hpp"

#include <array>
#include <string>

namespace quorvel::records {

struct Entry {
    std::string title;
    std::string category;
    // Value 1 to value 4: shown under labels 1 to 4 (for "WebSites": the user name, the
    // password, the web address and the notes).
    std::array<std::string, 4> values;
    Labels labels;
    // Some of its stored lines did not decipher (a damaged or tampered file): the values that
    // did not are empty; a damaged first or title line shows the title kDamagedTitle (the
    // second such entry "(damaged entry 2)", and so on).
    bool damaged = false;

    bool operator==(const Entry&) const = default;
};

inline constexpr std::string_view kDamagedTitle = "(damaged entry)";

// Overwrites the entry's texts before they are released.
void wipe(Entry& entry);

} // namespace quorvel::records

#pragma once
// Helpers of the entry commands of quorvel-cli (ls, show, add, edit, rm): printing entries and
// finding one by title.

#include "records/entry.hpp"

#include <array>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

namespace quorvel::cli {

// Prints the entries of rows: for people, one "TITLE  CATEGORY" line each in two aligned
// columns; as JSON, [{"title": T, "category": C}, ...].
void printEntryList(std::ostream& out, std::span<const records::Entry> entries,
                    const std::vector<size_t>& rows, bool json);

// The width of a UTF-8 text in characters (code points), for aligning columns.
size_t displayWidth(std::string_view text);

} // namespace quorvel::cli

namespace quorvel::records {
class RecordBook;
}

namespace quorvel::cli {

class Context;

// The entry shown for a title (the last of that title, letter case ignored, as the window
// selects it); nullopt after printing "no entry titled ...".
std::optional<size_t> findEntry(Context& ctx, const records::RecordBook& book,
                                std::string_view title);

// The options that give values 1, 3 and 4 (value 2, the password, is never an argument).
inline constexpr std::array<std::string_view, 4> kValueOptions{"--value1", "", "--value3",
                                                               "--value4"};

// Reads value 2 of an entry being added or edited: generated with --generate (its options are
// those of "generate"), else asked for as a secret under the label. nullopt after a printed
// failure.
std::optional<std::string> readPasswordValue(Context& ctx, std::string_view label);

} // namespace quorvel::cli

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

// The width of a UTF-8 text in terminal columns, for aligning columns: East Asian wide and
// full-width characters take two, combining marks and other zero-width characters none.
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

// The value of an entry that --attribute NAME names: a label of the entry ("Account No" or
// "Account No:", letter case ignored), else "username", "password", "url" or "notes" for values
// 1 to 4. nullopt after printing that the entry has no such value.
std::optional<size_t> findAttribute(Context& ctx, const records::Entry& entry,
                                    std::string_view name);

// The options that give values 1, 3 and 4 (value 2, the password, is never an argument).
inline constexpr std::array<std::string_view, 4> kValueOptions{"--value1", "", "--value3",
                                                               "--value4"};

// Reads value 2 of an entry being added or edited: generated with --generate (its options are
// those of "generate"), else asked for as a secret under the label. nullopt after a printed
// failure.
std::optional<std::string> readPasswordValue(Context& ctx, std::string_view label);

} // namespace quorvel::cli

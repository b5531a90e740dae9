#pragma once
// Helpers of the entry commands of quorvel-cli (ls, show, add, edit, rm): printing entries and
// finding one by title.

#include "records/entry.hpp"

#include <ostream>
#include <span>
#include <vector>

namespace quorvel::cli {

// Prints the entries of rows: for people, one "TITLE  CATEGORY" line each in two aligned
// columns; as JSON, [{"title": T, "category": C}, ...].
void printEntryList(std::ostream& out, std::span<const records::Entry> entries,
                    const std::vector<size_t>& rows, bool json);

// The width of a UTF-8 text in characters (code points), for aligning columns.
size_t displayWidth(std::string_view text);

} // namespace quorvel::cli

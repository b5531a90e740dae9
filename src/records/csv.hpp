#pragma once
// Moving entries in and out as CSV. The export writes the column layout KeePassXC writes and
// reads: "Group","Title","Username","Password","URL","Notes". Value 1 to value 4 of an entry go to
// "Username", "Password", "URL" and "Notes" whatever its labels, and its category to "Group".
// The import also reads the layouts of Bitwarden, Chrome/Chromium and Firefox, recognised by
// their header row.
// Fields follow RFC 4180: every field is quoted on output, quotes inside are doubled, and commas,
// quotes and line breaks inside a value come back exactly.

#include "records/categories.hpp"
#include "records/entry.hpp"
#include "records/import.hpp"
#include "store/outcome.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::vault {
class User;
}

namespace quorvel::records {

class RecordBook;

inline constexpr std::array<std::string_view, 6> kCsvColumns{"Group",    "Title", "Username",
                                                             "Password", "URL",   "Notes"};

// Messages of the import and export.
namespace csv_text {
inline constexpr std::string_view kPlainTextWarning =
    "The exported file holds your entries, passwords included, as plain text. Keep it safe and "
    "delete it when you no longer need it.";
inline constexpr std::string_view kUnknownLayout =
    "The file's header row matches none of the CSV layouts that can be imported:\n"
    "KeePassXC: Group, Title, Username, Password, URL, Notes, TOTP\n"
    "Bitwarden: folder, name, notes, fields, login_uri, login_username, login_password, "
    "login_totp\n"
    "Chrome/Chromium: name, url, username, password, note\n"
    "Firefox: url, username, password, httpRealm, formActionOrigin, guid, ...";
inline constexpr std::string_view kNotUtf8 = "The file is not UTF-8 text.";
} // namespace csv_text

// --- RFC 4180 ------------------------------------------------------------------------------

// One record per row, every field quoted, rows ended by CRLF.
std::string writeCsv(const std::vector<std::vector<std::string>>& rows);

struct CsvTable {
    std::vector<std::vector<std::string>> rows;
    // The line (counted from 1) on which each row starts, for messages.
    std::vector<size_t> lines;
};

// Reads CSV text: fields separated by commas, quoted fields may hold commas, doubled quotes and
// line breaks; rows end in CRLF, LF or CR; a UTF-8 byte-order mark is skipped; empty lines are
// no rows. nullopt with a message in error for a quote that is never closed or text after a
// closing quote.
std::optional<CsvTable> readCsv(std::string_view text, std::string* error = nullptr);

// --- entries ---------------------------------------------------------------------------------

// The CSV text of the entries (in the order given), with the header row first.
std::string exportCsv(std::span<const Entry> entries, const std::vector<size_t>& rows);

using CsvImport = ImportReport;

// The rows of a CSV file in one of the layouts above (columns found by their header names,
// letter case ignored). KeePassXC's group path loses its first component (the root group's
// name); a group of one component stays only when it names a category. report gets the layout
// as its source and the columns left out (those holding any value) as dropped lines. nullopt
// with the reason in error for a file that is not UTF-8 or not CSV, or of an unknown layout.
std::optional<std::vector<ImportRow>> csvRows(std::string_view csv, const Categories& categories,
                                              ImportReport& report, std::string& error);

// Reads a CSV file with csvRows and stores its rows with importRows.
ImportReport importCsv(const vault::User* user, RecordBook& book, Categories& categories,
                       std::string_view csv, const ImportOptions& options);

// The labels a new entry of that category is given when nobody chooses them: the category's
// labels, where one is blank the first row of that label menu.
Labels labelsForNewEntry(const Categories& categories, std::string_view category);

// The category of that name as the menu spells it (built-in or custom, letter case ignored), or
// nullopt.
std::optional<std::string> knownCategory(const Categories& categories, std::string_view name);

} // namespace quorvel::records

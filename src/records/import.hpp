#pragma once
// Importing entries from another password manager. Each source (a CSV layout, a KeePass
// database) is read into ImportRows; one operation, importRows, then maps them onto categories,
// applies the title rules and the options, and stores them.
//
// Mapping of a row:
// - Group: the last component of its group path names the category when it equals a built-in or
//   custom category, letter case ignored and a final "s" aside ("Credit Card" gives "Credit
//   Cards"); otherwise "WebSites", or with createCategories a custom category named after that
//   last component, with the labels of "WebSites".
// - Values 1 to 4 are the user name, the password, the URL and the notes, whatever the category
//   (so a card's type, number and expiry date come from the user name, password and URL fields,
//   as this program's own CSV export writes them). Further lines of a row (a one-time code as an
//   otpauth:// address, custom attributes as "name: value") are appended to the notes.
// - Title: an empty title is refused. A title of an entry that was there before is refused, or
//   with skipExisting skipped; a title taken by an earlier row of the same import gets the
//   first free numbered variant ("GitHub (2)"), and the report says so.

#include "format/kdbx.hpp"
#include "records/categories.hpp"
#include "store/outcome.hpp"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace quorvel::vault {
class User;
}

namespace quorvel::records {

class RecordBook;

struct ImportRow {
    // How the report names the row ("Row 3 (line 3)", "Entry \"Banking/GitHub\"").
    std::string where;
    // The group path below the root group, outermost first; empty for none.
    std::vector<std::string> group;
    std::string title;
    // User name, password, URL, notes.
    std::array<std::string, 4> values;
    // Lines appended to the notes.
    std::vector<std::string> noteLines;
    // What of the row is left out (for the report), e.g. "2 attachments".
    std::vector<std::string> dropped;
};

// Wipes the values of the rows and empties them.
void wipe(std::vector<ImportRow>& rows);

struct ImportOptions {
    bool createCategories = false;
    bool skipExisting = false;
    // Reports what would be imported and writes nothing.
    bool dryRun = false;
    // Entries stored per change of the data folder; other programs get their turn in between.
    size_t batchSize = 1000;
    // Told after each batch how many of the entries to store are stored; false cancels the
    // import there (the batches stored stay).
    std::function<bool(size_t stored, size_t total)> progress;
};

struct ImportReport : Outcome {
    // The source as the report names it ("KeePassXC CSV", "KeePass database (KDBX 4.1)").
    std::string source;
    bool dryRun = false;
    // Entries stored (or, in a dry run, that would be).
    size_t imported = 0;
    // One line per row refused ("Row 3: ..."), skipped (its title is taken, skipExisting),
    // renamed (a numbered title), and per thing left out.
    std::vector<std::string> refused;
    std::vector<std::string> skipped;
    std::vector<std::string> renamed;
    std::vector<std::string> dropped;
    // Custom categories created (or that would be) for groups.
    std::vector<std::string> createdCategories;
    // The import was cancelled after some batches (imported tells how many entries stay).
    bool cancelled = false;
};

// Message texts of the import.
namespace import_text {
inline constexpr std::string_view kSkipped = "skipped, an entry has this title already";
// "The import was cancelled: " + N + " entries were stored."
inline std::string cancelledText(size_t stored) {
    return "The import was cancelled: " + std::to_string(stored) +
           (stored == 1 ? " entry was stored." : " entries were stored.");
}
} // namespace import_text

// Stores the rows as entries of the signed-in user, in batches of options.batchSize entries, each
// batch one change of the data folder (a kill leaves the batches before it); the folder's lock is
// let go between batches, and titles another program stored meanwhile are refused (or skipped)
// as those there before. report carries what the reader found (its source
// and dropped lines); the rows are wiped when it returns. A failure to write stops the import:
// the entries stored before stay and are counted.
ImportReport importRows(const vault::User* user, RecordBook& book, Categories& categories,
                        std::vector<ImportRow>& rows, const ImportOptions& options,
                        ImportReport report = {});

// The rows of a KeePass database, with what each leaves out; lines for the report of what the
// whole database leaves out (the recycle bin) go to dropped.
std::vector<ImportRow> kdbxRows(const format::KdbxDatabase& database,
                                std::vector<std::string>& dropped);

// A one-time code as the notes keep it: an otpauth:// address as it stands, a bare secret as
// "otpauth://totp/TITLE?secret=SECRET".
std::string otpauthLine(std::string_view code, std::string_view title);

// The category a group's last component names (see above), or nullopt.
std::optional<std::string> categoryForGroup(const Categories& categories, std::string_view name);

} // namespace quorvel::records

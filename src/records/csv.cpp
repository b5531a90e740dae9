/*
 * Converts between CSV text and the program's entries. writeCsv and readCsv handle the
 * quoted-field format. exportCsv turns chosen entries into a header row plus one row each and
 * wipes its intermediate table. csvRows validates UTF-8, parses with readCsv, picks one of four
 * foreign layouts by its header names and maps each data row to an ImportRow, filling the report's
 * source and dropped lines. importCsv rejects a missing user, runs csvRows and passes its rows and
 * report on to importRows.
 */
#include "records/csv.hpp"

#include "records/record_book.hpp"

#include "store/folder_lock.hpp"
#include "store/secret.hpp"
#include "text/text.hpp"
#include "vault/user.hpp"
#include <algorithm>

namespace quorvel::records {

// Every field is quoted whatever it holds, so commas, CR and LF inside values need no escaping and
// only quotes are doubled: the value a"b comes out as "a""b". A row with no fields still gets its
// CRLF, which readCsv then skips as an empty line.
std::string writeCsv(const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            out += '"';
            for (char c : row[i]) {
                if (c == '"') {
                    out += '"';
                }
                out += c;
            }
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}

// A single pass with the index i and a line counter; each outer iteration reads one row of fields
// up to a line break or the end, and appends its starting line to lines, so rows and lines always
// have equal length.
std::optional<CsvTable> readCsv(std::string_view text, std::string* error) {
    CsvTable table;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    size_t line = 1;
    size_t i = 0;
    const size_t n = text.size();
    // The message is stored only when a pointer was given; callers may pass nullptr and just get
    // nullopt.
    auto fail = [&](std::string message) -> std::optional<CsvTable> {
        if (error != nullptr) {
            *error = std::move(message);
        }
        return std::nullopt;
    };
    while (i < n) {
        // An empty line is no row.
        if (text[i] == '\n' || text[i] == '\r') {
            // CRLF is one break and steps two characters; a lone CR or LF steps one. Each counts
            // as one line.
            i += (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            ++line;
            continue;
        }
        // Saved before the fields are read, because a quoted field may span lines and advance
        // line.
        const size_t rowLine = line;
        std::vector<std::string> row;
        for (;;) {
            std::string field;
            if (i < n && text[i] == '"') {
                // The unclosed-quote message names the line where the quote opened, not the line
                // where the text ran out.
                const size_t quoteLine = line;
                ++i;
                for (;;) {
                    if (i >= n) {
                        return fail("Line " + std::to_string(quoteLine) +
                                    ": a quoted value is never closed.");
                    }
                    char c = text[i++];
                    if (c == '"') {
                        // Two quotes in a row inside a quoted field stand for one literal quote; a
                        // single quote ends the field.
                        if (i < n && text[i] == '"') {
                            field += '"';
                            ++i;
                            continue;
                        }
                        break;
                    }
                    // Line breaks stay in the value but are counted; a CR followed by LF is
                    // skipped so that CRLF counts once, at its LF.
                    if (c == '\n' || (c == '\r' && !(i < n && text[i] == '\n'))) {
                        ++line;
                    }
                    field += c;
                }
                // Only a comma, a line break or the end may follow a closing quote: "ab"c fails
                // with this message.
                if (i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                    return fail("Line " + std::to_string(line) +
                                ": text follows the closing quote of a value.");
                }
            } else {
                // An unquoted field runs to the next comma or line break; quotes in it are kept
                // literally.
                while (i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                    field += text[i++];
                }
            }
            row.push_back(std::move(field));
            // After a comma the loop always reads one more field, so "a," followed by a line break
            // gives the row ["a", ""].
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        // At the end of the text there is no break left to consume.
        if (i < n) {
            i += (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            ++line;
        }
        table.rows.push_back(std::move(row));
        table.lines.push_back(rowLine);
    }
    return table;
}

// rows holds indexes into entries, in output order; each must be less than entries.size(), as
// entries[k] is read without a check.
std::string exportCsv(std::span<const Entry> entries, const std::vector<size_t>& rows) {
    std::vector<std::vector<std::string>> table;
    table.reserve(rows.size() + 1);
    // The six pushed values follow kCsvColumns: category under Group, title under Title, value 1
    // to value 4 under Username, Password, URL and Notes.
    table.emplace_back(kCsvColumns.begin(), kCsvColumns.end());
    for (size_t k : rows) {
        const Entry& e = entries[k];
        table.push_back({e.category, e.title, e.values[0], e.values[1], e.values[2], e.values[3]});
    }
    // The table's copies of the values are overwritten once the text exists; the returned text
    // still holds them and is the caller's to wipe.
    std::string csv = writeCsv(table);
    for (auto& row : table) {
        for (auto& field : row) {
            store::wipe(field);
        }
    }
    return csv;
}

// A blank label n takes the first row of label menu n when that menu has rows; otherwise it stays
// blank. labelMenus() needs at least as many menus as there are labels.
Labels labelsForNewEntry(const Categories& categories, std::string_view category) {
    Labels labels = categories.labelsFor(category);
    for (size_t n = 0; n < labels.size(); ++n) {
        if (labels[n].empty() && !categories.labelMenus()[n].empty()) {
            labels[n] = categories.labelMenus()[n].front();
        }
    }
    return labels;
}

// Returns the menu's own spelling at the found row rather than the name passed in.
std::optional<std::string> knownCategory(const Categories& categories, std::string_view name) {
    if (auto row = categories.menuRowFor(name)) {
        return categories.catPopupMenu()[static_cast<size_t>(*row)];
    }
    return std::nullopt;
}

namespace {

// Index k of columns is the field k of the list below; an empty name means the layout has no such
// column, since columnOf never matches an empty name. fields names a column whose text becomes one
// extra note line.
struct Layout {
    std::string_view name;
    // The header names a file of this layout has (all of them).
    std::vector<std::string_view> required;
    // Group, title, user name, password, URL, notes, one-time code, further note lines.
    std::array<std::string_view, 7> columns;
    std::string_view fields;
};

// The first layout whose required names are all present wins, so order matters: a Chrome file also
// has url, username and password, and checking Firefox first would read it as Firefox and replace
// its titles by hosts. csvRows also identifies KeePassXC and Firefox by their positions 1 and 3.
const std::array<Layout, 4> kLayouts{{
    {"Bitwarden CSV",
     {"name", "login_password"},
     {"folder", "name", "login_username", "login_password", "login_uri", "notes", "login_totp"},
     "fields"},
    {"KeePassXC CSV",
     {"Title"},
     {"Group", "Title", "Username", "Password", "URL", "Notes", "TOTP"},
     ""},
    {"Chrome CSV",
     {"name", "url", "username", "password"},
     {"", "name", "username", "password", "url", "note", ""},
     ""},
    {"Firefox CSV",
     {"url", "username", "password"},
     {"", "", "username", "password", "url", "", ""},
     ""},
}};

// The host of a web address ("https://user@www.example.org:8080/x" gives "www.example.org"),
// or the text itself when it has none.
std::string hostOf(std::string_view url) {
    std::string_view rest = url;
    if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + 3);
    }
    // The path, query and fragment are cut before the user part is removed, so an @ inside a path
    // is not taken for user info.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) {
        rest.remove_prefix(at + 1);
    }
    if (!rest.empty() && rest.front() == '[') {
        rest = rest.substr(0, rest.find(']') + 1);
    } else {
        rest = rest.substr(0, rest.find(':'));
    }
    return rest.empty() ? std::string(url) : std::string(rest);
}

// Splits on '/' and drops empty parts: "/Root//Banking/" gives {"Root", "Banking"}, an empty text
// gives no parts.
std::vector<std::string> splitGroup(std::string_view group) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= group.size() && !group.empty()) {
        const size_t slash = group.find('/', start);
        const auto part = group.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!part.empty()) {
            parts.emplace_back(part);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

} // namespace

// Steps: UTF-8 check, readCsv, layout choice from the header row, column mapping, report of
// columns left out, then one ImportRow per data row. The first row is always taken as the header.
std::optional<std::vector<ImportRow>> csvRows(std::string_view csv, const Categories& categories,
                                              ImportReport& report, std::string& error) {
    if (!text::isValidUtf8(csv)) {
        error = csv_text::kNotUtf8;
        return std::nullopt;
    }
    // On failure readCsv has already put its own message into error.
    auto table = readCsv(csv, &error);
    // The table holds the passwords in plain text: wipe it however the reading ends.
    struct Wiper {
        std::optional<CsvTable>& table;
        ~Wiper() {
            if (table) {
                for (auto& row : table->rows) {
                    for (auto& field : row) {
                        store::wipe(field);
                    }
                }
            }
        }
    } wiper{table};
    if (!table) {
        return std::nullopt;
    }
    // Each ImportRow gets copies of the cells, so the returned rows survive the table's wipe.
    std::vector<ImportRow> rows;
    if (table->rows.empty()) {
        return rows; // an empty file: nothing to import, as before
    }
    const auto& header = table->rows.front();
    // The first header cell equal to name, letter case ignored; an empty name never matches, so a
    // layout's "" columns stay absent.
    auto columnOf = [&](std::string_view name) -> std::optional<size_t> {
        for (size_t c = 0; c < header.size(); ++c) {
            if (!name.empty() && text::equalsIgnoreCase(header[c], name)) {
                return c;
            }
        }
        return std::nullopt;
    };
    const Layout* layout = nullptr;
    for (const Layout& candidate : kLayouts) {
        if (std::all_of(candidate.required.begin(), candidate.required.end(),
                        [&](std::string_view name) { return columnOf(name).has_value(); })) {
            layout = &candidate;
            break;
        }
    }
    if (layout == nullptr) {
        error = csv_text::kUnknownLayout;
        return std::nullopt;
    }
    report.source = layout->name;
    // These compare addresses in kLayouts, so they depend on KeePassXC and Firefox staying at
    // positions 1 and 3.
    const bool keepass = layout == &kLayouts[1];
    const bool firefox = layout == &kLayouts[3];
    std::array<std::optional<size_t>, 7> column;
    // Marks the header cells that feed a field; the rest may be reported as left out.
    std::vector<bool> used(header.size(), false);
    for (size_t k = 0; k < column.size(); ++k) {
        column[k] = columnOf(layout->columns[k]);
        if (column[k]) {
            used[*column[k]] = true;
        }
    }
    const auto fields = columnOf(layout->fields);
    if (fields) {
        used[*fields] = true;
    }
    std::vector<std::string> left;
    for (size_t c = 0; c < header.size(); ++c) {
        bool holds = false;
        // An unused column counts as left out only when some data row has a non-empty cell in it;
        // rows too short to reach the column count as empty.
        for (size_t r = 1; r < table->rows.size() && !holds && !used[c]; ++r) {
            holds = c < table->rows[r].size() && !table->rows[r][c].empty();
        }
        if (holds) {
            left.push_back("\"" + header[c] + "\"");
        }
    }
    if (!left.empty()) {
        // One column gives the column "httpRealm", two give the columns "a", "b".
        std::string line = left.size() == 1 ? "the column " : "the columns ";
        for (size_t i = 0; i < left.size(); ++i) {
            line += (i == 0 ? "" : ", ") + left[i];
        }
        report.dropped.push_back(std::move(line));
    }
    // KeePassXC writes every group path from the root group ("Root/Banking"): its name goes,
    // unless it names a category. A file with only one-component groups and none of KeePassXC's
    // further columns was written by this program (or by hand): its groups are categories.
    bool rootFirst = false;
    if (keepass) {
        // Any of these headers means KeePassXC itself wrote the file.
        for (std::string_view name : {"TOTP", "Icon", "Last Modified", "Created"}) {
            rootFirst = rootFirst || columnOf(name).has_value();
        }
        // Failing that, one group cell holding a '/' is enough to treat all groups as root paths.
        for (size_t r = 1; r < table->rows.size() && !rootFirst && column[0]; ++r) {
            const auto& cells = table->rows[r];
            rootFirst =
                *column[0] < cells.size() && cells[*column[0]].find('/') != std::string::npos;
        }
    }
    for (size_t r = 1; r < table->rows.size(); ++r) {
        const auto& cells = table->rows[r];
        auto cell = [&](std::optional<size_t> c) -> std::string {
            return c && *c < cells.size() ? cells[*c] : std::string();
        };
        ImportRow row;
        // Rows count from 1 with the header as row 1: the first data row is "Row 2", with the line
        // readCsv recorded for it.
        row.where =
            "Row " + std::to_string(r + 1) + " (line " + std::to_string(table->lines[r]) + ")";
        row.group = splitGroup(cell(column[0]));
        // "Root/Banking" splits to {"Root", "Banking"} and loses "Root"; a group "Root" alone is
        // dropped unless categoryForGroup finds a category for it.
        if (keepass && !row.group.empty() && rootFirst &&
            (row.group.size() > 1 || !categoryForGroup(categories, row.group.front()))) {
            row.group.erase(row.group.begin());
        }
        row.title = cell(column[1]);
        for (size_t v = 0; v < 4; ++v) {
            row.values[v] = cell(column[2 + v]);
        }
        // Firefox has no title column (its title name is ""), so the title is the host of value 3,
        // the web address.
        if (firefox) {
            row.title = hostOf(row.values[2]);
        }
        // A one-time secret becomes a note line built by otpauthLine with the row's title; the
        // local copy is then wiped.
        if (std::string code = cell(column[6]); !code.empty()) {
            row.noteLines.push_back(otpauthLine(code, row.title));
            store::wipe(code);
        }
        if (std::string extra = cell(fields); !extra.empty()) {
            // Bitwarden writes its custom fields as "name: value" lines already.
            row.noteLines.push_back(std::move(extra));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Nothing is parsed without a user; otherwise the report from csvRows is handed on and returned
// updated by importRows.
ImportReport importCsv(const vault::User* user, RecordBook& book, Categories& categories,
                       std::string_view csv, const ImportOptions& options) {
    ImportReport report;
    report.dryRun = options.dryRun;
    if (user == nullptr) {
        // Only the Outcome base part of the report is replaced; dryRun stays as set above.
        static_cast<Outcome&>(report) = Outcome::notSignedIn();
        return report;
    }
    std::string error;
    auto rows = csvRows(csv, categories, report, error);
    if (!rows) {
        report.ok = false;
        report.add(error);
        return report;
    }
    return importRows(user, book, categories, *rows, options, std::move(report));
}

} // namespace quorvel::records

#include "records/csv.hpp"

#include "records/record_book.hpp"
#include "store/folder_lock.hpp"
#include "store/secret.hpp"
#include "text/text.hpp"
#include "vault/user.hpp"

namespace quorvel::records {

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

std::optional<CsvTable> readCsv(std::string_view text, std::string* error) {
    CsvTable table;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    size_t line = 1;
    size_t i = 0;
    const size_t n = text.size();
    auto fail = [&](std::string message) -> std::optional<CsvTable> {
        if (error != nullptr) {
            *error = std::move(message);
        }
        return std::nullopt;
    };
    while (i < n) {
        // An empty line is no row.
        if (text[i] == '\n' || text[i] == '\r') {
            i += (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            ++line;
            continue;
        }
        const size_t rowLine = line;
        std::vector<std::string> row;
        for (;;) {
            std::string field;
            if (i < n && text[i] == '"') {
                const size_t quoteLine = line;
                ++i;
                for (;;) {
                    if (i >= n) {
                        return fail("Line " + std::to_string(quoteLine) +
                                    ": a quoted value is never closed.");
                    }
                    char c = text[i++];
                    if (c == '"') {
                        if (i < n && text[i] == '"') {
                            field += '"';
                            ++i;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n' || (c == '\r' && !(i < n && text[i] == '\n'))) {
                        ++line;
                    }
                    field += c;
                }
                if (i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                    return fail("Line " + std::to_string(line) +
                                ": text follows the closing quote of a value.");
                }
            } else {
                while (i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                    field += text[i++];
                }
            }
            row.push_back(std::move(field));
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (i < n) {
            i += (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            ++line;
        }
        table.rows.push_back(std::move(row));
        table.lines.push_back(rowLine);
    }
    return table;
}

std::string exportCsv(std::span<const Entry> entries, const std::vector<size_t>& rows) {
    std::vector<std::vector<std::string>> table;
    table.reserve(rows.size() + 1);
    table.emplace_back(kCsvColumns.begin(), kCsvColumns.end());
    for (size_t k : rows) {
        const Entry& e = entries[k];
        table.push_back({e.category, e.title, e.values[0], e.values[1], e.values[2], e.values[3]});
    }
    std::string csv = writeCsv(table);
    for (auto& row : table) {
        for (auto& field : row) {
            store::wipe(field);
        }
    }
    return csv;
}

Labels labelsForNewEntry(const Categories& categories, std::string_view category) {
    Labels labels = categories.labelsFor(category);
    for (size_t n = 0; n < labels.size(); ++n) {
        if (labels[n].empty() && !categories.labelMenus()[n].empty()) {
            labels[n] = categories.labelMenus()[n].front();
        }
    }
    return labels;
}

std::optional<std::string> knownCategory(const Categories& categories, std::string_view name) {
    if (auto row = categories.menuRowFor(name)) {
        return categories.catPopupMenu()[static_cast<size_t>(*row)];
    }
    return std::nullopt;
}

CsvImport importCsv(const vault::User* user, RecordBook& book, Categories& categories,
                    std::string_view csv, bool createCategories) {
    CsvImport result;
    if (user == nullptr) {
        static_cast<Outcome&>(result) = Outcome::notSignedIn();
        return result;
    }
    if (!text::isValidUtf8(csv)) {
        result.ok = false;
        result.add(csv_text::kNotUtf8);
        return result;
    }
    std::string problem;
    auto table = readCsv(csv, &problem);
    // The table holds the passwords in plain text: wipe it however the import ends.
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
        result.ok = false;
        result.add(problem);
        return result;
    }
    if (table->rows.empty()) {
        return result;
    }
    // Columns by their header names.
    std::array<std::optional<size_t>, kCsvColumns.size()> column;
    const auto& header = table->rows.front();
    for (size_t c = 0; c < header.size(); ++c) {
        for (size_t k = 0; k < kCsvColumns.size(); ++k) {
            if (!column[k] && text::equalsIgnoreCase(header[c], kCsvColumns[k])) {
                column[k] = c;
            }
        }
    }
    if (!column[1]) {
        result.ok = false;
        result.add(csv_text::kNoTitleColumn);
        return result;
    }
    std::error_code ec;
    const store::FolderLock lock = store::FolderLock::acquire(user->folder().root(), ec);
    if (!lock.held()) {
        result.ok = false;
        result.add(record_text::kSaveProblem);
        return result;
    }
    // Entries another front end stored meanwhile count for the title check.
    Outcome reloaded = book.reloadIfChanged(user);
    if (!reloaded.ok) {
        result.append(std::move(reloaded));
        return result;
    }
    auto field = [&](const std::vector<std::string>& row, size_t k) -> std::string {
        return column[k] && *column[k] < row.size() ? row[*column[k]] : std::string();
    };
    for (size_t r = 1; r < table->rows.size(); ++r) {
        const auto& row = table->rows[r];
        const std::string rowName =
            "Row " + std::to_string(r + 1) + " (line " + std::to_string(table->lines[r]) + ")";
        Entry entry;
        entry.title = field(row, 1);
        if (book.titleTaken(entry.title)) {
            result.refused.push_back(rowName + ", title \"" + entry.title +
                                     "\": " + std::string(record_text::kTitleRefused));
            continue;
        }
        const std::string group = field(row, 0);
        if (auto known = knownCategory(categories, group)) {
            entry.category = *known;
        } else if (createCategories && !group.empty()) {
            const auto& web = kBuiltInCategories[0].labels;
            Outcome added = categories.addCategory(user->folder(), group,
                                                   {std::string(web[0]), std::string(web[1]),
                                                    std::string(web[2]), std::string(web[3])});
            if (!added.ok) {
                std::string why = added.messages.empty() ? "" : ": " + added.messages.front();
                result.refused.push_back(rowName + ", group \"" + group +
                                         "\": the category could not be created" + why);
                continue;
            }
            result.createdCategories.push_back(group);
            entry.category = group;
        } else {
            entry.category = std::string(kBuiltInCategories[0].name);
        }
        entry.labels = labelsForNewEntry(categories, entry.category);
        for (size_t v = 0; v < 4; ++v) {
            entry.values[v] = field(row, 2 + v);
        }
        Outcome saved = book.SavePassword(user, entry);
        wipe(entry);
        if (!saved.ok) {
            // The files could not be written: stop, the rows before are stored.
            result.append(std::move(saved));
            return result;
        }
        ++result.imported;
    }
    if (!result.refused.empty()) {
        result.ok = false;
    }
    return result;
}

} // namespace quorvel::records

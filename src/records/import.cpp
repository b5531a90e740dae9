/*
 * Turns imported rows into stored entries. kdbxRows maps a KeePass-style database to ImportRow
 * values. importRows checks titles and groups against the book and the categories under the
 * folder's write lock, builds a plan and creates new categories. It then hands the plan to
 * storeEntries, which writes it in batches. Titles are compared case-folded: one repeated within
 * the import is renamed with a number, and one matching an existing entry is skipped or refused as
 * the options say.
 */
#include "records/import.hpp"

#include "vault/change.hpp"

#include "records/csv.hpp"
#include "records/record_book.hpp"
#include "store/folder_lock.hpp"
#include "store/secret.hpp"
#include "text/text.hpp"
#include "vault/user.hpp"

#include <map>
#include <set>

namespace quorvel::records {

// Overwrites the title, the four values and every note line of each row before dropping the rows.
void wipe(std::vector<ImportRow>& rows) {
    for (auto& row : rows) {
        store::wipe(row.title);
        for (auto& v : row.values) {
            store::wipe(v);
        }
        for (auto& line : row.noteLines) {
            store::wipe(line);
        }
    }
    rows.clear();
}

// Tries the name itself, then the name with an "s" added, then the name without a final s or S. So
// "Login" matches a category "Logins" and "Cards" matches "Card". An empty name or no match gives
// nullopt.
std::optional<std::string> categoryForGroup(const Categories& categories, std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (auto known = knownCategory(categories, name)) {
        return known;
    }
    if (auto plural = knownCategory(categories, std::string(name) + "s")) {
        return plural;
    }
    if (name.back() == 's' || name.back() == 'S') {
        return knownCategory(categories, name.substr(0, name.size() - 1));
    }
    return std::nullopt;
}

std::string otpauthLine(std::string_view code, std::string_view title) {
    std::string trimmed(code);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\n' ||
                                trimmed.back() == '\r' || trimmed.back() == '\t')) {
        trimmed.pop_back();
    }
    if (trimmed.rfind("otpauth://", 0) == 0) {
        return trimmed;
    }
    std::string line = "otpauth://totp/";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : title) {
        if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            line += static_cast<char>(c);
        } else {
            line += '%';
            line += kHex[c >> 4];
            line += kHex[c & 15];
        }
    }
    line += "?secret=";
    for (char c : trimmed) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '=') {
            line += c;
        }
    }
    // The trimmed copy holds the secret and is wiped; only the built line goes back to the caller.
    store::wipe(trimmed);
    return line;
}

// Fills values 0 to 3 from UserName, Password, URL and Notes, and turns the other strings into
// note lines. Attachments and older versions are counted in the row's dropped list, and
// recycle-bin entries in the caller's list.
std::vector<ImportRow> kdbxRows(const format::KdbxDatabase& database,
                                std::vector<std::string>& dropped) {
    std::vector<ImportRow> rows;
    rows.reserve(database.entries.size());
    static constexpr std::array<std::string_view, 4> kFields{"UserName", "Password", "URL",
                                                             "Notes"};
    for (const auto& entry : database.entries) {
        ImportRow row;
        row.group = entry.groupPath;
        if (const std::string* title = entry.find("Title")) {
            row.title = *title;
        }
        std::string path;
        for (const auto& g : entry.groupPath) {
            path += g + "/";
        }
        // For groups Email, Work and title Mail this gives Entry "Email/Work/Mail", the prefix of
        // the entry's report lines.
        row.where = "Entry \"" + path + row.title + "\"";
        for (size_t v = 0; v < 4; ++v) {
            if (const std::string* value = entry.find(kFields[v])) {
                row.values[v] = *value;
            }
        }
        const std::string* seed = entry.find("TOTP Seed");
        for (const auto& [name, value] : entry.strings) {
            if (name == "Title" || name == "UserName" || name == "Password" || name == "URL" ||
                name == "Notes" || name == "TOTP Settings") {
                continue;
            }
            if (name == "otp") {
                row.noteLines.push_back(otpauthLine(value, row.title));
            } else if (name == "TOTP Seed") {
                // KeePassXC's older form: the secret, and "period;digits" beside it.
                if (entry.find("otp") == nullptr) {
                    // "TOTP Seed" counts only when there is no "otp" string. Settings "30;6"
                    // append "&period=30&digits=6".
                    std::string line = otpauthLine(value, row.title);
                    if (const std::string* settings = entry.find("TOTP Settings")) {
                        const auto semi = settings->find(';');
                        if (semi != std::string::npos) {
                            line += "&period=" + settings->substr(0, semi) +
                                    "&digits=" + settings->substr(semi + 1);
                        }
                    }
                    row.noteLines.push_back(std::move(line));
                }
            } else {
                row.noteLines.push_back(name + ": " + value);
            }
        }
        // Without a seed the settings were not used above, so they are kept as a plain note line.
        if (seed == nullptr) {
            if (const std::string* settings = entry.find("TOTP Settings")) {
                row.noteLines.push_back("TOTP Settings: " + *settings);
            }
        }
        if (entry.attachments > 0) {
            row.dropped.push_back(std::to_string(entry.attachments) +
                                  (entry.attachments == 1 ? " attachment" : " attachments"));
        }
        if (entry.history > 0) {
            row.dropped.push_back(std::to_string(entry.history) +
                                  (entry.history == 1 ? " older version" : " older versions"));
        }
        rows.push_back(std::move(row));
    }
    if (database.recycled > 0) {
        dropped.push_back(std::to_string(database.recycled) +
                          (database.recycled == 1 ? " entry" : " entries") + " of the recycle bin");
    }
    return rows;
}

namespace {

// One entry to store, as the import decided it.
struct Planned {
    Entry entry;
    // The custom category to create first, when it is new.
    bool newCategory = false;
    // The row's location, used as the prefix of report lines about this entry.
    std::string where;
};

// The case-folded key behind every title and group comparison of the import.
std::string folded(std::string_view title) {
    return text::foldCase(title);
}

// The only place where an import writes entries: a batch at a time, each one change of the
// folder under its lock, the lock let go in between. Stops at the first failure (the batches
// before it are stored and counted) or when the progress asks to cancel.
void storeEntries(const vault::User* user, RecordBook& book, std::vector<Planned>& plan,
                  const ImportOptions& options, ImportReport& report) {
    // A batch size of 0 is treated as 1.
    const size_t batch = std::max<size_t>(1, options.batchSize);
    // The entry count after the last batch. A different count after reloading means another
    // program wrote in the meantime.
    size_t known = book.entryCount();
    for (size_t from = 0; from < plan.size(); from += batch) {
        const size_t to = std::min(plan.size(), from + batch);
        {
            std::error_code ec;
            const store::FolderLock lock = vault::lockForWriting(user->folder(), ec);
            if (!lock.held()) {
                report.ok = false;
                // A busy folder reports kFolderBusy and any other lock failure the general save
                // problem; earlier batches stay stored.
                report.add(ec == vault::Errc::Busy ? kFolderBusy : record_text::kSaveProblem);
                return;
            }
            Outcome reloaded = book.reloadIfChanged(user);
            if (!reloaded.ok) {
                report.append(std::move(reloaded));
                return;
            }
            // Another program stored entries since the last batch: their titles count too.
            const bool changed = book.entryCount() != known;
            std::vector<Entry> entries;
            entries.reserve(to - from);
            for (size_t k = from; k < to; ++k) {
                const Entry& e = plan[k].entry;
                // Titles were checked while planning, so they are checked again only when the
                // entries changed since. A clash is then skipped or refused as in planning.
                if (changed && book.titleTaken(e.title)) {
                    const std::string quoted = plan[k].where + ", title \"" + e.title + "\"";
                    if (options.skipExisting) {
                        report.skipped.push_back(quoted + ": " +
                                                 std::string(import_text::kSkipped));
                    } else {
                        report.refused.push_back(quoted + ": " +
                                                 std::string(record_text::kTitleRefused));
                    }
                    continue;
                }
                entries.push_back(e);
            }
            Outcome saved = book.SavePasswords(user, entries);
            // The batch's copies are wiped whether or not saving worked; the plan's own entries
            // are wiped by importRows.
            for (auto& e : entries) {
                wipe(e);
            }
            if (!saved.ok) {
                report.append(std::move(saved));
                return;
            }
            report.imported += entries.size();
            known = book.entryCount();
        }
        // A false answer from the progress callback cancels only while rows remain, so refusing
        // after the last batch changes nothing.
        if (options.progress && !options.progress(to, plan.size()) && to < plan.size()) {
            report.cancelled = true;
            report.add(import_text::cancelledText(report.imported));
            return;
        }
    }
}

} // namespace

// Wipes the rows on every return, and fills and returns the report it is given. The write lock is
// held while planning, so the title and category checks see one state of the folder.
ImportReport importRows(const vault::User* user, RecordBook& book, Categories& categories,
                        std::vector<ImportRow>& rows, const ImportOptions& options,
                        ImportReport report) {
    struct RowWiper {
        std::vector<ImportRow>& rows;
        ~RowWiper() { wipe(rows); }
    } rowWiper{rows};
    report.dryRun = options.dryRun;
    if (user == nullptr) {
        static_cast<Outcome&>(report) = Outcome::notSignedIn();
        return report;
    }
    std::error_code ec;
    store::FolderLock lock = vault::lockForWriting(user->folder(), ec);
    if (!lock.held()) {
        report.ok = false;
        report.add(record_text::kSaveProblem);
        return report;
    }
    // Entries another front end stored meanwhile count for the title check.
    Outcome reloaded = book.reloadIfChanged(user);
    if (!reloaded.ok) {
        report.append(std::move(reloaded));
        return report;
    }

    std::vector<Planned> plan;
    struct PlanWiper {
        std::vector<Planned>& plan;
        ~PlanWiper() {
            for (auto& p : plan) {
                wipe(p.entry);
            }
        }
    } planWiper{plan};
    // Titles of the entries there before (folded once: a large import must not compare every
    // row with every entry).
    std::set<std::string> existing;
    for (const Entry& e : book.entries()) {
        existing.insert(folded(e.title));
    }
    auto titleTaken = [&](const std::string& title) {
        return title.empty() || existing.contains(folded(title));
    };
    std::set<std::string> taken;                  // titles given by this import (folded)
    std::map<std::string, std::string> newGroups; // categories this import creates, by folded name
    for (auto& row : rows) {
        const std::string quoted = row.where + ", title \"" + row.title + "\"";
        for (const auto& what : row.dropped) {
            report.dropped.push_back(row.where + ": " + what);
        }
        if (row.title.empty()) {
            report.refused.push_back(quoted + ": " + std::string(record_text::kTitleRefused));
            continue;
        }
        std::string title = row.title;
        // An earlier row of this import already has this title, so it is numbered from 2 upward
        // until the name is free in the import and in the book. Rows "Mail" and "mail" become
        // "Mail" and "mail (2)".
        if (taken.contains(folded(title))) {
            for (int n = 2;; ++n) {
                std::string candidate = row.title + " (" + std::to_string(n) + ")";
                if (!taken.contains(folded(candidate)) && !titleTaken(candidate)) {
                    title = std::move(candidate);
                    break;
                }
            }
            report.renamed.push_back(quoted + ": imported as \"" + title +
                                     "\", an earlier row has this title");
        } else if (titleTaken(title)) {
            if (options.skipExisting) {
                report.skipped.push_back(quoted + ": " + std::string(import_text::kSkipped));
            } else {
                report.refused.push_back(quoted + ": " + std::string(record_text::kTitleRefused));
            }
            continue;
        }
        Planned planned;
        planned.where = row.where;
        // Only the innermost group name chooses the category.
        const std::string group = row.group.empty() ? std::string() : row.group.back();
        if (auto known = categoryForGroup(categories, group)) {
            planned.entry.category = *known;
        } else if (options.createCategories && !group.empty()) {
            // Rows of the same new group, in any letter case, share the first row's spelling. Only
            // that first row sets newCategory, so each group is created once.
            if (auto made = newGroups.find(folded(group)); made != newGroups.end()) {
                planned.entry.category = made->second;
            } else {
                const auto& web = kBuiltInCategories[0].labels;
                const Labels labels{std::string(web[0]), std::string(web[1]), std::string(web[2]),
                                    std::string(web[3])};
                // The name is checked now, with the labels of the first built-in category, so a
                // row whose group cannot become a category is refused before anything is written.
                if (auto why = categories.checkNewCategory(group, labels)) {
                    report.refused.push_back(row.where + ", group \"" + group +
                                             "\": the category could not be created: " + *why);
                    continue;
                }
                newGroups.emplace(folded(group), group);
                planned.newCategory = true;
                planned.entry.category = group;
            }
        } else {
            // With no usable group, the entry goes to the first built-in category.
            planned.entry.category = std::string(kBuiltInCategories[0].name);
        }
        taken.insert(folded(title));
        planned.entry.title = std::move(title);
        for (size_t v = 0; v < 4; ++v) {
            planned.entry.values[v] = row.values[v];
        }
        std::string& notes = planned.entry.values[3];
        for (const auto& line : row.noteLines) {
            // Note lines follow the Notes value, one per line. Notes "pin" and a line "Tag: x"
            // give pin, a line break, then Tag: x.
            if (!notes.empty() && notes.back() != '\n') {
                notes += '\n';
            }
            notes += line;
        }
        plan.push_back(std::move(planned));
    }

    // Custom categories first, then the entries (each entry's labels come from its category).
    std::set<std::string> failed;
    for (const auto& planned : plan) {
        if (!planned.newCategory) {
            continue;
        }
        const std::string& name = planned.entry.category;
        // A dry run creates nothing yet still lists the category as created.
        if (!options.dryRun) {
            const auto& web = kBuiltInCategories[0].labels;
            Outcome added = categories.addCategory(user->folder(), name,
                                                   {std::string(web[0]), std::string(web[1]),
                                                    std::string(web[2]), std::string(web[3])});
            if (!added.ok) {
                std::string why = added.messages.empty() ? "" : ": " + added.messages.front();
                report.refused.push_back(planned.where + ", group \"" + name +
                                         "\": the category could not be created" + why);
                failed.insert(name);
                continue;
            }
        }
        report.createdCategories.push_back(name);
    }
    // The entries of a category that could not be created are left out.
    std::erase_if(plan, [&](Planned& p) {
        if (!failed.contains(p.entry.category)) {
            return false;
        }
        // These entries are wiped as they leave the plan, since the plan's guard no longer sees
        // them.
        wipe(p.entry);
        return true;
    });
    for (auto& planned : plan) {
        // Labels are looked up only now, once every new category exists.
        planned.entry.labels = labelsForNewEntry(categories, planned.entry.category);
    }
    if (options.dryRun) {
        // A dry run reports as imported every entry that would be stored.
        report.imported = plan.size();
    } else {
        // The plan is made; the entries go in batches, letting other programs in between.
        lock.release();
        storeEntries(user, book, plan, options, report);
    }
    // Any refused row marks the whole report as not ok, even when other entries were stored.
    if (!report.refused.empty()) {
        report.ok = false;
    }
    return report;
}

} // namespace quorvel::records

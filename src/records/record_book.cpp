/*
 * Carries out the signed-in user's entry operations, keeping `entries_` and `file_` in step. Each
 * changing operation returns early when no user is given, takes the data folder's lock through
 * `beginChange`, and brings `entries_` up to date with a read or with `makeCurrent`. It then hands
 * the write to `file_` (`append` or `rewrite`), and `fromFault` turns any `FileFault` into an
 * `Outcome` message. After a successful write the entries are what the files hold; after a failed
 * rewrite the files are read again. `findTitle`, `filter` and `select` only read `entries_` and
 * compare titles with letter case ignored.
 */
#include "records/record_book.hpp"

#include "store/folder_lock.hpp"
#include "vault/change.hpp"

#include <algorithm>

namespace quorvel::records {

namespace {

// `None` gives success, and `Record` and `Index` give the caller's two messages. `UserChanged`
// gives a message naming the user, with `signOutRequested` set. The final return covers a value
// outside the enumeration.
Outcome fromFault(const vault::User& user, FileFault fault, std::string_view recordMessage,
                  std::string_view indexMessage) {
    switch (fault) {
    case FileFault::None:
        return {};
    case FileFault::Record:
        return Outcome::failure(recordMessage);
    case FileFault::Index:
        return Outcome::failure(indexMessage);
    case FileFault::UserChanged: {
        Outcome out = Outcome::failure(userChangedText(user.name()));
        out.signOutRequested = true;
        return out;
    }
    }
    return {};
}

} // namespace

void RecordBook::clear() {
    for (auto& e : entries_) {
        wipe(e);
    }
    entries_.clear();
    file_.clear();
}

Outcome RecordBook::LoadPassword(const vault::User* user) {
    if (user == nullptr) {
        clear();
        return Outcome::notSignedIn();
    }
    const FileFault fault = file_.read(*user, categories_, entries_);
    // Only an unreadable record file empties the entries. An index fault keeps them, with labels
    // taken from the categories.
    if (fault == FileFault::Record) {
        clear();
    }
    return fromFault(*user, fault, record_text::kLoadProblem, record_text::kNoCategories);
}

Outcome RecordBook::reloadIfChanged(const vault::User* user) {
    // The files are read again only when their stamps differ from the last read or write. With no
    // user, `LoadPassword` clears the entries and reports that nobody is signed in.
    if (user != nullptr && file_.current(*user)) {
        return {};
    }
    return LoadPassword(user);
}

store::FolderLock RecordBook::beginChange(const vault::User& user, std::string_view failure,
                                          Outcome& out) {
    std::error_code ec;
    store::FolderLock lock = vault::lockForWriting(user.folder(), ec);
    if (!lock.held()) {
        out.ok = false;
        // A busy folder gets `kFolderBusy` instead of the operation's own failure text. The lock
        // is returned either way, so every caller must test `held()`.
        out.add(ec == vault::Errc::Busy ? kFolderBusy : failure);
    }
    return lock;
}

bool RecordBook::makeCurrent(const vault::User& user, std::string_view failure, Outcome& out) {
    // A failed read clears the entries so nothing half-read is listed. A missing record file only
    // adds a notice and still returns true.
    if (!file_.current(user) && file_.read(user, categories_, entries_) != FileFault::None) {
        clear();
        out.ok = false;
        out.add(failure);
        return false;
    }
    if (!file_.recordFileExisted()) {
        out.add(record_text::kNoDataFile);
    }
    return true;
}

Outcome RecordBook::SavePassword(const vault::User* user, const Entry& entry) {
    return SavePasswords(user, std::span<const Entry>(&entry, 1));
}

Outcome RecordBook::SavePasswords(const vault::User* user, std::span<const Entry> added) {
    if (user == nullptr) {
        return Outcome::notSignedIn();
    }
    // Every entry is checked before the lock is taken, so one bad entry refuses the whole batch
    // and nothing is written.
    for (const Entry& entry : added) {
        if (entry.category.empty() ||
            std::any_of(entry.labels.begin(), entry.labels.end(),
                        [](const auto& label) { return label.empty(); })) {
            return Outcome::failure(record_text::kSaveChoiceProblem);
        }
    }
    Outcome out;
    const store::FolderLock lock = beginChange(*user, record_text::kSaveProblem, out);
    if (!lock.held()) {
        return out;
    }
    return fromFault(*user, file_.append(*user, categories_, entries_, added),
                     record_text::kSaveProblem, record_text::kInvalidPath);
}

Outcome RecordBook::rewrite(const vault::User& user, const std::vector<size_t>& removed,
                            const Entry* added, std::string_view failure) {
    Outcome out;
    const FileFault fault = file_.rewrite(user, entries_, removed, added);
    // A changed user is reported without reading the files again, since the outcome asks for
    // sign-out.
    if (fault == FileFault::UserChanged) {
        return fromFault(user, fault, failure, failure);
    }
    if (fault != FileFault::None) {
        out.ok = false;
        out.add(failure);
        // Show what the files hold now (a change that got past its commit is completed).
        Outcome reload = LoadPassword(&user);
        // Forced false so the outcome stays a failure even when the reload itself succeeds.
        reload.ok = false;
        out.append(std::move(reload));
    }
    return out;
}

Outcome RecordBook::EditPass(const vault::User* user, std::string_view selectedTitle,
                             const std::optional<std::string>& category,
                             const EntryFields& fields) {
    if (user == nullptr) {
        return Outcome::notSignedIn();
    }
    Outcome out;
    const store::FolderLock lock = beginChange(*user, record_text::kEditProblem, out);
    if (!lock.held()) {
        return out;
    }
    // The entry the tab showed, should the files have lost it meanwhile.
    std::optional<Entry> shown;
    // Copied before `makeCurrent`, because a reload may drop or reorder entries and make `k` point
    // elsewhere.
    if (const auto k = select(selectedTitle)) {
        shown = entries_[*k];
    }
    if (!makeCurrent(*user, record_text::kEditProblem, out)) {
        return out;
    }
    const auto every = findTitle(selectedTitle, TitleMatch::Every);
    Entry edited;
    // Labels and category come from the last stored entry of the title (the one `select` shows).
    // If none is stored, they come from the shown copy; failing that, from the chosen row or the
    // first built-in category. Example: "Bank" at entries 2 and 5 gives every = {2, 5}; the labels
    // come from entry 5, and both entries are replaced by one stored last.
    if (!every.empty()) {
        edited.labels = entries_[every.back()].labels;
        edited.category = entries_[every.back()].category;
    } else if (shown) {
        edited.labels = shown->labels;
        edited.category = shown->category;
    } else {
        edited.category = category.value_or(std::string(kBuiltInCategories[0].name));
        edited.labels = categories_.labelsFor(edited.category);
    }
    if (category) {
        edited.category = *category;
    }
    edited.title = fields.title;
    edited.values = fields.values;
    out.append(rewrite(*user, every, &edited, record_text::kEditProblem));
    if (shown) {
        wipe(*shown);
    }
    wipe(edited);
    return out;
}

Outcome RecordBook::RemovePassword(const vault::User* user, std::string_view selectedTitle) {
    if (user == nullptr) {
        return Outcome::notSignedIn();
    }
    Outcome out;
    const store::FolderLock lock = beginChange(*user, record_text::kInvalidPath, out);
    if (!lock.held() || !makeCurrent(*user, record_text::kRemoveProblem, out)) {
        return out;
    }
    // With no match, `First` gives an empty list; both files are still written anew.
    out.append(rewrite(*user, findTitle(selectedTitle, TitleMatch::First), nullptr,
                       record_text::kRemoveProblem));
    return out;
}

Outcome RecordBook::IndexData(const vault::User* user) {
    // Cleared first so no entries stay loaded whatever happens; a `LoadPassword` must follow.
    clear();
    if (user == nullptr) {
        return Outcome::notSignedIn();
    }
    Outcome out;
    const store::FolderLock lock = beginChange(*user, record_text::kInvalidPath, out);
    if (!lock.held()) {
        return out;
    }
    const Migration migration = migrateSharedRecords(*user, categories_);
    if (migration.fault != FileFault::None) {
        return fromFault(*user, migration.fault, record_text::kInvalidPath,
                         record_text::kInvalidPath);
    }
    if (migration.moved) {
        out.add(record_text::kMigrated);
        // After moving entries out of the shared file, the program asks to quit instead of
        // loading.
        out.quitRequested = true;
    }
    return out;
}

// Example: titles "a", "A", "b" looked up as "a" give `First` {0}, `Every` {0, 1} and `Last` {1}.
std::vector<size_t> RecordBook::findTitle(std::string_view title, TitleMatch mode) const {
    std::vector<size_t> found;
    for (size_t k = 0; k < entries_.size(); ++k) {
        if (!text::equalsIgnoreCase(entries_[k].title, title)) {
            continue;
        }
        if (mode == TitleMatch::First) {
            return {k};
        }
        if (mode == TitleMatch::Last) {
            found.assign(1, k);
        } else {
            found.push_back(k);
        }
    }
    return found;
}

bool RecordBook::titleTaken(std::string_view title) const {
    // An empty title counts as taken, so the add dialog refuses a blank title the same way.
    return title.empty() || !findTitle(title, TitleMatch::First).empty();
}

std::vector<size_t> RecordBook::filter(std::string_view categoryRowText) const {
    const bool all = text::equalsIgnoreCase(categoryRowText, kAllRow);
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(entries_.size());
    for (size_t k = 0; k < entries_.size(); ++k) {
        if (all || text::equalsIgnoreCase(entries_[k].category, categoryRowText)) {
            keys.emplace_back(text::foldCase(entries_[k].title), k);
        }
    }
    // Keys are folded titles; the stable sort keeps file order among equal keys. Example: "b",
    // "A", "a" give rows 1, 2, 0.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<size_t> rows;
    rows.reserve(keys.size());
    for (const auto& [key, k] : keys) {
        rows.push_back(k);
    }
    return rows;
}

std::optional<size_t> RecordBook::select(std::string_view title) const {
    // `Last` yields at most one number, so `front()` is that entry.
    const auto found = findTitle(title, TitleMatch::Last);
    if (found.empty()) {
        return std::nullopt;
    }
    return found.front();
}

} // namespace quorvel::records

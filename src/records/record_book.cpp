#include "records/record_book.hpp"

#include "store/folder_lock.hpp"

#include <algorithm>

namespace quorvel::records {

namespace {

Outcome fromFault(FileFault fault, std::string_view recordMessage, std::string_view indexMessage) {
    switch (fault) {
    case FileFault::None:
        return {};
    case FileFault::Record:
        return Outcome::failure(recordMessage);
    case FileFault::Index:
        return Outcome::failure(indexMessage);
    }
    return {};
}

// Holds the data folder's lock for the time of a change (see store/folder_lock.hpp).
store::FolderLock lockFolder(const users::User& user, bool& ok) {
    std::error_code ec;
    store::FolderLock lock = store::FolderLock::acquire(user.folder().root(), ec);
    ok = lock.held();
    return lock;
}

} // namespace

void RecordBook::clear() {
    for (auto& e : entries_) {
        wipe(e);
    }
    entries_.clear();
    file_.clear();
}

Outcome RecordBook::LoadPassword(const users::User* user) {
    if (user == nullptr) {
        clear();
        return Outcome::notSignedIn();
    }
    const FileFault fault = file_.read(*user, categories_, entries_);
    if (fault == FileFault::Record) {
        clear();
    }
    return fromFault(fault, record_text::kLoadProblem, record_text::kNoCategories);
}

Outcome RecordBook::reloadIfChanged(const users::User* user) {
    if (user != nullptr && file_.current(*user)) {
        return {};
    }
    return LoadPassword(user);
}

Outcome RecordBook::SavePassword(const users::User* user, const Entry& entry) {
    if (user == nullptr) {
        return Outcome::notSignedIn();
    }
    if (entry.category.empty() || std::any_of(entry.labels.begin(), entry.labels.end(),
                                              [](const auto& label) { return label.empty(); })) {
        return Outcome::failure(record_text::kSaveChoiceProblem);
    }
    bool locked = false;
    const store::FolderLock lock = lockFolder(*user, locked);
    if (!locked) {
        return Outcome::failure(record_text::kSaveProblem);
    }
    return fromFault(file_.append(*user, categories_, entries_, entry), record_text::kSaveProblem,
                     record_text::kInvalidPath);
}

bool RecordBook::makeCurrent(const users::User& user, std::string_view failure, Outcome& out) {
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

Outcome RecordBook::rewrite(const users::User& user, const std::vector<size_t>& removed,
                            const Entry* added, std::string_view failure) {
    Outcome out;
    if (file_.rewrite(user, entries_, removed, added) != FileFault::None) {
        out.ok = false;
        out.add(failure);
        // Show what the files hold now (a replace that got past its marker is completed).
        Outcome reload = LoadPassword(&user);
        reload.ok = false;
        out.append(std::move(reload));
    }
    return out;
}

Outcome RecordBook::EditPass(const users::User* user, std::string_view selectedTitle,
                             const std::optional<std::string>& category,
                             const EntryFields& fields) {
    if (user == nullptr) {
        return Outcome::notSignedIn();
    }
    bool locked = false;
    const store::FolderLock lock = lockFolder(*user, locked);
    if (!locked) {
        return Outcome::failure(record_text::kEditProblem);
    }
    // The entry the tab showed, should the files have lost it meanwhile.
    std::optional<Entry> shown;
    if (const auto k = select(selectedTitle)) {
        shown = entries_[*k];
    }
    Outcome out;
    if (!makeCurrent(*user, record_text::kEditProblem, out)) {
        return out;
    }
    const auto every = findTitle(selectedTitle, TitleMatch::Every);
    Entry edited;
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

Outcome RecordBook::RemovePassword(const users::User* user, std::string_view selectedTitle) {
    if (user == nullptr) {
        return Outcome::notSignedIn();
    }
    bool locked = false;
    const store::FolderLock lock = lockFolder(*user, locked);
    if (!locked) {
        return Outcome::failure(record_text::kInvalidPath);
    }
    Outcome out;
    if (!makeCurrent(*user, record_text::kInvalidPath, out)) {
        return out;
    }
    out.append(rewrite(*user, findTitle(selectedTitle, TitleMatch::First), nullptr,
                       record_text::kInvalidPath));
    return out;
}

Outcome RecordBook::IndexData(const users::User* user) {
    clear();
    if (user == nullptr) {
        return Outcome::notSignedIn();
    }
    bool locked = false;
    const store::FolderLock lock = lockFolder(*user, locked);
    if (!locked) {
        return Outcome::failure(record_text::kInvalidPath);
    }
    const Migration migration = migrateSharedRecords(*user, categories_);
    if (migration.fault != FileFault::None) {
        return Outcome::failure(record_text::kInvalidPath);
    }
    Outcome out;
    if (migration.moved) {
        out.add(record_text::kMigrated);
        out.quitRequested = true;
    }
    return out;
}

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
    const auto found = findTitle(title, TitleMatch::Last);
    if (found.empty()) {
        return std::nullopt;
    }
    return found.front();
}

} // namespace quorvel::records

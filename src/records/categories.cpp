/*
 * Holds the custom-category table as flat rows, five per category, and derives the category menus
 * from it. AddedCustomUpdate reads the file under a read lock and rebuilds the category and filter
 * menus. addCategory and removeCategory first take the write lock and re-read through
 * lockAndRefresh. They then edit catListBox_, write it with SaveNewCat, restore the old rows if
 * writing fails, and re-read on success. The label menus only grow, through CustomAdded, and
 * nothing here shrinks them.
 */
#include "records/categories.hpp"

#include "text/text.hpp"
#include "vault/change.hpp"

namespace quorvel::records {

namespace {

// Each category is a name row j followed by label rows j+1 to j+4.
constexpr size_t kRowsPerCategory = 5;

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// "blank", "BLANK" and "Blank" all count as no label.
bool isBlank(std::string_view label) {
    return text::equalsIgnoreCase(label, kBlankLabel);
}

} // namespace

// Returns the first match in menu order.
const BuiltInCategory* findBuiltIn(std::string_view name) {
    for (const auto& c : kBuiltInCategories) {
        if (text::equalsIgnoreCase(c.name, name)) {
            return &c;
        }
    }
    return nullptr;
}

Categories::Categories()
    : labelMenus_{{{"UserName:", "Account No:", "Card Type:"},
                   {"Password:", "Card Number:", "Serial No:"},
                   {"Website Address:", "Exp Date:", "Organization:"},
                   {"Notes:", "Points:"}}} {
    // Fills the menus with the built-in rows before any file is read.
    rebuildMenus();
}

void Categories::rebuildMenus() {
    catPopupMenu_.clear();
    popupMenu1_.clear();
    // Only the filter menu gets "All", as its row 0. With one custom category "Games",
    // catPopupMenu has 6 rows and popupMenu1 has 7.
    popupMenu1_.emplace_back(kAllRow);
    for (const auto& c : kBuiltInCategories) {
        catPopupMenu_.emplace_back(c.name);
        popupMenu1_.emplace_back(c.name);
    }
    for (const auto& name : customNames()) {
        catPopupMenu_.push_back(name);
        popupMenu1_.push_back(name);
    }
}

void Categories::AddedCustomUpdate(const store::Folder& folder) {
    // Cleared first, so a missing file leaves no custom rows behind.
    catListBox_.clear();
    std::error_code ec;
    // The read lock is held until the function returns, which covers both the read and the
    // rebuild.
    const store::FolderLock lock = vault::lockForReading(folder, ec);
    if (auto path = folder.fileByName(kCustomCategoryFile)) {
        // A torn last line is the remnant of an interrupted write; every write is atomic, so
        // only a foreign program leaves one, and its text is kept as it reads.
        catListBox_ = store::readLines(*path);
    }
    rebuildMenus();
}

void Categories::CustomAdded() {
    for (size_t j = 0; j < catListBox_.size(); j += kRowsPerCategory) {
        // The j + n bound handles a short last group. With 7 rows, j=0 takes labels 1 to 4, while
        // j=5 takes only row 6.
        for (size_t n = 1; n <= 4 && j + n < catListBox_.size(); ++n) {
            const std::string& label = catListBox_[j + n];
            if (isBlank(label)) {
                continue;
            }
            // Label n goes to menu n-1, so the fourth label goes into the fourth menu,
            // Field5PopupMenu.
            auto& menu = labelMenus_[n - 1];
            bool offered = false;
            for (const auto& row : menu) {
                if (text::equalsIgnoreCase(row, label)) {
                    offered = true;
                    break;
                }
            }
            if (!offered) {
                menu.push_back(label);
            }
        }
    }
}

std::error_code Categories::SaveNewCat(const store::Folder& folder) const {
    auto path = folder.fileByName(kCustomCategoryFile);
    if (!path) {
        // Nothing is written when the file cannot be referred to.
        return std::make_error_code(std::errc::invalid_argument);
    }
    vault::Change change(folder);
    change.put(std::string(kCustomCategoryFile), text::joinLines(catListBox_));
    // The result is commit's error code, and a clear code means the file was replaced.
    return change.commit();
}

std::optional<int> Categories::menuRowFor(std::string_view name) const {
    std::optional<int> found;
    for (size_t i = 0; i < catPopupMenu_.size(); ++i) {
        if (text::equalsIgnoreCase(catPopupMenu_[i], name)) {
            // The loop keeps scanning, so the last equal row wins when a name appears twice.
            found = static_cast<int>(i);
        }
    }
    return found;
}

std::vector<std::string> Categories::customNames() const {
    std::vector<std::string> names;
    for (size_t j = 0; j < catListBox_.size(); j += kRowsPerCategory) {
        // A cut-short last group still contributes its name.
        names.push_back(catListBox_[j]);
    }
    return names;
}

Labels Categories::labelsFor(std::string_view category) const {
    // A built-in name takes priority over any custom row of the same name.
    if (const auto* builtIn = findBuiltIn(category)) {
        return {std::string(builtIn->labels[0]), std::string(builtIn->labels[1]),
                std::string(builtIn->labels[2]), std::string(builtIn->labels[3])};
    }
    for (size_t j = 0; j < catListBox_.size(); j += kRowsPerCategory) {
        if (!text::equalsIgnoreCase(catListBox_[j], category)) {
            continue;
        }
        Labels labels;
        for (size_t n = 1; n <= 4; ++n) {
            // A missing row or a "Blank" row leaves that label as an empty string.
            if (j + n < catListBox_.size() && !isBlank(catListBox_[j + n])) {
                labels[n - 1] = catListBox_[j + n];
            }
        }
        return labels;
    }
    // Any other name falls back to the "WebSites" labels. The recursion ends because that name is
    // found among the built-ins.
    return labelsFor(kBuiltInCategories[0].name);
}

std::optional<std::string> Categories::checkNewCategory(std::string_view name,
                                                        const Labels& labels) const {
    // The checks run in order: line breaks, empty name, "All", built-in names, custom names. The
    // first one that fails gives the message.
    if (hasLineBreak(name)) {
        return std::string(category_text::kLineBreak);
    }
    for (const auto& label : labels) {
        if (hasLineBreak(label)) {
            return std::string(category_text::kLineBreak);
        }
    }
    if (name.empty()) {
        return std::string(category_text::kNameEmpty);
    }
    if (text::equalsIgnoreCase(name, kAllRow)) {
        return std::string(category_text::kNameAll);
    }
    if (findBuiltIn(name) != nullptr) {
        return std::string(category_text::kNameTaken);
    }
    for (const auto& existing : customNames()) {
        if (text::equalsIgnoreCase(existing, name)) {
            return std::string(category_text::kNameTaken);
        }
    }
    return std::nullopt;
}

bool Categories::lockAndRefresh(const store::Folder& folder, store::FolderLock& lock) {
    std::error_code ec;
    // The lock lives in the caller's object, so it stays held until addCategory or removeCategory
    // returns.
    lock = vault::lockForWriting(folder, ec);
    if (!lock.held()) {
        return false;
    }
    // Another front end may have changed the categories since they were read: start from what
    // the file holds now, so that its change is kept. A file that cannot be read now is left
    // to SaveNewCat's own failure rather than read as empty.
    if (auto path = folder.fileByName(kCustomCategoryFile)) {
        std::error_code readEc;
        if (store::readFile(*path, readEc) || readEc == std::errc::no_such_file_or_directory) {
            AddedCustomUpdate(folder);
        }
    }
    return true;
}

Outcome Categories::addCategory(const store::Folder& folder, std::string_view name, Labels labels) {
    store::FolderLock lock;
    if (!lockAndRefresh(folder, lock)) {
        return Outcome::failure(category_text::kSaveFailed);
    }
    // The check runs after the refresh, so a name another front end has just added is refused.
    if (auto refusal = checkNewCategory(name, labels)) {
        return Outcome::failure(*refusal);
    }
    for (auto& label : labels) {
        // An empty label is stored as "Blank" so that it fills its row, and labelsFor turns it
        // back into "".
        if (label.empty()) {
            label = kBlankLabel;
        }
    }
    // This copy is what a failed save restores.
    const std::vector<std::string> before = catListBox_;
    // A file cut short keeps its last category's rows; fill them up so that the new name lands
    // on a name row instead of being read as a label.
    while (catListBox_.size() % kRowsPerCategory != 0) {
        // With 7 rows, three "Blank" rows bring the count to 10, so the new name lands on row 10.
        catListBox_.emplace_back(kBlankLabel);
    }
    catListBox_.emplace_back(name);
    catListBox_.insert(catListBox_.end(), labels.begin(), labels.end());
    // A non-zero error code means the write failed.
    if (SaveNewCat(folder)) {
        catListBox_ = before;
        return Outcome::failure(category_text::kSaveFailed);
    }
    // Re-read so that the menus offer the new name.
    AddedCustomUpdate(folder);
    return {};
}

Outcome Categories::removeCategory(const store::Folder& folder, std::string_view name) {
    store::FolderLock lock;
    if (!lockAndRefresh(folder, lock)) {
        return Outcome::failure(category_text::kSaveFailed);
    }
    for (size_t j = 0; j < catListBox_.size(); j += kRowsPerCategory) {
        if (!text::equalsIgnoreCase(catListBox_[j], name)) {
            continue;
        }
        const std::vector<std::string> before = catListBox_;
        // The min keeps a cut-short last group inside the table.
        const size_t end = std::min(catListBox_.size(), j + kRowsPerCategory);
        catListBox_.erase(catListBox_.begin() + static_cast<std::ptrdiff_t>(j),
                          catListBox_.begin() + static_cast<std::ptrdiff_t>(end));
        if (SaveNewCat(folder)) {
            catListBox_ = before;
            return Outcome::failure(category_text::kSaveFailed);
        }
        AddedCustomUpdate(folder);
        return {};
    }
    // Built-in names also end here, since only the custom rows are searched.
    return Outcome::failure(category_text::kNotCustom);
}

} // namespace quorvel::records

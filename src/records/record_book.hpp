#pragma once
// The signed-in user's entries, and the operations that keep them and the user's two files (see
// records/record_file.hpp) in step.
//
// Typical calls from the window:
//   sign-in:     IndexData(user) (quit when quitRequested), LoadPassword(user)
//   "Done" add:  titleTaken(title) ? ask Retry/Cancel : SavePassword(user, entry)
//   "Done" edit: EditPass(user, selected title, chosen category or nullopt, fields)
//   Remove:      RemovePassword(user, selected title)
//   filter:      reloadIfChanged(user), then filter(row text) gives the rows to list
//   list:        select(title) for the selected row
//   sign-out:    clear()
// After an operation of ours the entries are what the files hold; an operation reads the files
// again only when they changed on disk since. Every operation given no user (nobody signed in)
// does nothing and reports "Nobody is signed in.". Every change is one change of the data folder
// under its lock; when another program changed the user (password or name) since they signed
// in, nothing is written and the outcome says so with signOutRequested set.

#include "records/entry.hpp"
#include "records/record_file.hpp"
#include "store/folder_lock.hpp"
#include "store/outcome.hpp"
#include "text/text.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::records {

// Message texts shown by the operations.
namespace record_text {
inline constexpr std::string_view kNoDataFile = "The data file does not exist!";
inline constexpr std::string_view kLoadProblem = "Problem loading user information....";
inline constexpr std::string_view kSaveProblem = "Problem with Saving Entry, please try again..";
inline constexpr std::string_view kSaveChoiceProblem =
    "Problem with Saving Entry, remove entry and try again..";
inline constexpr std::string_view kEditProblem = "Problem with saving entry...";
inline constexpr std::string_view kInvalidPath = "Invalid pathname!";
// A removal whose files could not be written (a full disk, for example); the list then shows
// what the files hold.
inline constexpr std::string_view kRemoveProblem =
    "The entry could not be removed: the data files could not be written (is the disk full?).";
inline constexpr std::string_view kNoCategories = "Can't open find categories!";
inline constexpr std::string_view kMigrated =
    "Database has been updated, please restart Quorvel Pro.";
inline constexpr std::string_view kTitleRefused =
    "Entry Title is blank or the same as another entry!";
} // namespace record_text

// What the Records tab's fields hold of an entry.
struct EntryFields {
    std::string title;
    std::array<std::string, 4> values;
};

// Which entries of a title a lookup takes: the first in file order (removal), every one (edit),
// the last (selection and printing).
enum class TitleMatch { First, Every, Last };

class RecordBook {
public:
    // The categories give the labels of entries whose index rows are missing.
    explicit RecordBook(const Categories& categories) : categories_(categories) {}
    ~RecordBook() { clear(); }
    RecordBook(const RecordBook&) = delete;
    RecordBook& operator=(const RecordBook&) = delete;

    // The entries in file order.
    std::span<const Entry> entries() const { return entries_; }
    size_t entryCount() const { return entries_.size(); }

    // Forgets (and wipes) the entries (sign-out).
    void clear();

    // Loads the user's entries and labels. A record file that cannot be read gives "Problem
    // loading user information...." and loads nothing; an index that cannot be read gives "Can't
    // open find categories!" (the entries then show the labels of their category); a missing
    // record file loads no entries.
    Outcome LoadPassword(const vault::User* user);

    // Loads the entries again only when the files changed on disk since they were last read or
    // written here (a filter change).
    Outcome reloadIfChanged(const vault::User* user);

    // Appends a new entry (its seven lines in one flushed write, then its four labels). On a
    // failure both files return to their former length: "Problem with Saving Entry, please try
    // again.." (record file) or "Invalid pathname!" (index). An empty category or label gives
    // "Problem with Saving Entry, remove entry and try again..". The title is not checked here:
    // see titleTaken.
    Outcome SavePassword(const vault::User* user, const Entry& entry);
    // Appends several entries in one change of the folder (an import's batch): all of them or,
    // on a failure, none. Their titles are not checked here.
    Outcome SavePasswords(const vault::User* user, std::span<const Entry> entries);

    // Replaces every entry titled selectedTitle by one entry with the new fields, stored last,
    // with the labels of the entry the tab showed (the last of that title). category is the row
    // chosen in the menu, or nullopt when the menu was not touched: the entry then keeps its
    // stored category. Both files are replaced together. A missing record file gives "The data
    // file does not exist!" and stores the edited entry alone; a failure "Problem with saving
    // entry...".
    Outcome EditPass(const vault::User* user, std::string_view selectedTitle,
                     const std::optional<std::string>& category, const EntryFields& fields);

    // Removes the first entry titled selectedTitle with its four labels; both files are
    // replaced together (also when nothing matches). A failure to read or write the files gives
    // kRemoveProblem.
    Outcome RemovePassword(const vault::User* user, std::string_view selectedTitle);

    // One-time migration at sign-in, for a user without an index file: moves the user's
    // entries of the shared "._pass.acc" into the user's record file, shows "Database has been
    // updated, please restart Quorvel Pro." and requests quit. Without such entries it only
    // writes the index file. Leaves no entries loaded.
    Outcome IndexData(const vault::User* user);

    // Entry numbers (file order) whose title equals title, letter case ignored, per mode.
    std::vector<size_t> findTitle(std::string_view title, TitleMatch mode) const;

    // True when a new entry may not take this title: it is empty, or any entry of the user
    // (whatever the filter shows) has it, letter case ignored.
    bool titleTaken(std::string_view title) const;

    // The entries the list shows for the filter's row text, as entry numbers: "All" keeps every
    // entry, any other text the entries of that category (letter case ignored); sorted by
    // title, letter case ignored, equal titles in file order.
    std::vector<size_t> filter(std::string_view categoryRowText) const;

    // The entry shown for a selected title: the last entry of that title, or nullopt.
    std::optional<size_t> select(std::string_view title) const;

private:
    Outcome rewrite(const vault::User& user, const std::vector<size_t>& removed, const Entry* added,
                    std::string_view failure);
    // The folder's lock for a change; not held after a failure, which out tells (failure, or
    // that the folder stayed busy).
    store::FolderLock beginChange(const vault::User& user, std::string_view failure, Outcome& out);
    // Reads the files when they changed since; false (with the message) when that fails.
    bool makeCurrent(const vault::User& user, std::string_view failure, Outcome& out);

    const Categories& categories_;
    std::vector<Entry> entries_;
    RecordFile file_;
};

} // namespace quorvel::records

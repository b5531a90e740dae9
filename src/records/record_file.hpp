#pragma once
// A user's two files, the only place that knows their layouts. For a user named anna, in the
// folder of the data files (names: vault/names.hpp):
//   "._pass.accanna"   the entries: seven enciphered lines each (owner, category, value 1,
//                      value 2, value 3, title, value 4); a line deciphering to the owner's name
//                      starts an entry and takes the six lines after it; any other line between
//                      entries is passed over (and kept as stored). The six lines are bound to
//                      the first (user, the first line's nonce, line number), so a value moved
//                      elsewhere reads as damaged. A first line that does not decipher, followed
//                      by six lines that start no entry, keeps its place as a damaged entry.
//   "._catIndexanna"   four plain label lines per entry, in the order of the entries.
//   "._pass.acc"       the shared file of earlier releases, read once by the migration.
//
// Reading takes the data folder's lock for reading; every write is one change of the folder
// (vault/change.hpp) that also checks that the user is still the one who signed in.
//
// RecordFile keeps the files as it last read or wrote them, so that an operation of ours can
// continue from memory; it reads them again only when they changed on disk since (another front
// end or a restore wrote them).

#include "records/entry.hpp"
#include "vault/names.hpp"
#include "vault/user.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvel::records {

using vault::indexFileName;
using vault::kIndexFilePrefix;
using vault::kRecordFilePrefix;
using vault::kSharedRecordFile;
using vault::recordFileName;

// What tells whether a file changed on disk without reading it: every replace gives a new inode,
// every append a new size and time.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uintmax_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp stampOf(const std::filesystem::path& path);

// Which of the two files an operation could not read or write; UserChanged when the user was
// changed by another program (password or name) since signing in, and nothing was written.
enum class FileFault { None, Record, Index, UserChanged };

// The migration of a user of an earlier release, for a user without an index file: moves the
// user's entries of the shared "._pass.acc" into the user's record file (after the entries it
// already holds), with four labels each by the label rule. moved tells whether any entry was
// moved; without any, only the index file is written.
struct Migration {
    FileFault fault = FileFault::None;
    bool moved = false;
};

class RecordFile {
public:
    // Reads the two files of user, under the folder's lock for reading, into entries (values
    // deciphered; labels from the index, where it is short completed by the label rule of
    // categories, rows beyond the last entry ignored). A missing file is empty. Record: the
    // record file (or its name) could not be read, nothing is given; Index: the index could not
    // be read, the entries carry the labels of the rule.
    FileFault read(const vault::User& user, const Categories& categories,
                   std::vector<Entry>& entries);

    // True when the files are as this object last read or wrote them for that user.
    bool current(const vault::User& user) const;
    // Whether the record file was there when last read.
    bool recordFileExisted() const { return recordExisted_; }

    // Appends added after entries (the entries as read; their labels fill index rows the file
    // lacks), in one change of the folder. Files that are not current are read again first, and
    // a torn last line is cut away, so the new entries land after whole entries and their labels
    // on rows of their own. On a failure neither file changes. On success the entries are
    // appended to entries. The caller holds the folder's lock for writing.
    FileFault append(const vault::User& user, const Categories& categories,
                     std::vector<Entry>& entries, std::span<const Entry> added);

    // Replaces both files together, in one change of the folder: the entries less those numbered
    // in removed (ascending), then added when given, stored last. Lines that start no entry are
    // kept as stored, a last entry cut short is filled up with empty values. Needs current(user).
    // On success entries are changed alike; on a failure the files should be read again.
    FileFault rewrite(const vault::User& user, std::vector<Entry>& entries,
                      const std::vector<size_t>& removed, const Entry* added);

    // Forgets the files.
    void clear();

private:
    struct Line {
        std::size_t offset;
        std::size_t length;
    };
    struct Span {
        std::size_t first;   // line of the owner
        std::size_t present; // lines of the entry in the file, at most seven
    };

    void remember(const vault::User& user);
    friend Migration migrateSharedRecords(const vault::User& user, const Categories& categories);

    bool valid_ = false;
    std::string owner_;
    std::string root_;
    std::string stored_;       // the whole lines of the record file, each ended by "\n"
    std::vector<Line> lines_;  // where each line stands in stored_
    std::vector<Span> spans_;  // one per entry
    std::size_t padLines_ = 0; // lines missing from a last entry cut short
    std::size_t indexRows_ = 0;
    bool torn_ = false; // a file ends in a line without its line end
    bool recordExisted_ = false;
    FileStamp recordStamp_;
    FileStamp indexStamp_;
};

// The record file of `from` as the record file of `to` (re-keying to a new key, renaming to a
// new name, or both): every line deciphered with from's key and enciphered with to's; the owner
// line of each of from's entries becomes to's name; lines that do not decipher with from's key
// are copied as stored. A missing record file gives an empty one. nullopt when the record file
// cannot be read. The caller holds the folder's lock and commits the content in its change.
std::optional<std::string> recordFileCopy(const vault::User& from, const vault::User& to);

Migration migrateSharedRecords(const vault::User& user, const Categories& categories);

// Writes the user's record file anew (one change of the folder) from plain lines, every line
// enciphered.
std::error_code EncryptUserData(const vault::User& user, const std::vector<std::string>& lines);

} // namespace quorvel::records

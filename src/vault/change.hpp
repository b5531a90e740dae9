#pragma once
// The one way the data folder changes. A Change collects what it does to the folder's files:
// put a whole new content, replace a file's tail (an append is a tail replaced from the file's
// end on), drop a file. commit() does all of it as one step that a kill at any moment leaves
// either undone or done, under the folder's exclusive lock:
//
//   1. the lock is taken (waiting for another program) and an earlier unfinished change is
//      settled (recover);
//   2. the change's conditions are checked (the signed-in user is still the one who signed in,
//      say); a condition that fails writes nothing;
//   3. every new whole content is staged beside the folder's files ("._staged-" + a digest of
//      the target), complete and flushed;
//   4. when the change replaces tails, the journal ("._journal") is written first in its undo
//      form: the size of each such file and the bytes its tail held, then the new tails are
//      written in place and flushed;
//   5. the journal is written in its commit form: this is the moment the change happens;
//   6. the staged files are renamed over their targets, dropped files removed, the journal
//      removed.
//
// recover(), which runs only under the exclusive lock, settles a journal a kill left behind: in
// its undo form the tails are put back and the staged files removed (the change never
// happened); in its commit form the remaining renames and removals are done. Staged files
// without a journal are removed. For one release it also settles the markers and intent files
// that earlier releases left while they replaced files.
//
// Readers take the lock shared (lockForReading): a writer holds it exclusively from its first
// reading to its last step, so a reader never sees half of a change; one that finds a journal
// left by a kill takes the lock exclusively and settles it before reading. A reader never
// deletes anything itself.

#include "store/files.hpp"
#include "store/folder_lock.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvel::vault {

// Failures of the data-folder layer beside those of the system.
enum class Errc {
    UserChanged = 1, // the signed-in user was changed by another program (password or name)
    Busy,            // another program held the folder's lock for longer than one waits
    Damaged,         // a journal or marker that this program cannot read: nothing was settled
    Conflict,        // a file changed under a change that expected it as it was
};
const std::error_category& category();
std::error_code make_error_code(Errc e);

// Takes the folder's lock for a change, waiting for another program, and settles what a kill
// left of an earlier change. Not held after a failure (ec tells why).
store::FolderLock lockForWriting(const store::Folder& folder, std::error_code& ec);
// Takes the folder's lock for reading; when a change was left unfinished the lock is taken
// exclusively and the change settled first.
store::FolderLock lockForReading(const store::Folder& folder, std::error_code& ec);

// Settles a journal (and the markers of earlier releases) left by a kill, and removes stale
// temporaries of interrupted atomic replaces. Needs the exclusive lock.
std::error_code recover(const store::Folder& folder);
// True when there is something for recover to settle.
bool needsRecovery(const store::Folder& folder);
// Removes what recover could not settle (a journal or marker this program cannot read), without
// settling it: only for a caller that replaces every data file anyway (a restore). Needs the
// exclusive lock.
std::error_code discardUnfinished(const store::Folder& folder);

// Test programs only: called at each step of every commit (after "locked", "staged", "undo",
// "tails", "commit", "applied"), so that a test can pause a writer there or kill it.
void setStepHook(std::function<void(std::string_view step)> hook);

class Change {
public:
    explicit Change(store::Folder folder) : folder_(std::move(folder)) {}
    ~Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

    // The file of that bare name gets content (created when missing).
    void put(std::string name, std::string content);
    // Appends content to the file (created when missing), after its bytes at commit time.
    void append(std::string name, std::string content);
    // The file's bytes from keep on become tail. expectedSize is the size the caller read; when
    // the file has another size at commit time nothing is written (Errc::Conflict).
    void replaceTail(std::string name, std::uintmax_t keep, std::uintmax_t expectedSize,
                     std::string tail);
    // Removes the file (no error when it is missing).
    void drop(std::string name);
    // A condition checked under the lock before anything is written; its error stops the change.
    void require(std::function<std::error_code()> check);

    bool empty() const { return ops_.empty(); }

    // Commits the change (see above). On an error before the commit point nothing changed and
    // committed() is false; after it the change stands (the next recover finishes what is left).
    std::error_code commit();
    bool committed() const { return committed_; }
    // The file whose new content could not be written, after a failure before the commit point
    // (empty when the failure was elsewhere).
    const std::string& failedFile() const { return failed_; }

private:
    enum class Kind { Put, Tail, Drop };
    struct Op {
        Kind kind;
        std::string name;
        std::string content; // Put: the new file; Tail: the new tail
        std::uintmax_t keep = 0;
        std::uintmax_t expected = 0;
        bool appendAtEnd = false;
    };
    std::error_code commitLocked();

    store::Folder folder_;
    std::vector<Op> ops_;
    std::vector<std::function<std::error_code()>> checks_;
    bool committed_ = false;
    std::string failed_;
};

} // namespace quorvel::vault

namespace std {
template <> struct is_error_code_enum<quorvel::vault::Errc> : true_type {};
} // namespace std

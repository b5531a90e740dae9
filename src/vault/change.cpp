/*
 * Carries out a Change as one journaled commit on the data folder, and settles what a killed
 * commit left behind. commit() takes the exclusive lock through lockForWriting, which runs recover
 * first, then runs the caller's checks and hands over to commitLocked. commitLocked stages whole
 * contents, writes the journal in its undo form when tails are replaced, writes the tails,
 * rewrites the journal in its commit form, and lets redo rename staged files and remove dropped
 * ones. recover reads the same journal text back through parseJournal: settleJournal redoes a
 * commit form or puts the tails of an undo form back. The step hook is shared under a mutex and is
 * called with a stage name at each stage.
 */
#include "vault/change.hpp"

#include "store/secret.hpp"
#include "text/text.hpp"
#include "vault/legacy.hpp"
#include "vault/names.hpp"

#include <sodium.h>

#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <mutex>
#include <set>

namespace quorvel::vault {

namespace {

namespace fs = std::filesystem;

// The first line must match exactly, or parseJournal rejects the whole journal and it is reported
// as Damaged.
constexpr std::string_view kJournalHead = "quorvel journal 1";
constexpr std::string_view kUndo = "undo";
constexpr std::string_view kCommit = "commit";
// A journal without this last line is rejected by parseJournal, so one that ends early is left
// untouched as Damaged.
constexpr std::string_view kEnd = "end";

// Turns Errc values into messages; any value outside the enum gets "unknown error".
class VaultCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "quorvel-vault"; }
    std::string message(int ev) const override {
        switch (static_cast<Errc>(ev)) {
        case Errc::UserChanged:
            return "the user was changed by another program";
        case Errc::Busy:
            return "another Quorvel program has been changing the data folder for too long";
        case Errc::Damaged:
            return "an unfinished change in the data folder cannot be read";
        case Errc::Conflict:
            return "a file changed while it was being changed";
        }
        return "unknown error";
    }
};

// Function-local statics, so the mutex and the hook are built on first use, whatever order static
// objects are initialized in.
std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}
std::function<void(std::string_view)>& stepHook() {
    static std::function<void(std::string_view)> hook;
    return hook;
}

// The hook is copied under the lock and called after it is released, so a hook that blocks to
// pause a writer, or that calls setStepHook, does not hold the mutex.
void step(std::string_view name) {
    std::function<void(std::string_view)> hook;
    {
        std::lock_guard guard(hookMutex());
        hook = stepHook();
    }
    if (hook) {
        hook(name);
    }
}

// Returned when fileByName rejects a name, or when an operation names something other than a data
// file.
std::error_code badName() {
    return std::make_error_code(std::errc::invalid_argument);
}

std::error_code damaged() {
    return make_error_code(Errc::Damaged);
}

// What a change leaves in the folder until it is settled: the journal, staged contents,
// temporaries of atomic replaces, and the markers of the previous release.
bool unfinished(std::string_view name) {
    return name == kJournalFile || name.starts_with(kStagePrefix) ||
           name.starts_with(store::kTempPrefix) || legacy::isMarkerName(name);
}

// Derived only from the target, so one target always stages to the same name and redo finds it
// again from the journal.
std::string stagedName(std::string_view target) {
    return digestName(kStagePrefix, target);
}

// sodium_bin2hex writes a terminating NUL, so the buffer has one extra byte, which is popped: 2
// bytes give a 5-byte buffer and a 4-character result.
std::string hex(std::string_view bytes) {
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                   bytes.size());
    out.pop_back();
    return out;
}

// Succeeds only when the decoded length fills out (text.size()/2 bytes) and the length is even, so
// "abc" fails although its first pair decodes.
bool unhex(std::string_view text, std::string& out) {
    out.assign(text.size() / 2, '\0');
    size_t length = 0;
    return sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &length, nullptr) == 0 &&
           length == out.size() && text.size() % 2 == 0;
}

// One line of the journal, read back.
struct Entry {
    std::string kind; // "put", "tail" or "drop"
    std::string name;
    std::string staged;  // put
    bool existed = true; // tail: the file was there before the change
    // tail: the number of bytes kept from the file's start; the new tail is written from there on.
    std::uintmax_t keep = 0;
    // tail: the file's size before the change, 0 when it did not exist.
    std::uintmax_t size = 0;
    // tail: the bytes from keep to size before the change, stored as hex in the journal, so its
    // length is always size - keep.
    std::string oldTail;
};

// commit is true only in the journal's commit form; entries keep the order of the Change's
// operations.
struct Journal {
    bool commit = false;
    std::vector<Entry> entries;
};

// Splits off the next space-separated field.
std::string_view field(std::string_view& rest) {
    // The name is written last on each line, so whatever remains after the fixed fields is taken
    // as the name.
    const size_t space = rest.find(' ');
    std::string_view f = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    return f;
}

// The whole text must be digits: "12x" and the empty string both fail.
bool number(std::string_view text, std::uintmax_t& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Expects the head, the form, one line per entry and "end"; for example "tail 1 10 14 <8 hex
// digits> name" keeps 10 bytes of a 14-byte file and records its 4 old bytes.
std::optional<Journal> parseJournal(std::string_view content) {
    const auto lines = text::splitLines(content, true);
    if (lines.size() < 3 || lines[0] != kJournalHead || lines.back() != kEnd ||
        (lines[1] != kUndo && lines[1] != kCommit)) {
        return std::nullopt;
    }
    Journal j;
    j.commit = lines[1] == kCommit;
    // Skips the head and form lines and stops before the final "end".
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        std::string_view rest = lines[i];
        Entry e;
        e.kind = std::string(field(rest));
        if (e.kind == "put") {
            e.staged = std::string(field(rest));
            if (!e.staged.starts_with(kStagePrefix)) {
                return std::nullopt;
            }
        } else if (e.kind == "tail") {
            const std::string_view existed = field(rest);
            // Rejects a tail whose keep exceeds its size, or whose recorded bytes do not number
            // exactly size - keep.
            if ((existed != "0" && existed != "1") || !number(field(rest), e.keep) ||
                !number(field(rest), e.size) || !unhex(field(rest), e.oldTail) || e.keep > e.size ||
                e.oldTail.size() != e.size - e.keep) {
                return std::nullopt;
            }
            e.existed = existed == "1";
        } else if (e.kind != "drop") {
            return std::nullopt;
        }
        e.name = std::string(rest);
        if (!isDataFileName(e.name)) {
            return std::nullopt; // a journal of ours only ever names data files
        }
        j.entries.push_back(std::move(e));
    }
    return j;
}

// The inverse of parseJournal: fields are written in the order it reads them, with the name last.
std::string journalText(const Journal& j) {
    std::string out(kJournalHead);
    out += '\n';
    out += j.commit ? kCommit : kUndo;
    out += '\n';
    for (const Entry& e : j.entries) {
        if (e.kind == "put") {
            out += "put " + e.staged + " " + e.name;
        } else if (e.kind == "tail") {
            out += "tail " + std::string(e.existed ? "1" : "0") + " " + std::to_string(e.keep) +
                   " " + std::to_string(e.size) + " " + hex(e.oldTail) + " " + e.name;
        } else {
            out += "drop " + e.name;
        }
        out += '\n';
    }
    out += kEnd;
    out += '\n';
    return out;
}

// Puts a file's tail back as the journal recorded it (the change never happened).
std::error_code undoTail(const store::Folder& folder, const Entry& e) {
    const auto path = folder.fileByName(e.name);
    if (!path) {
        return badName();
    }
    const auto size = store::fileSize(*path);
    if (!size) {
        return {}; // the new tail was never written, and the file never made
    }
    // The file exists only because the change created it, so removing it restores the state
    // before.
    if (!e.existed) {
        return store::removeFile(*path);
    }
    // Nothing was recorded to put back and the file already has its old size, as with an append
    // that never landed.
    if (*size == e.size && e.keep == e.size) {
        return {};
    }
    // For an append to a 10-byte file, restoreTail gets 10 and no bytes, while the file may now
    // hold, say, 15.
    return store::restoreTail(*path, e.keep, e.oldTail);
}

// Finishes the steps of a committed journal that are left.
std::error_code redo(const store::Folder& folder, const Journal& j) {
    // Tail entries are skipped: their bytes were already written before the commit form. Each step
    // is skipped or harmless when already done, so redo can run again after a kill partway.
    for (const Entry& e : j.entries) {
        const auto path = folder.fileByName(e.name);
        if (!path) {
            return badName();
        }
        if (e.kind == "put") {
            const auto staged = folder.fileByName(e.staged);
            if (!staged) {
                return badName();
            }
            // A missing staged file means its rename already happened.
            if (store::exists(*staged)) {
                if (auto ec = store::renameDurable(*staged, *path)) {
                    return ec;
                }
            }
        } else if (e.kind == "drop") {
            if (auto ec = store::removeFile(*path)) {
                return ec;
            }
        }
    }
    return {};
}

// A missing journal (ENOENT) means there is nothing to settle. The journal is removed only after
// every step succeeded, so a kill or error while settling leaves it to be settled again. Staged
// files of an undo form are left for removeLeftovers.
std::error_code settleJournal(const store::Folder& folder) {
    const auto path = folder.fileByName(kJournalFile);
    std::error_code ec;
    const auto content = store::readFile(*path, ec);
    if (!content) {
        return ec.value() == ENOENT ? std::error_code{} : ec;
    }
    const auto journal = parseJournal(*content);
    if (!journal) {
        return damaged(); // not ours to judge: every file stays as it is
    }
    if (journal->commit) {
        if (auto e = redo(folder, *journal)) {
            return e;
        }
    } else {
        for (const Entry& e : journal->entries) {
            if (e.kind == "tail") {
                if (auto err = undoTail(folder, e)) {
                    return err;
                }
            }
        }
    }
    return store::removeFile(*path);
}

// Removes what a change that never reached its journal staged, and the temporaries of atomic
// replaces that a kill cut short. Only under the exclusive lock: then nobody is writing them.
std::error_code removeLeftovers(const store::Folder& folder) {
    // Runs after settleJournal, when committed staged files have already been renamed, so any
    // still left belong to a change that was undone or never reached its journal.
    for (const std::string& name : namesStartingWith(folder, kStagePrefix)) {
        if (auto ec = store::removeFile(folder.root() / name)) {
            return ec;
        }
    }
    store::removeStaleTemporariesLocked(folder.root());
    return {};
}

} // namespace

const std::error_category& category() {
    static VaultCategory c;
    return c;
}

std::error_code make_error_code(Errc e) {
    return {static_cast<int>(e), category()};
}

void setStepHook(std::function<void(std::string_view)> hook) {
    std::lock_guard guard(hookMutex());
    stepHook() = std::move(hook);
}

// An unreadable folder counts as having nothing to recover; one matching name is enough.
bool needsRecovery(const store::Folder& folder) {
    DIR* dir = ::opendir(folder.root().c_str());
    if (dir == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* d = ::readdir(dir)) {
        const std::string_view name = d->d_name;
        if (unfinished(name)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Settles the earlier releases' markers first, then the journal, then leftovers; the first error
// stops it and leaves the later steps for the next call.
std::error_code recover(const store::Folder& folder) {
    if (!needsRecovery(folder)) {
        return {};
    }
    if (auto ec = legacy::settle(folder)) {
        return ec;
    }
    if (auto ec = settleJournal(folder)) {
        return ec;
    }
    return removeLeftovers(folder);
}

// Names are collected first and removed after the scan, so the directory is not changed while
// readdir walks it. The first failed removal stops the loop.
std::error_code discardUnfinished(const store::Folder& folder) {
    DIR* dir = ::opendir(folder.root().c_str());
    if (dir == nullptr) {
        return {};
    }
    std::vector<std::string> names;
    while (const dirent* d = ::readdir(dir)) {
        const std::string_view name = d->d_name;
        if (unfinished(name)) {
            names.emplace_back(name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        if (auto ec = store::removeFile(folder.root() / name)) {
            return ec;
        }
    }
    return {};
}

namespace {

// A wait that ran out is reported as Busy instead of the system's would-block error.
store::FolderLock takeLock(const store::Folder& folder, std::error_code& ec, store::LockMode mode) {
    store::FolderLock lock =
        store::FolderLock::acquire(folder.root(), ec, store::FolderLock::kDefaultWait, mode);
    if (ec == std::errc::operation_would_block) {
        ec = make_error_code(Errc::Busy);
    }
    return lock;
}

} // namespace

// When recovery fails the lock is released and ec keeps recover's error, so a caller only needs to
// check held().
store::FolderLock lockForWriting(const store::Folder& folder, std::error_code& ec) {
    store::FolderLock lock = takeLock(folder, ec, store::LockMode::Exclusive);
    if (!lock.held()) {
        return lock;
    }
    if ((ec = recover(folder))) {
        lock.release();
    }
    return lock;
}

// When recovery is needed, the lock handed back is the exclusive one taken by lockForWriting.
store::FolderLock lockForReading(const store::Folder& folder, std::error_code& ec) {
    store::FolderLock lock = takeLock(folder, ec, store::LockMode::Shared);
    if (!lock.held() || !needsRecovery(folder)) {
        return lock;
    }
    // A change left unfinished by a kill: settle it before reading, as a writer would.
    store::FolderLock writing = lockForWriting(folder, ec);
    if (!writing.held()) {
        lock.release();
        return writing;
    }
    return writing;
}

// The content buffers are wiped whether or not the change was committed.
Change::~Change() {
    for (Op& op : ops_) {
        store::wipe(op.content);
    }
}

void Change::put(std::string name, std::string content) {
    ops_.push_back(Op{Kind::Put, std::move(name), std::move(content)});
}

// keep and expected are filled in at commit time from the file's size then, so an append never
// reports a Conflict.
void Change::append(std::string name, std::string content) {
    Op op{Kind::Tail, std::move(name), std::move(content)};
    op.appendAtEnd = true;
    ops_.push_back(std::move(op));
}

void Change::replaceTail(std::string name, std::uintmax_t keep, std::uintmax_t expectedSize,
                         std::string tail) {
    Op op{Kind::Tail, std::move(name), std::move(tail)};
    op.keep = keep;
    op.expected = expectedSize;
    ops_.push_back(std::move(op));
}

void Change::drop(std::string name) {
    ops_.push_back(Op{Kind::Drop, std::move(name), {}});
}

// Checks run in order under the exclusive lock; the first error is returned and nothing is
// written.
void Change::require(std::function<std::error_code()> check) {
    checks_.push_back(std::move(check));
}

std::error_code Change::commit() {
    // Both are reset, so committed() and failedFile() describe only the latest call.
    committed_ = false;
    failed_.clear();
    std::error_code ec;
    const store::FolderLock lock = lockForWriting(folder_, ec);
    if (!lock.held()) {
        return ec;
    }
    step("locked");
    for (const auto& check : checks_) {
        if (auto e = check()) {
            return e;
        }
    }
    return commitLocked();
}

std::error_code Change::commitLocked() {
    const auto journalPath = folder_.fileByName(kJournalFile);
    Journal journal;
    std::set<std::string, std::less<>> names;
    std::vector<fs::path> stagedPaths;
    const auto dropStaged = [&] {
        for (const auto& p : stagedPaths) {
            (void)store::removeFile(p);
        }
    };
    // One journal entry is pushed for each operation, in the same order, so journal.entries[i]
    // always belongs to ops_[i]; the tail loop below relies on this.
    for (Op& op : ops_) {
        const auto path = folder_.fileByName(op.name);
        // The set rejects a second operation on the same name; everything staged so far is removed
        // first.
        if (!path || !isDataFileName(op.name) || !names.insert(op.name).second) {
            dropStaged();
            return badName(); // one operation per file, and only on data files
        }
        if (op.kind == Kind::Tail) {
            const auto size = store::fileSize(*path);
            Entry e;
            e.kind = "tail";
            e.name = op.name;
            e.existed = size.has_value();
            e.size = size.value_or(0);
            // An append to a 10-byte file gets keep = expected = 10, so the checks below always
            // pass for it.
            if (op.appendAtEnd) {
                op.keep = op.expected = e.size;
            }
            // replaceTail with keep 4 and expected 12 on a file that now has 13 bytes stops here
            // with Conflict.
            if (e.size != op.expected || op.keep > e.size) {
                dropStaged();
                return make_error_code(Errc::Conflict);
            }
            e.keep = op.keep;
            std::error_code ec;
            if (e.size > e.keep) {
                auto old = store::readFrom(*path, e.keep, ec);
                if (!old) {
                    dropStaged();
                    return ec;
                }
                e.oldTail = std::move(*old);
            }
            journal.entries.push_back(std::move(e));
        } else if (op.kind == Kind::Put) {
            Entry e;
            e.kind = "put";
            e.name = op.name;
            e.staged = stagedName(op.name);
            const auto staged = folder_.fileByName(e.staged);
            // The path is recorded before writing, so dropStaged also removes a staged file whose
            // write failed.
            stagedPaths.push_back(*staged);
            if (auto ec = store::replaceAtomically(*staged, op.content)) {
                dropStaged();
                failed_ = op.name;
                return ec;
            }
            journal.entries.push_back(std::move(e));
        } else {
            Entry e;
            e.kind = "drop";
            e.name = op.name;
            journal.entries.push_back(std::move(e));
        }
    }
    step("staged");
    // Puts and drops touch no target before the commit form, so the undo form is written only when
    // a tail is replaced.
    const bool tails =
        std::any_of(ops_.begin(), ops_.end(), [](const Op& op) { return op.kind == Kind::Tail; });
    if (tails) {
        if (auto ec = store::replaceAtomically(*journalPath, journalText(journal))) {
            (void)store::removeFile(*journalPath);
            dropStaged();
            return ec;
        }
        step("undo");
        std::vector<size_t> applied;
        // Puts back the tails written so far. When one cannot be put back, the journal and staged
        // files stay for the next recover; staged files are removed here only after the journal is
        // gone.
        const auto undo = [&](std::error_code ec, const std::string& failed) {
            failed_ = failed;
            // A tail that failed was put back by its own write; the ones written before it are
            // put back here. What cannot be put back is settled by the next recover.
            for (size_t i : applied) {
                if (undoTail(folder_, journal.entries[i])) {
                    return ec;
                }
            }
            if (!store::removeFile(*journalPath)) {
                dropStaged();
            }
            return ec;
        };
        for (size_t i = 0; i < ops_.size(); ++i) {
            const Op& op = ops_[i];
            if (op.kind != Kind::Tail) {
                continue;
            }
            const Entry& e = journal.entries[i];
            const auto path = *folder_.fileByName(op.name);
            std::error_code ec;
            // A missing file is created empty first, so replaceTail has a file to write into at
            // offset 0.
            if (!e.existed && (ec = store::createIfMissing(path))) {
                return undo(ec, op.name);
            }
            if ((ec = store::replaceTail(path, e.size, e.keep, op.content))) {
                if (!e.existed) {
                    (void)store::removeFile(path);
                }
                return undo(ec, op.name);
            }
            applied.push_back(i);
        }
        step("tails");
    }
    // The commit form replaces the undo form atomically; the change happens at that replace.
    journal.commit = true;
    if (auto ec = store::replaceAtomically(*journalPath, journalText(journal))) {
        // A failure after the rename still leaves the commit form in place: then the change
        // stands. Otherwise the undo form (or no journal) does, and the change is undone.
        const auto now = store::readFile(*journalPath);
        // The journal is read again to see which form is actually on disk after the failed write.
        const auto landed = now ? parseJournal(*now) : std::nullopt;
        if (!landed || !landed->commit) {
            // Without tails there was no undo form, so a journal here is removed and settleJournal
            // then finds nothing; with tails, settleJournal puts them back from the undo form.
            if (!tails) {
                (void)store::removeFile(*journalPath);
            }
            if (!settleJournal(folder_)) {
                dropStaged();
            }
            return ec;
        }
    }
    // Set before redo: from here on an error still leaves the change standing.
    committed_ = true;
    step("commit");
    if (auto ec = redo(folder_, journal)) {
        return ec; // decided: the next recover finishes it
    }
    step("applied");
    // Removing the journal is the last step; its error is the result.
    return store::removeFile(*journalPath);
}

} // namespace quorvel::vault

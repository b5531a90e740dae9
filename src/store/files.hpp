#pragma once
// The one module through which the program touches its files. New files are owner-only (0600),
// new folders 0700. A file is replaced atomically: a temporary file created exclusively in the
// same folder, written, flushed, renamed over the target, and the folder flushed. Appends are
// written in one call and flushed; a failed append leaves the file as it was.
//
// Every open goes through the folder (openat) and refuses a symbolic link as the file itself
// (O_NOFOLLOW): a link planted in a shared data folder never leads a write or a read elsewhere.
// readDocument is the one reader that follows links, for files the user chose.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvel::store {

namespace fs = std::filesystem;

// Prefix of the temporary files of an atomic replace. No data file can have such a name: data
// files begin with "._".
inline constexpr std::string_view kTempPrefix = ".quorvel-tmp-";

// Reads a whole file. nullopt when it does not exist or cannot be read (ec tells which).
std::optional<std::string> readFile(const fs::path& path, std::error_code& ec);
std::optional<std::string> readFile(const fs::path& path);

// Reads a whole file the user chose (a document): a symbolic link is followed.
std::optional<std::string> readDocument(const fs::path& path, std::error_code& ec);

// Lines of a file (see text::splitLines); empty when the file is missing. existed tells whether
// it was there.
std::vector<std::string> readLines(const fs::path& path, bool* existed = nullptr,
                                   bool dropUnterminated = false);

bool exists(const fs::path& path);

// Replaces (or creates) path with content, atomically.
std::error_code replaceAtomically(const fs::path& path, std::string_view content);

// Writes a scratch file (0600), replacing one of that name, without flushing it: for copies that
// nothing relies on after a crash (a staging folder that is removed at once).
std::error_code writeScratch(const fs::path& path, std::string_view content);

// Appends content in one write and flushes it. Creates the file (0600) when missing. On a
// failure the file is cut back to its former length.
std::error_code appendDurable(const fs::path& path, std::string_view content);

// Appends whole lines (content ends in "\n"): the file is first made to end in "\n" whatever
// its tail holds (see lineEndsAsLf: the line ends after the last line's text become "\n", one
// each, a last line without one is ended), so that the first new line is a line of its own and
// no line before it changes. On a failure the file is put back as it was.
std::error_code appendLines(const fs::path& path, std::string_view content);

// How a text's tail becomes one that ends in "\n": the line ends after its last line's text
// (from offset keep on) are replaced by ends, one "\n" for each of them ("\r\n", "\r" and "\n"
// alike), or one "\n" follows a last line that has none. An empty text stays empty.
struct TailFix {
    size_t keep = 0;
    std::string ends;
};
TailFix lineEndsAsLf(std::string_view content);

// Replaces the bytes of a file from offset keep to its end with content, flushed. expectedSize
// is the size the caller saw; a file of another size is left alone (EAGAIN). On a failure the
// file is put back as it was.
std::error_code replaceTail(const fs::path& path, std::uintmax_t expectedSize, std::uintmax_t keep,
                            std::string_view content);

// Creates an empty file (0600) when none exists; an existing one is left untouched.
std::error_code createIfMissing(const fs::path& path);

// Size of a file, or nullopt when it is missing.
std::optional<std::uintmax_t> fileSize(const fs::path& path);

// Puts a file's tail back as it was: its bytes from keep on become old (what was on disk there
// before a change wrote a new tail), flushed. No fault is injected here and no write budget
// applies: the bytes were on disk before, and the new tail's space is given back.
std::error_code restoreTail(const fs::path& path, std::uintmax_t keep, std::string_view old);

// The bytes of a file from offset from to its end (empty when from is at or beyond the end).
// nullopt when the file cannot be read (ec tells why; ENOENT when it is missing).
std::optional<std::string> readFrom(const fs::path& path, std::uintmax_t from, std::error_code& ec);

// Cuts a file back to size bytes and flushes it.
std::error_code truncateTo(const fs::path& path, std::uintmax_t size);

// Cuts a file whose last line lacks its line end back to the end of its last whole line.
std::error_code trimTornLastLine(const fs::path& path);

// Renames, then flushes the folder. Both paths must be in the same folder.
std::error_code renameDurable(const fs::path& from, const fs::path& to);

// Deletes a file; a missing file is no error.
std::error_code removeFile(const fs::path& path);

// Creates a folder with its missing parents; the folders created are 0700.
std::error_code makeFolders(const fs::path& path);

// Fault injection for tests: when set, the hook is asked before each step of a write and a true
// answer makes that step fail with the fault error (EIO unless set). Steps are named "open",
// "write", "fsync", "rename" and "remove" (a deletion).
using FaultHook = std::function<bool(std::string_view step, const fs::path& path)>;
void setFaultHook(FaultHook hook);
void setFaultError(int error);
// A full disk for tests: writes may put at most bytes more on disk in all; the write that
// crosses the limit puts what fits and fails with ENOSPC. nullopt lifts the limit.
void setWriteBudget(std::optional<std::uintmax_t> bytes);

// Our own leftovers in a folder the program opens: removes the temporary files of replaces that
// a kill cut short (names beginning with kTempPrefix, not the side files of a paired replace,
// which their marker settles), but only while no other process holds an advisory lock (flock)
// on the folder: a writer holds it exclusively while it rewrites files, and every replace holds
// it shared while its temporary file exists. Returns the number removed.
size_t removeStaleTemporaries(const fs::path& folder);
// The same for a caller that holds the folder's exclusive lock itself (then every temporary is
// stale).
size_t removeStaleTemporariesLocked(const fs::path& folder);

// Tightens loose modes where the program keeps its data: the folder to 0700 and every data file
// in it (names beginning with "._", and our temporaries) to 0600. Links are left alone.
void tightenModes(const fs::path& folder);

// The current folder of the program: every data file is found by its bare name here.
class Folder {
public:
    Folder() = default;
    explicit Folder(fs::path root) : root_(std::move(root)) {}

    const fs::path& root() const { return root_; }

    // The file of that bare name in this folder. nullopt for a name that is not a bare file
    // name (empty, ".", "..", or holding "/" or a NUL), so no name ever reaches outside.
    std::optional<fs::path> fileByName(std::string_view name) const;

private:
    fs::path root_;
};

} // namespace quorvel::store

namespace quorvel::store {

// Empties a folder: its items are counted once and that many first items are removed, folders
// emptied first (links are removed, never followed). With deleteSelf the folder itself goes
// too. A missing folder is no error.
std::error_code deleteDirectoryContents(const fs::path& folder, bool deleteSelf);

} // namespace quorvel::store

namespace quorvel::store {

// A new file written in pieces and put in place only once it is whole: a file without a name
// (or, where the file system cannot make one, a temporary file created exclusively) in the
// target's folder, 0600, written, flushed, then given its name and the folder flushed. Until
// then the target is untouched; an unfinished file is removed when the object goes, and an
// unnamed one leaves nothing behind even when the program is killed. Fault injection names the
// target, as for replaceAtomically.
class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Creates the temporary file beside target.
    std::error_code open(const fs::path& target);
    std::error_code write(std::string_view data);
    // Flushes the file and names it target, replacing a file of that name.
    std::error_code commitReplacing();
    // Flushes the file and names it target or, when that name is taken by anything, the first
    // free variant of it (see freeVariant); never replaces a file. *placed gets the path used.
    std::error_code commitNew(fs::path* placedAt);
    // Removes the temporary file.
    void discard();

private:
    std::error_code finishWriting();
    // Gives the written file the name; 0 or -1 with errno.
    int placeAt(const fs::path& name, bool replace);
    // After placeAt: closes the file and flushes the folder.
    std::error_code placed();

    static constexpr std::uint64_t kWriteBehind = 8u << 20;

    fs::path target_;
    fs::path temp_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
    std::uint64_t started_ = 0; // written back from here on not yet asked for
};

// The n-th name tried for a new file: n = 1 is the name itself, then "name 2.txt",
// "name 3.txt", ... (the number before the last extension; a name without one, or that begins
// with its only dot, takes it at the end).
fs::path freeVariant(const fs::path& target, int n);

} // namespace quorvel::store

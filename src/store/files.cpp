/*
 * Reads and writes the program's files so that a crash or a failed step leaves each file either as
 * it was or whole. Most opens go through a descriptor of the parent folder with O_NOFOLLOW and
 * keep only regular files. Tail changes save the old bytes, write, truncate, fsync, and put the
 * old bytes back on any failure. Whole-file replaces write an exclusively created temporary under
 * a shared flock on the folder, then rename and flush the folder; the stale-temporary cleaner
 * needs that flock exclusively. StagedFile is used as open, then write any number of times, then
 * commitReplacing or commitNew. The fault hook, fault error and write budget are process-wide test
 * state behind one mutex.
 */
#include "store/files.hpp"

#include "text/text.hpp"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::store {

namespace {

// Guards g_hook, g_faultError and g_writeBudget; every access takes it only briefly.
std::mutex g_hookMutex;
FaultHook g_hook;
// Error reported by each step the hook makes fail.
int g_faultError = EIO;
// nullopt means no limit; otherwise the bytes still allowed across all later writes, lowered by
// allowedBytes.
std::optional<std::uintmax_t> g_writeBudget;

// The hook is copied under the lock and called outside it, so a hook may itself call setFaultHook
// or setFaultError without deadlocking on the non-recursive mutex.
bool injectFault(std::string_view step, const fs::path& path) {
    FaultHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    return hook && hook(step, path);
}

// Reads errno at the moment of the call, so it must come right after the failing call, before
// anything else can overwrite errno.
std::error_code lastError() {
    return {errno, std::generic_category()};
}
std::error_code injectedError() {
    std::lock_guard lock(g_hookMutex);
    return {g_faultError, std::generic_category()};
}

// How many of want bytes the write budget lets through (all of them without a budget).
size_t allowedBytes(size_t want) {
    std::lock_guard lock(g_hookMutex);
    if (!g_writeBudget) {
        return want;
    }
    // Example: want 100 with 30 left gives 30 and leaves 0, so every later write gets 0 bytes and
    // fails with ENOSPC.
    const size_t allowed = static_cast<size_t>(std::min<std::uintmax_t>(want, *g_writeBudget));
    *g_writeBudget -= allowed;
    return allowed;
}

// Owns one descriptor and closes it when destroyed; it cannot be copied, so exactly one owner
// closes it.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor over without closing it; the caller then owns it.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held before taking the new one; reset(-1) simply closes.
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// An empty folder path (the parent of a bare name such as "a.txt") means the current folder.
int openFolder(const fs::path& folder) {
    return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// An flock on a folder, taken without waiting (see removeStaleTemporaries).
class FolderFlock {
public:
    enum class Mode { Shared, Exclusive };
    FolderFlock(const fs::path& folder, Mode mode);
    ~FolderFlock();
    FolderFlock(const FolderFlock&) = delete;
    FolderFlock& operator=(const FolderFlock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// When the folder cannot be opened or the lock is taken elsewhere (EWOULDBLOCK with LOCK_NB), fd
// closes the descriptor and held() stays false; only EINTR is retried.
inline FolderFlock::FolderFlock(const fs::path& folder, Mode mode) {
    Fd fd(openFolder(folder));
    if (fd.get() < 0) {
        return;
    }
    const int op = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    int rc = 0;
    while ((rc = ::flock(fd.get(), op)) != 0 && errno == EINTR) {
    }
    if (rc == 0) {
        fd_ = fd.release();
    }
}

inline FolderFlock::~FolderFlock() {
    if (fd_ >= 0) {
        ::close(fd_); // closing the descriptor releases the lock
    }
}

// A file opened through its folder, never through a link.
struct FolderFile {
    Fd dir;
    Fd file;
    std::string name;
};

// Fills out in place: out.dir stays open as long as out, and the mode 0600 applies only when flags
// create the file. A final symbolic link makes openat fail (ELOOP); a bad name or non-regular file
// gives EINVAL.
std::error_code openInFolder(const fs::path& path, int flags, FolderFile& out) {
    out.name = path.filename().string();
    if (out.name.empty() || out.name == "." || out.name == "..") {
        return std::make_error_code(std::errc::invalid_argument);
    }
    out.dir.reset(openFolder(path.parent_path()));
    if (out.dir.get() < 0) {
        return lastError();
    }
    // O_NONBLOCK: a planted FIFO must not hang the program; it is refused below.
    out.file.reset(::openat(out.dir.get(), out.name.c_str(),
                            flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (out.file.get() < 0) {
        return lastError();
    }
    // The check uses the opened descriptor, so the file examined is the file that is later read or
    // written.
    struct stat st {};
    if (::fstat(out.file.get(), &st) != 0) {
        return lastError();
    }
    if (!S_ISREG(st.st_mode)) {
        out.file.reset(-1);
        return std::make_error_code(std::errc::invalid_argument);
    }
    return {};
}

// With at, each pwrite goes to an explicit offset; without it, write goes to the file's current
// position. The budget is taken once before the loop, so a write that crosses it puts the allowed
// prefix on disk and then reports ENOSPC.
std::error_code writeAll(int fd, std::string_view data, const fs::path& path,
                         std::optional<off_t> at = std::nullopt) {
    if (injectFault("write", path)) {
        return injectedError();
    }
    const size_t allowed = allowedBytes(data.size());
    const char* p = data.data();
    size_t left = allowed;
    off_t offset = at.value_or(0);
    while (left > 0) {
        ssize_t n = at ? ::pwrite(fd, p, left, offset) : ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        p += n;
        offset += n;
        left -= static_cast<size_t>(n);
    }
    // Example: 10 bytes with a budget of 4 writes 4 bytes, then returns ENOSPC.
    if (allowed < data.size()) {
        return std::make_error_code(std::errc::no_space_on_device);
    }
    return {};
}

// Puts bytes back without the fault injection (what a failed write restores was on disk).
void restoreBytes(int fd, std::string_view data, off_t at, off_t size) {
    // Its errors are ignored: it runs after a failure, and that earlier error is what the caller
    // returns. A zero or failed write stops the loop, but the truncation to size still runs.
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::pwrite(fd, p, left, at);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        p += n;
        at += n;
        left -= static_cast<size_t>(n);
    }
    (void)::ftruncate(fd, size);
    (void)::fsync(fd);
}

std::error_code syncFd(int fd, const fs::path& path) {
    if (injectFault("fsync", path)) {
        return injectedError();
    }
    if (::fsync(fd) != 0) {
        return lastError();
    }
    return {};
}

// EINVAL is taken as success, since some file systems cannot fsync a folder.
std::error_code syncFolderFd(int fd) {
    if (::fsync(fd) != 0 && errno != EINVAL) {
        return lastError();
    }
    return {};
}

std::error_code syncFolder(const fs::path& folder) {
    Fd guard(openFolder(folder));
    if (guard.get() < 0) {
        return lastError();
    }
    return syncFolderFd(guard.get());
}

// 12 characters from a 36-character set; sizeof counts the terminating NUL, hence the minus one.
std::string randomSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(12, 'x');
    for (char& c : s) {
        c = kChars[randombytes_uniform(sizeof(kChars) - 1)];
    }
    return s;
}

// Sets ec only on failure and never clears it; the public readers clear it first.
std::optional<std::string> readAll(int fd, std::error_code& ec) {
    std::string out;
    struct stat st {};
    // The size from fstat is only a capacity hint; reading goes on until read returns 0, so bytes
    // added meanwhile are read too.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        out.reserve(static_cast<size_t>(st.st_size));
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ec = lastError();
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Replaces the bytes from keep to the end of an open file (of size bytes) with content.
std::error_code replaceTailFd(int fd, const fs::path& path, off_t size, off_t keep,
                              std::string_view content) {
    // Needs keep <= size. The old tail is saved first so any failure below can restore it.
    // Example: size 100, keep 90, 5 bytes of content: saves 10 bytes, writes 5 at 90, truncates to
    // 95, fsyncs.
    std::string saved(static_cast<size_t>(size - keep), '\0');
    if (!saved.empty() &&
        ::pread(fd, saved.data(), saved.size(), keep) != static_cast<ssize_t>(saved.size())) {
        // A short read with errno 0 still counts as a failure, reported as EIO.
        return errno != 0 ? lastError() : std::make_error_code(std::errc::io_error);
    }
    std::error_code ec = writeAll(fd, content, path, keep);
    const off_t end = keep + static_cast<off_t>(content.size());
    // Only a shorter tail needs cutting; a longer one (20 bytes at 90 gives end 110) already
    // extends the file.
    if (!ec && end < size && ::ftruncate(fd, end) != 0) {
        ec = lastError();
    }
    if (!ec) {
        ec = syncFd(fd, path);
    }
    // Any failure, fsync included, writes the saved bytes back and cuts the file to its old size.
    if (ec) {
        restoreBytes(fd, saved, keep, size);
    }
    return ec;
}

} // namespace

void setFaultHook(FaultHook hook) {
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

void setFaultError(int error) {
    std::lock_guard lock(g_hookMutex);
    g_faultError = error;
}

void setWriteBudget(std::optional<std::uintmax_t> bytes) {
    std::lock_guard lock(g_hookMutex);
    g_writeBudget = bytes;
}

// Errors include ENOENT for a missing file, ELOOP for a link and EINVAL for a non-regular file.
std::optional<std::string> readFile(const fs::path& path, std::error_code& ec) {
    ec.clear();
    FolderFile f;
    if ((ec = openInFolder(path, O_RDONLY, f))) {
        return std::nullopt;
    }
    return readAll(f.file.get(), ec);
}

std::optional<std::string> readFile(const fs::path& path) {
    std::error_code ec;
    return readFile(path, ec);
}

std::optional<std::string> readDocument(const fs::path& path, std::error_code& ec) {
    ec.clear();
    // A plain open: links are followed and the file type is not checked.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        ec = lastError();
        return std::nullopt;
    }
    return readAll(fd.get(), ec);
}

// Any read failure, not only a missing file, sets existed to false and gives no lines.
std::vector<std::string> readLines(const fs::path& path, bool* existed, bool dropUnterminated) {
    std::error_code ec;
    auto content = readFile(path, ec);
    if (existed != nullptr) {
        *existed = content.has_value();
    }
    if (!content) {
        return {};
    }
    return text::splitLines(*content, dropUnterminated);
}

// lstat: a dangling symbolic link counts as existing.
bool exists(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Steps: check the name, open the folder, take the shared flock, create a unique temporary, write,
// fsync, close, rename over the name, fsync the folder. The target is untouched until the rename.
std::error_code replaceAtomically(const fs::path& path, std::string_view content) {
    const fs::path folder = path.parent_path();
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (injectFault("open", path)) {
        return injectedError();
    }
    Fd dir(openFolder(folder));
    if (dir.get() < 0) {
        return lastError();
    }
    // Shared: a cleaner of stale temporaries waits for no one and skips while we write.
    FolderFlock lock(folder, FolderFlock::Mode::Shared);
    std::string temp;
    int fd = -1;
    // Up to 16 random names; only EEXIST moves on to another, so 16 collisions in a row return
    // EEXIST.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = std::string(kTempPrefix) + randomSuffix();
        fd = ::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
        if (fd < 0 && errno != EEXIST) {
            return lastError();
        }
    }
    if (fd < 0) {
        return lastError();
    }
    Fd guard(fd);
    std::error_code ec = writeAll(fd, content, path);
    if (!ec) {
        ec = syncFd(fd, path);
    }
    // close is checked because it can report a write error; release keeps guard from closing the
    // descriptor a second time.
    if (!ec && ::close(guard.release()) != 0) {
        ec = lastError();
    }
    if (!ec && injectFault("rename", path)) {
        ec = injectedError();
    }
    // Both names are looked up through the same folder descriptor, so the rename replaces the name
    // atomically within that folder.
    if (!ec && ::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) {
        ec = lastError();
    }
    // Any failure after creation removes the temporary, so no partial file is left under the
    // prefix.
    if (ec) {
        ::unlinkat(dir.get(), temp.c_str(), 0);
        return ec;
    }
    // Flushing the folder makes the rename itself survive a crash.
    return syncFolderFd(dir.get());
}

// The path is used as given, not through a folder descriptor. Unlinking first removes any entry of
// that name, a link itself included, so O_EXCL then creates a new file instead of opening an
// existing one.
std::error_code writeScratch(const fs::path& path, std::string_view content) {
    if (injectFault("open", path)) {
        return injectedError();
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return lastError();
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return lastError();
    }
    Fd guard(fd);
    if (auto ec = writeAll(fd, content, path)) {
        return ec;
    }
    if (::close(guard.release()) != 0) {
        return lastError();
    }
    return {};
}

// O_WRONLY is enough: with keep equal to size the saved tail is empty, so replaceTailFd reads
// nothing, and a failure only truncates back to the old size.
std::error_code appendDurable(const fs::path& path, std::string_view content) {
    if (injectFault("open", path)) {
        return injectedError();
    }
    FolderFile f;
    if (auto ec = openInFolder(path, O_WRONLY | O_CREAT, f)) {
        return ec;
    }
    struct stat st {};
    if (::fstat(f.file.get(), &st) != 0) {
        return lastError();
    }
    return replaceTailFd(f.file.get(), path, st.st_size, st.st_size, content);
}

// Read-write, because the existing tail is read before the append.
std::error_code appendLines(const fs::path& path, std::string_view content) {
    if (injectFault("open", path)) {
        return injectedError();
    }
    FolderFile f;
    if (auto ec = openInFolder(path, O_RDWR | O_CREAT, f)) {
        return ec;
    }
    struct stat st {};
    if (::fstat(f.file.get(), &st) != 0) {
        return lastError();
    }
    const off_t size = st.st_size;
    // The line ends at the end of the file, read backwards until the last line's text.
    std::string tail;
    // Reads 4096-byte chunks backwards until one holds a byte other than CR or LF. Example:
    // "abc\r\n\n" (6 bytes) is one chunk, from becomes 0, and keep becomes 3.
    off_t from = size;
    while (from > 0) {
        const off_t chunk = std::min<off_t>(from, 4096);
        std::string part(static_cast<size_t>(chunk), '\0');
        if (::pread(f.file.get(), part.data(), part.size(), from - chunk) != chunk) {
            return lastError();
        }
        from -= chunk;
        tail.insert(0, part);
        // A file made only of line ends is read whole, ending with from at 0; an empty file skips
        // the loop and gets keep 0 with no ends.
        if (tail.find_first_not_of("\r\n") != std::string::npos) {
            break;
        }
    }
    // fix.keep counts from the start of tail, so from is added to make it an offset in the file.
    const TailFix fix = lineEndsAsLf(tail);
    const off_t keep = from + static_cast<off_t>(fix.keep);
    std::string data = fix.ends;
    data.append(content);
    return replaceTailFd(f.file.get(), path, size, keep, data);
}

// Example: "a\r\r\n" gives i = 1; the lone "\r" counts one, the "\r\n" pair another, so the result
// is {1, "\n\n"}. "abc" gives {3, "\n"}.
TailFix lineEndsAsLf(std::string_view content) {
    size_t i = content.size();
    while (i > 0 && (content[i - 1] == '\r' || content[i - 1] == '\n')) {
        --i;
    }
    if (content.empty()) {
        return {0, {}};
    }
    if (i == content.size()) {
        return {i, "\n"}; // a last line without its line end
    }
    // Each line end of the run ("\r\n", "\r" or "\n") becomes one "\n": as many lines as before,
    // and no "\r" left to pair with what follows.
    size_t ends = 0;
    // A "\r" directly followed by "\n" is skipped as one line end; any other "\r" or "\n" counts
    // alone.
    for (size_t j = i; j < content.size(); ++j) {
        if (content[j] == '\r' && j + 1 < content.size() && content[j + 1] == '\n') {
            ++j;
        }
        ++ends;
    }
    return {i, std::string(ends, '\n')};
}

std::error_code replaceTail(const fs::path& path, std::uintmax_t expectedSize, std::uintmax_t keep,
                            std::string_view content) {
    if (injectFault("open", path)) {
        return injectedError();
    }
    FolderFile f;
    if (auto ec = openInFolder(path, O_RDWR, f)) {
        return ec;
    }
    struct stat st {};
    if (::fstat(f.file.get(), &st) != 0) {
        return lastError();
    }
    // The size check lets a caller change a file only if it still has the size the caller saw; a
    // keep past that size is refused the same way, so replaceTailFd always gets keep <= size.
    if (static_cast<std::uintmax_t>(st.st_size) != expectedSize || keep > expectedSize) {
        return std::make_error_code(std::errc::resource_unavailable_try_again);
    }
    return replaceTailFd(f.file.get(), path, st.st_size, static_cast<off_t>(keep), content);
}

// The name goes to openat without the bare-name check used elsewhere.
std::error_code createIfMissing(const fs::path& path) {
    if (injectFault("open", path)) {
        return injectedError();
    }
    const std::string name = path.filename().string();
    Fd dir(openFolder(path.parent_path()));
    if (dir.get() < 0) {
        return lastError();
    }
    int fd = ::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
    if (fd < 0) {
        // O_EXCL fails for an entry of any kind, a link or a folder included, and each of these
        // counts as already present.
        if (errno == EEXIST) {
            return {};
        }
        return lastError();
    }
    Fd guard(fd);
    // A file that cannot be flushed is removed, so a failure leaves no new name behind.
    if (auto ec = syncFd(fd, path)) {
        ::unlinkat(dir.get(), name.c_str(), 0);
        return ec;
    }
    return syncFolderFd(dir.get());
}

// lstat: for a link the link's own size is returned; any lstat failure gives nullopt.
std::optional<std::uintmax_t> fileSize(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uintmax_t>(st.st_size);
}

std::error_code restoreTail(const fs::path& path, std::uintmax_t keep, std::string_view old) {
    FolderFile f;
    if (auto ec = openInFolder(path, O_RDWR, f)) {
        return ec;
    }
    // Truncating first both cuts a longer new tail and sets the length. Example: keep 50, 10 old
    // bytes, file now 80: cut to 60, then the 10 bytes are written at 50.
    const auto end = static_cast<off_t>(keep + old.size());
    if (::ftruncate(f.file.get(), end) != 0) {
        return lastError();
    }
    size_t done = 0;
    while (done < old.size()) {
        const ssize_t n = ::pwrite(f.file.get(), old.data() + done, old.size() - done,
                                   static_cast<off_t>(keep + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? lastError() : std::make_error_code(std::errc::io_error);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(f.file.get()) != 0) {
        return lastError();
    }
    return {};
}

std::optional<std::string> readFrom(const fs::path& path, std::uintmax_t from,
                                    std::error_code& ec) {
    ec.clear();
    FolderFile f;
    if ((ec = openInFolder(path, O_RDONLY, f))) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(f.file.get(), &st) != 0) {
        ec = lastError();
        return std::nullopt;
    }
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    // The length is fixed from fstat; from at or past the end gives an empty string, not an error.
    std::string out(from < size ? static_cast<size_t>(size - from) : 0, '\0');
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(f.file.get(), out.data() + done, out.size() - done,
                                  static_cast<off_t>(from + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A read that returns 0 before the planned length (the file shrank meanwhile) is reported
        // as EIO.
        if (n <= 0) {
            ec = n < 0 ? lastError() : std::make_error_code(std::errc::io_error);
            return std::nullopt;
        }
        done += static_cast<size_t>(n);
    }
    return out;
}

// ftruncate also lengthens a shorter file, filling it with zero bytes.
std::error_code truncateTo(const fs::path& path, std::uintmax_t size) {
    FolderFile f;
    if (auto ec = openInFolder(path, O_WRONLY, f)) {
        return ec;
    }
    if (::ftruncate(f.file.get(), static_cast<off_t>(size)) != 0) {
        return lastError();
    }
    if (::fsync(f.file.get()) != 0) {
        return lastError();
    }
    return {};
}

// A missing file counts as success. A last byte of CR or LF counts as a whole line.
std::error_code trimTornLastLine(const fs::path& path) {
    std::error_code ec;
    auto content = readFile(path, ec);
    if (!content) {
        return ec.value() == ENOENT ? std::error_code{} : ec;
    }
    if (content->empty() || content->back() == '\n' || content->back() == '\r') {
        return {};
    }
    // Example: "a\nbc" keeps 2 bytes ("a\n"); "abc" has no line end and is cut to 0.
    size_t keep = content->find_last_of("\r\n");
    return truncateTo(path, keep == std::string::npos ? 0 : keep + 1);
}

// Uses plain rename on the given paths, not through a folder descriptor, and flushes only the
// destination's folder.
std::error_code renameDurable(const fs::path& from, const fs::path& to) {
    if (injectFault("rename", to)) {
        return injectedError();
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return lastError();
    }
    return syncFolder(to.parent_path());
}

std::error_code removeFile(const fs::path& path) {
    if (injectFault("remove", path)) {
        return injectedError();
    }
    // ENOENT is success, so removing an absent file twice is harmless.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return lastError();
    }
    return {};
}

// Creates one component at a time, mode 0700 less the umask.
std::error_code makeFolders(const fs::path& path) {
    if (path.empty()) {
        return {};
    }
    fs::path current;
    for (const auto& part : path) {
        current /= part;
        // Skips the root and the empty element a trailing slash gives. Example "/a/b/": "/" is
        // skipped, "/a" and "/a/b" are created, and the last element is empty.
        if (part == current.root_path() || part.empty()) {
            continue;
        }
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
            return lastError();
        }
    }
    struct stat st {};
    // EEXIST is accepted even for a non-folder, so the final stat checks that the whole path is a
    // folder.
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::make_error_code(std::errc::not_a_directory);
    }
    return {};
}

namespace {

template <typename F> void forEachName(int dir, F&& visit) {
    // Works on a copy because closedir closes the descriptor fdopendir took; the caller's
    // descriptor stays open.
    int copy = ::dup(dir);
    if (copy < 0) {
        return;
    }
    DIR* d = ::fdopendir(copy);
    if (d == nullptr) {
        ::close(copy);
        return;
    }
    // All names, "." and ".." included, are collected before any visit, so visits that unlink run
    // after readdir is done; visitors filter by prefix.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    for (const std::string& name : names) {
        visit(name);
    }
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

} // namespace

// The non-blocking exclusive lock fails while any replace holds the shared lock or another holder
// has it exclusively.
size_t removeStaleTemporaries(const fs::path& folder) {
    FolderFlock lock(folder, FolderFlock::Mode::Exclusive);
    if (!lock.held()) {
        return 0; // another process of ours is writing: its temporaries are not stale
    }
    return removeStaleTemporariesLocked(folder);
}

size_t removeStaleTemporariesLocked(const fs::path& folder) {
    Fd dir(openFolder(folder));
    if (dir.get() < 0) {
        return 0;
    }
    // Names with this prefix are excluded below and never removed here.
    const std::string pairPrefix = std::string(kTempPrefix) + "pair-";
    size_t removed = 0;
    forEachName(dir.get(), [&](const std::string& name) {
        if (!startsWith(name, kTempPrefix) || startsWith(name, pairPrefix)) {
            return;
        }
        struct stat st {};
        // fstatat does not follow links, so a link is removed itself; folders and other kinds of
        // entry are left.
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) &&
            ::unlinkat(dir.get(), name.c_str(), 0) == 0) {
            ++removed;
        }
    });
    // The folder is flushed only when something was removed, and a flush error is ignored.
    if (removed > 0) {
        (void)syncFolderFd(dir.get());
    }
    return removed;
}

void tightenModes(const fs::path& folder) {
    Fd dir(openFolder(folder));
    if (dir.get() < 0) {
        return;
    }
    struct stat st {};
    // Only group or other bits trigger a change, and only for entries owned by the effective user.
    if (::fstat(dir.get(), &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) {
        (void)::fchmod(dir.get(), 0700);
    }
    forEachName(dir.get(), [&](const std::string& name) {
        if (!startsWith(name, "._") && !startsWith(name, kTempPrefix)) {
            return;
        }
        // O_NOFOLLOW makes links fail to open, so they are skipped; O_NONBLOCK keeps a FIFO from
        // blocking; fchmod acts on the checked descriptor.
        Fd file(::openat(dir.get(), name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat fst {};
        if (file.get() >= 0 && ::fstat(file.get(), &fst) == 0 && S_ISREG(fst.st_mode) &&
            (fst.st_mode & 077) != 0 && fst.st_uid == ::geteuid()) {
            (void)::fchmod(file.get(), 0600);
        }
    });
}

// 255 bytes is the usual limit for one name; the name is only checked, not required to exist.
std::optional<fs::path> Folder::fileByName(std::string_view name) const {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos || name.size() > 255) {
        return std::nullopt;
    }
    return root_ / fs::path(std::string(name));
}

} // namespace quorvel::store

namespace quorvel::store {

std::error_code deleteDirectoryContents(const fs::path& folder, bool deleteSelf) {
    std::error_code ec;
    // symlink_status keeps a link to a folder from counting as a folder. A missing path or a
    // non-folder returns success.
    if (!fs::is_directory(fs::symlink_status(folder, ec))) {
        return {};
    }
    std::vector<fs::path> items;
    // An error while listing returns before anything is removed.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        items.push_back(it->path());
    }
    if (ec) {
        return ec;
    }
    std::error_code first;
    // Each item is still tried after a failure; only the first error is returned.
    for (const fs::path& item : items) {
        std::error_code itemEc;
        if (fs::is_directory(fs::symlink_status(item, itemEc))) {
            if (auto e = deleteDirectoryContents(item, true); e && !first) {
                first = e;
            }
        } else if (!fs::remove(item, itemEc) && itemEc && !first) {
            first = itemEc;
        }
    }
    if (deleteSelf && !fs::remove(folder, ec) && ec && !first) {
        first = ec;
    }
    return first;
}

} // namespace quorvel::store

namespace quorvel::store {

StagedFile::~StagedFile() {
    discard();
}

// Safe to call again: the descriptor and the temporary name are reset once handled.
void StagedFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_); // an unnamed file goes with its descriptor
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

namespace {

// The path through which an open, unnamed file can be given a name.
std::string descriptorPath(int fd) {
    // A Linux procfs path; placeAt links the file through it.
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

std::error_code StagedFile::open(const fs::path& target) {
    // Clears any earlier file, so one object can be opened again.
    discard();
    target_ = target;
    written_ = started_ = 0;
    if (injectFault("open", target)) {
        return injectedError();
    }
    const fs::path folder = target.parent_path();
    // Preferably a file without a name until it is whole: a kill or a crash in the middle
    // leaves nothing behind. Where the file system cannot, a named temporary file.
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        // The unnamed file is used only when its /proc path is reachable, as placeAt needs it;
        // otherwise it is closed and a named temporary is made, with temp_ set so discard removes
        // it.
        if (::access(descriptorPath(fd_).c_str(), F_OK) == 0) {
            return {};
        }
        ::close(fd_);
        fd_ = -1;
    }
    // As in replaceAtomically: 16 attempts, only EEXIST retried.
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        fs::path temp = folder / (std::string(kTempPrefix) + randomSuffix());
        fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            temp_ = std::move(temp);
        } else if (errno != EEXIST) {
            return lastError();
        }
    }
    return fd_ < 0 ? lastError() : std::error_code{};
}

// A failed write leaves the counters unchanged and the object open; the caller decides whether to
// discard.
std::error_code StagedFile::write(std::string_view data) {
    if (fd_ < 0) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    if (auto ec = writeAll(fd_, data, target_)) {
        return ec;
    }
    // Large files: the system starts writing what is there while more is produced, so that the
    // flush at the end has little left to wait for.
    written_ += data.size();
    // kWriteBehind is 8 MiB. Example: three 3 MiB writes reach 9 MiB, so writeback of bytes 0 to 9
    // MiB starts and started_ becomes 9 MiB; the call does not wait and its result is ignored.
    if (written_ - started_ >= kWriteBehind) {
        ::sync_file_range(fd_, static_cast<off_t>(started_),
                          static_cast<off_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
    return {};
}

// The flush comes before the file gets any name, so the name only ever shows whole contents.
std::error_code StagedFile::finishWriting() {
    if (fd_ < 0) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    std::error_code ec = syncFd(fd_, target_);
    // The "rename" fault is asked here, before naming, so an injected fault also discards the
    // file.
    if (!ec && injectFault("rename", target_)) {
        ec = injectedError();
    }
    if (ec) {
        discard();
    }
    return ec;
}

// Returns -1 with errno set by the failing call, which callers read at once.
int StagedFile::placeAt(const fs::path& name, bool replace) {
    if (temp_.empty()) {
        // The unnamed file gets the name; linking never replaces.
        if (!replace) {
            // AT_SYMLINK_FOLLOW makes linkat link the file the /proc entry points to rather than
            // the entry itself; linkat fails with EEXIST when the name is taken.
            return ::linkat(AT_FDCWD, descriptorPath(fd_).c_str(), AT_FDCWD, name.c_str(),
                            AT_SYMLINK_FOLLOW);
        }
        // To replace, the unnamed file first gets a random temporary name, recorded in temp_ so a
        // failure removes it, and is then renamed over the target.
        for (int attempt = 0; attempt < 16; ++attempt) {
            fs::path temp = name.parent_path() / (std::string(kTempPrefix) + randomSuffix());
            if (::linkat(AT_FDCWD, descriptorPath(fd_).c_str(), AT_FDCWD, temp.c_str(),
                         AT_SYMLINK_FOLLOW) == 0) {
                temp_ = std::move(temp);
                break;
            }
            if (errno != EEXIST) {
                return -1;
            }
        }
        if (temp_.empty()) {
            return -1;
        }
    }
    // rename replaces an existing target atomically.
    if (replace) {
        return ::rename(temp_.c_str(), name.c_str());
    }
    // Renaming without replacing (or, where the file system cannot, a hard link) fails with
    // EEXIST when the name is taken.
    int done = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE);
    // EINVAL or ENOSYS means the flag or the call is unsupported; link then refuses a taken name
    // with EEXIST, and the temporary name is dropped only after the link succeeds.
    if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {
        done = ::link(temp_.c_str(), name.c_str());
        if (done == 0) {
            ::unlink(temp_.c_str());
        }
    }
    return done;
}

std::error_code StagedFile::placed() {
    // Clearing temp_ and fd_ first keeps a later discard from unlinking or closing the file that
    // now holds its name.
    temp_.clear();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        return lastError();
    }
    return syncFolder(target_.parent_path());
}

std::error_code StagedFile::commitReplacing() {
    if (auto ec = finishWriting()) {
        return ec;
    }
    if (placeAt(target_, true) != 0) {
        // errno is read before discard, whose close and unlink could change it.
        auto ec = lastError();
        discard();
        return ec;
    }
    return placed();
}

std::error_code StagedFile::commitNew(fs::path* placedAt) {
    if (auto ec = finishWriting()) {
        return ec;
    }
    // Nothing is ever replaced, also when another program takes a name in between.
    for (int n = 1; n < 100000; ++n) {
        const fs::path name = freeVariant(target_, n);
        if (placeAt(name, false) == 0) {
            if (placedAt != nullptr) {
                *placedAt = name;
            }
            return placed();
        }
        if (errno != EEXIST) {
            auto ec = lastError();
            discard();
            return ec;
        }
    }
    discard();
    return std::make_error_code(std::errc::file_exists);
}

// Example: "report.txt", 3 gives "report 3.txt"; "a.tar.gz", 2 gives "a.tar 2.gz"; ".profile", 2
// gives ".profile 2"; "README", 2 gives "README 2".
fs::path freeVariant(const fs::path& target, int n) {
    if (n <= 1) {
        return target;
    }
    const std::string name = target.filename().string();
    const size_t dot = name.rfind('.');
    const std::string number = " " + std::to_string(n);
    std::string variant = dot == std::string::npos || dot == 0
                              ? name + number
                              : name.substr(0, dot) + number + name.substr(dot);
    return target.parent_path() / variant;
}

} // namespace quorvel::store

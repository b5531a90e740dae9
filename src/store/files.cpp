#include "store/files.hpp"

#include "text/text.hpp"

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::store {

namespace {

std::mutex g_hookMutex;
FaultHook g_hook;

bool injectFault(std::string_view step, const fs::path& path) {
    FaultHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    return hook && hook(step, path);
}

std::error_code lastError() {
    return {errno, std::generic_category()};
}
std::error_code injectedError() {
    return {EIO, std::generic_category()};
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

std::error_code writeAll(int fd, std::string_view data, const fs::path& path) {
    if (injectFault("write", path)) {
        return injectedError();
    }
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return {};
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

std::error_code syncFolder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    Fd guard(fd);
    if (::fsync(fd) != 0 && errno != EINVAL) {
        return lastError();
    }
    return {};
}

std::string randomSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(12, 'x');
    for (char& c : s) {
        c = kChars[randombytes_uniform(sizeof(kChars) - 1)];
    }
    return s;
}

} // namespace

void setFaultHook(FaultHook hook) {
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

std::optional<std::string> readFile(const fs::path& path, std::error_code& ec) {
    ec.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ec = lastError();
        return std::nullopt;
    }
    Fd guard(fd);
    std::string out;
    struct stat st {};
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

std::optional<std::string> readFile(const fs::path& path) {
    std::error_code ec;
    return readFile(path, ec);
}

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

bool exists(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::error_code replaceAtomically(const fs::path& path, std::string_view content) {
    const fs::path folder = path.parent_path();
    fs::path temp;
    int fd = -1;
    if (injectFault("open", path)) {
        return injectedError();
    }
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = folder / (std::string(kTempPrefix) + randomSuffix());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
    if (!ec && ::close(guard.release()) != 0) {
        ec = lastError();
    }
    if (!ec && injectFault("rename", path)) {
        ec = injectedError();
    }
    if (!ec && ::rename(temp.c_str(), path.c_str()) != 0) {
        ec = lastError();
    }
    if (ec) {
        ::unlink(temp.c_str());
        return ec;
    }
    return syncFolder(folder);
}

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

std::error_code appendDurable(const fs::path& path, std::string_view content) {
    if (injectFault("open", path)) {
        return injectedError();
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return lastError();
    }
    Fd guard(fd);
    if (auto ec = writeAll(fd, content, path)) {
        return ec;
    }
    if (auto ec = syncFd(fd, path)) {
        return ec;
    }
    if (::close(guard.release()) != 0) {
        return lastError();
    }
    return {};
}

std::error_code createIfMissing(const fs::path& path) {
    if (injectFault("open", path)) {
        return injectedError();
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            return {};
        }
        return lastError();
    }
    Fd guard(fd);
    if (auto ec = syncFd(fd, path)) {
        return ec;
    }
    return syncFolder(path.parent_path());
}

std::optional<std::uintmax_t> fileSize(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uintmax_t>(st.st_size);
}

std::error_code truncateTo(const fs::path& path, std::uintmax_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    Fd guard(fd);
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        return lastError();
    }
    if (::fsync(fd) != 0) {
        return lastError();
    }
    return {};
}

std::error_code trimTornLastLine(const fs::path& path) {
    std::error_code ec;
    auto content = readFile(path, ec);
    if (!content) {
        return ec.value() == ENOENT ? std::error_code{} : ec;
    }
    if (content->empty() || content->back() == '\n' || content->back() == '\r') {
        return {};
    }
    size_t keep = content->find_last_of("\r\n");
    return truncateTo(path, keep == std::string::npos ? 0 : keep + 1);
}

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
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return lastError();
    }
    return {};
}

std::error_code makeFolders(const fs::path& path) {
    if (path.empty()) {
        return {};
    }
    fs::path current;
    for (const auto& part : path) {
        current /= part;
        if (part == current.root_path() || part.empty()) {
            continue;
        }
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
            return lastError();
        }
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::make_error_code(std::errc::not_a_directory);
    }
    return {};
}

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
    if (!fs::is_directory(fs::symlink_status(folder, ec))) {
        return {};
    }
    std::vector<fs::path> items;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        items.push_back(it->path());
    }
    if (ec) {
        return ec;
    }
    std::error_code first;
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
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

std::error_code StagedFile::open(const fs::path& target) {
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
        if (::access(descriptorPath(fd_).c_str(), F_OK) == 0) {
            return {};
        }
        ::close(fd_);
        fd_ = -1;
    }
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
    if (written_ - started_ >= kWriteBehind) {
        ::sync_file_range(fd_, static_cast<off_t>(started_),
                          static_cast<off_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
    return {};
}

std::error_code StagedFile::finishWriting() {
    if (fd_ < 0) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    std::error_code ec = syncFd(fd_, target_);
    if (!ec && injectFault("rename", target_)) {
        ec = injectedError();
    }
    if (ec) {
        discard();
    }
    return ec;
}

int StagedFile::placeAt(const fs::path& name, bool replace) {
    if (temp_.empty()) {
        // The unnamed file gets the name; linking never replaces.
        if (!replace) {
            return ::linkat(AT_FDCWD, descriptorPath(fd_).c_str(), AT_FDCWD, name.c_str(),
                            AT_SYMLINK_FOLLOW);
        }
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
    if (replace) {
        return ::rename(temp_.c_str(), name.c_str());
    }
    // Renaming without replacing (or, where the file system cannot, a hard link) fails with
    // EEXIST when the name is taken.
    int done = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE);
    if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {
        done = ::link(temp_.c_str(), name.c_str());
        if (done == 0) {
            ::unlink(temp_.c_str());
        }
    }
    return done;
}

std::error_code StagedFile::placed() {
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

#include "store/folder_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quorvel::store {

namespace {

struct Held {
    int fd = -1;
    int count = 0;
};

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

std::map<std::pair<unsigned long long, unsigned long long>, Held>& registry() {
    static std::map<std::pair<unsigned long long, unsigned long long>, Held> held;
    return held;
}

} // namespace

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        release();
        key_ = other.key_;
        other.key_ = {};
    }
    return *this;
}

FolderLock FolderLock::acquire(const std::filesystem::path& folder, std::error_code& ec,
                               std::chrono::milliseconds wait) {
    ec.clear();
    FolderLock lock;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ec.assign(errno, std::generic_category());
        return lock;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ec.assign(errno, std::generic_category());
        ::close(fd);
        return lock;
    }
    const auto id = std::make_pair(static_cast<unsigned long long>(st.st_dev),
                                   static_cast<unsigned long long>(st.st_ino));
    std::unique_lock guard(registryMutex());
    auto& held = registry()[id];
    if (held.count > 0) {
        // Held by this program already: share it.
        ::close(fd);
        ++held.count;
        lock.key_ = {id.first, id.second};
        return lock;
    }
    // Wait for another program with growing pauses. The registry stays locked meanwhile, so a
    // thread of ours that wants a lock waits behind this one.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            break;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ec.assign(errno, std::generic_category());
            ::close(fd);
            registry().erase(id);
            return lock;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ec = std::make_error_code(std::errc::operation_would_block);
            ::close(fd);
            registry().erase(id);
            return lock;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    held.fd = fd;
    held.count = 1;
    lock.key_ = {id.first, id.second};
    return lock;
}

void FolderLock::release() {
    if (!held()) {
        return;
    }
    std::lock_guard guard(registryMutex());
    auto it = registry().find({key_.device, key_.inode});
    if (it != registry().end() && --it->second.count <= 0) {
        ::flock(it->second.fd, LOCK_UN);
        ::close(it->second.fd);
        registry().erase(it);
    }
    key_ = {};
}

} // namespace quorvel::store

#pragma once
// The advisory lock of a data folder. Every front end (the window, quorvel-cli) holds it while it
// rewrites files of the folder, from the reading that a change is based on to the last write, so
// that two writers never interleave. It is a flock(2) on the folder itself: no lock file is left
// behind, and the system releases it when a program ends in any way.
//
// Within one program the lock can be taken again while held (the core operations take it, and a
// command that reads, checks and then calls them takes it around all of that); it is released
// when the outermost holder lets it go.

#include <chrono>
#include <filesystem>
#include <system_error>

namespace quorvel::store {

class FolderLock {
public:
    // How long acquire waits for another program by default.
    static constexpr std::chrono::milliseconds kDefaultWait{10000};

    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(FolderLock&& other) noexcept : key_(other.key_) { other.key_ = {}; }
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock of folder, waiting up to wait while another program holds it. On failure
    // (no such folder, or still held by another program after wait: EWOULDBLOCK) the returned
    // lock is not held and ec tells why.
    static FolderLock acquire(const std::filesystem::path& folder, std::error_code& ec,
                              std::chrono::milliseconds wait = kDefaultWait);

    bool held() const { return key_.inode != 0 || key_.device != 0; }
    void release();

private:
    struct Key {
        unsigned long long device = 0;
        unsigned long long inode = 0;
    };
    Key key_;
};

} // namespace quorvel::store

#pragma once
// The advisory lock of a data folder. A writer (the window, quorvel-cli) holds it exclusively
// from the reading a change is based on to its last write, so that two writers never
// interleave; a reader holds it shared while it reads, so that it never sees half of a change.
// It is a flock(2) on the folder itself: no lock file is left behind, and the system releases it
// when a program ends in any way.
//
// Within one thread the lock can be taken again while held (a command that reads, checks and
// then calls a core operation holds it around all of that); a shared hold asked to become
// exclusive is converted. Another thread of the same program waits for the holder like another
// program would. It is released when the outermost holder lets it go.
//
// A program that has to wait for another is told through the wait observer (after a second,
// then every tick until the lock is had), so that it can show that it is waiting.

#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>

namespace quorvel::store {

enum class LockMode { Shared, Exclusive };

struct LockWait {
    enum class Kind { Started, Tick, Ended };
    Kind kind;
    std::chrono::milliseconds waited;
};
using LockWaitObserver = std::function<void(const LockWait&)>;

// The program's observer of lock waits (one per program; nullptr for none). It is called on the
// waiting thread and must not take the lock itself.
void setLockWaitObserver(LockWaitObserver observer);

class FolderLock {
public:
    // How long acquire waits for another program by default: as long as a writer may take in
    // earnest (imports commit in batches and let others in between).
    static constexpr std::chrono::milliseconds kDefaultWait{std::chrono::minutes(10)};
    // A wait longer than this is reported to the observer.
    static constexpr std::chrono::milliseconds kReportAfter{1000};

    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(FolderLock&& other) noexcept : key_(other.key_) { other.key_ = {}; }
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock of folder, waiting up to wait while another program (or another thread of
    // this one) holds it. On failure (no such folder, or still held by another after wait:
    // EWOULDBLOCK) the returned lock is not held and ec tells why.
    static FolderLock acquire(const std::filesystem::path& folder, std::error_code& ec,
                              std::chrono::milliseconds wait = kDefaultWait,
                              LockMode mode = LockMode::Exclusive);

    bool held() const { return key_.inode != 0 || key_.device != 0; }
    // The mode the program holds the folder in now (a shared hold may have been converted).
    LockMode mode() const;
    void release();

private:
    struct Key {
        unsigned long long device = 0;
        unsigned long long inode = 0;
    };
    Key key_;
};

} // namespace quorvel::store

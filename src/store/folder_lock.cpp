/*
 * Keeps one flock per folder for the whole program, in a registry keyed by the folder's device and
 * inode and guarded by a single mutex; a FolderLock object holds only that key. acquire opens the
 * folder and looks the key up. If this thread already holds it, a count goes up, and a shared hold
 * is turned exclusive by flocking the same descriptor again. Other threads wait on the condition
 * variable, while a first taker records an acquiring entry and polls flock with the mutex dropped.
 * release lowers the count and, at zero, unlocks, closes and erases the entry, then wakes the
 * waiters.
 */
#include "store/folder_lock.hpp"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quorvel::store {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One entry per locked folder: the descriptor the flock is on, how many FolderLock objects of the
// owning thread share it (0 while the first flock is still pending), and the mode it is held in
// now.
struct Held {
    int fd = -1;
    int count = 0;
    bool acquiring = false; // the owner is still waiting for the flock
    LockMode mode = LockMode::Shared;
    std::thread::id owner;
};

using Id = std::pair<unsigned long long, unsigned long long>;

// Shared by all threads, and every field is read or written under mutex; released is notified
// whenever an entry is erased or a pending flock gives up.
struct Registry {
    std::mutex mutex;
    std::condition_variable released;
    std::map<Id, Held> held;
    LockWaitObserver observer;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Tells the observer about a wait that has lasted long enough to be noticed.
class WaitReport {
public:
    explicit WaitReport(Clock::time_point start) : start_(start) {}
    ~WaitReport() {
        if (started_) {
            send(LockWait::Kind::Ended);
        }
    }
    // Sends nothing before kReportAfter, then Started once and Tick after that; for example, calls
    // at 900, 1200 and 1250 ms send nothing, Started, Tick.
    void tick() {
        const auto waited = elapsed();
        if (waited < FolderLock::kReportAfter) {
            return;
        }
        send(started_ ? LockWait::Kind::Tick : LockWait::Kind::Started);
        started_ = true;
    }

private:
    milliseconds elapsed() const {
        return std::chrono::duration_cast<milliseconds>(Clock::now() - start_);
    }
    // The observer is copied under the mutex and called outside it, so a callback that calls
    // setLockWaitObserver does not deadlock on the mutex.
    void send(LockWait::Kind kind) {
        LockWaitObserver observer;
        {
            std::lock_guard guard(registry().mutex);
            observer = registry().observer;
        }
        if (observer) {
            observer(LockWait{kind, elapsed()});
        }
    }
    Clock::time_point start_;
    bool started_ = false;
};

// Takes the flock on fd, waiting with growing pauses until the deadline.
std::error_code flockUntil(int fd, LockMode mode, Clock::time_point deadline, WaitReport& report) {
    // LOCK_NB makes each try return at once, so the loop can check the deadline and report between
    // tries.
    const int op = (mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    auto pause = milliseconds(2);
    for (;;) {
        if (::flock(fd, op) == 0) {
            return {};
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return {errno, std::generic_category()};
        }
        if (Clock::now() >= deadline) {
            return std::make_error_code(std::errc::operation_would_block);
        }
        report.tick();
        std::this_thread::sleep_for(pause);
        // Pauses run 2, 4, 8, 16, 32 ms and then stay at 50 ms.
        pause = std::min(pause * 2, milliseconds(50));
    }
}

} // namespace

void setLockWaitObserver(LockWaitObserver observer) {
    std::lock_guard guard(registry().mutex);
    registry().observer = std::move(observer);
}

// The hold this object had is given up first; other is cleared so its destructor releases nothing.
FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        release();
        key_ = other.key_;
        other.key_ = {};
    }
    return *this;
}

FolderLock FolderLock::acquire(const std::filesystem::path& folder, std::error_code& ec,
                               std::chrono::milliseconds wait, LockMode mode) {
    ec.clear();
    FolderLock lock;
    // O_CLOEXEC keeps the descriptor, and with it the flock, out of programs this one executes.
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
    // Keying by device and inode makes two paths to the same folder share one entry.
    const Id id{static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino)};
    const auto start = Clock::now();
    const auto deadline = start + wait;
    const auto self = std::this_thread::get_id();
    WaitReport report(start);
    Registry& r = registry();
    std::unique_lock guard(r.mutex);

    // Held by this thread already: share it, converting a shared hold when asked to write.
    for (;;) {
        auto it = r.held.find(id);
        if (it == r.held.end()) {
            break;
        }
        Held& held = it->second;
        if (held.owner == self && !held.acquiring) {
            ::close(fd);
            if (mode == LockMode::Exclusive && held.mode == LockMode::Shared) {
                held.acquiring = true;
                guard.unlock();
                // Flocking the same descriptor converts the hold; on failure the entry keeps its
                // shared mode and count.
                ec = flockUntil(held.fd, LockMode::Exclusive, deadline, report);
                guard.lock();
                held.acquiring = false;
                if (ec) {
                    // Waiting threads are woken to look at the entry again.
                    r.released.notify_all();
                    return lock;
                }
                held.mode = LockMode::Exclusive;
            }
            ++held.count;
            lock.key_ = {id.first, id.second};
            return lock;
        }
        // Another thread of ours holds it (or is waiting for it): wait as for another program.
        if (Clock::now() >= deadline) {
            ::close(fd);
            ec = std::make_error_code(std::errc::operation_would_block);
            return lock;
        }
        guard.unlock();
        report.tick();
        guard.lock();
        // The timed wait lets the deadline and the report be checked again even when no release is
        // notified.
        r.released.wait_for(guard, milliseconds(50));
    }
    // The entry is created before flocking, so other threads of this program wait on it while the
    // mutex is dropped.
    Held& held = r.held[id];
    held.fd = fd;
    held.count = 0;
    held.acquiring = true;
    held.mode = mode;
    held.owner = self;
    guard.unlock();
    ec = flockUntil(fd, mode, deadline, report);
    guard.lock();
    if (ec) {
        ::close(fd);
        // A failed first take leaves no entry behind and wakes the threads that waited on it.
        r.held.erase(id);
        r.released.notify_all();
        return lock;
    }
    auto& now = r.held[id];
    now.acquiring = false;
    // The first FolderLock now holds the lock; later ones of this thread add to this count.
    now.count = 1;
    lock.key_ = {id.first, id.second};
    return lock;
}

LockMode FolderLock::mode() const {
    std::lock_guard guard(registry().mutex);
    auto it = registry().held.find({key_.device, key_.inode});
    // A FolderLock that holds nothing reports Shared.
    return it != registry().held.end() ? it->second.mode : LockMode::Shared;
}

void FolderLock::release() {
    if (!held()) {
        return;
    }
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    auto it = r.held.find({key_.device, key_.inode});
    // Only the outermost holder brings the count to zero and lets the flock go.
    if (it != r.held.end() && --it->second.count <= 0) {
        ::flock(it->second.fd, LOCK_UN);
        ::close(it->second.fd);
        r.held.erase(it);
        r.released.notify_all();
    }
    // With the key cleared, a second release or the destructor does nothing.
    key_ = {};
}

} // namespace quorvel::store

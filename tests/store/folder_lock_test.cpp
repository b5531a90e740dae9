// The data folder's advisory lock: shared within one program, exclusive between programs.

#include "store/folder_lock.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using quorvel::store::FolderLock;
using namespace std::chrono_literals;

// Another program holding the folder's lock until told to let go.
class OtherProgram {
public:
    // Forks a child that opens the folder, takes an exclusive flock on it, reports '1' or '0'
    // through the ready pipe, then blocks reading the go pipe. The constructor returns only after
    // the child has answered, so from then on the lock is held elsewhere.
    explicit OtherProgram(const std::filesystem::path& folder) {
        int ready[2], go[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(go), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(go[1]);
            ::close(ready[0]);
            int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            int ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
            char c = ok ? '1' : '0';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(go[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        // The parent keeps only the write end of the go pipe; the child closed its own copy, so
        // closing this one gives the child end of file.
        go_ = go[1];
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, '1');
        ::close(ready[0]);
    }
    // Closing the go pipe ends the child's read, and waitpid waits for the child's exit, which
    // drops its lock; setting go_ to -1 makes repeat calls do nothing.
    void letGo() {
        if (go_ >= 0) {
            ::close(go_);
            go_ = -1;
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ~OtherProgram() { letGo(); }

private:
    pid_t pid_ = -1;
    int go_ = -1;
};

TEST(FolderLock, SharedWithinTheProgramExclusiveBetweenPrograms) {
    quorvel::test::TempDir dir;
    std::error_code ec;
    {
        FolderLock outer = FolderLock::acquire(dir.path(), ec);
        ASSERT_TRUE(outer.held()) << ec.message();
        // The core operation inside a command's locked sequence takes it again at once.
        FolderLock inner = FolderLock::acquire(dir.path(), ec, 0ms);
        EXPECT_TRUE(inner.held()) << ec.message();
        inner.release();
        // Still held by outer: another program cannot have it.
        int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        // A fresh descriptor from this same process still conflicts while outer is held.
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);
    }
    // Released with the last holder.
    int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);

    OtherProgram other(dir.path());
    // With the other program holding the lock, a 50 ms wait fails with operation_would_block
    // instead of blocking.
    FolderLock waited = FolderLock::acquire(dir.path(), ec, 50ms);
    EXPECT_FALSE(waited.held());
    EXPECT_EQ(ec, std::errc::operation_would_block);
    other.letGo();
    FolderLock after = FolderLock::acquire(dir.path(), ec, 2000ms);
    EXPECT_TRUE(after.held()) << ec.message();

    // A folder that does not exist fails at once with an error of its own.
    FolderLock missing = FolderLock::acquire(dir / "absent", ec);
    EXPECT_FALSE(missing.held());
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST(FolderLock, WaitsForAWriterThatFinishes) {
    quorvel::test::TempDir dir;
    auto other = std::make_unique<OtherProgram>(dir.path());
    // The thread releases the other program after 100 ms, well inside the 5000 ms that the acquire
    // below may wait.
    std::thread finisher([&] {
        std::this_thread::sleep_for(100ms);
        other->letGo();
    });
    std::error_code ec;
    FolderLock lock = FolderLock::acquire(dir.path(), ec, 5000ms);
    finisher.join();
    EXPECT_TRUE(lock.held()) << ec.message();
}

} // namespace

// The one way the data folder changes: a change is all or nothing under faults, kills and a full
// disk; recovery settles what a kill left; a reader waits for a writer instead of deleting its
// work.

#include "store/files.hpp"
#include "store/folder_lock.hpp"
#include "support/temp_dir.hpp"
#include "vault/change.hpp"
#include "vault/names.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <thread>

namespace {

using namespace quorvel;
namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Maps each top-level file name to its contents, with "<unreadable>" where readFile yields
// nothing, so two states of the folder compare with a single equality.
Files snapshot(const fs::path& dir) {
    Files files;
    for (const auto& item : fs::directory_iterator(dir)) {
        files[item.path().filename().string()] =
            store::readFile(item.path()).value_or("<unreadable>");
    }
    return files;
}

// Clears the fault hook, the write budget and the step hook when it leaves scope, so an assertion
// that ends a loop iteration early does not leave a hook in force for the next attempt or test.
struct Lifted {
    ~Lifted() {
        store::setFaultHook(nullptr);
        store::setWriteBudget(std::nullopt);
        vault::setStepHook(nullptr);
    }
};

// The folder before the change, the change, and the folder after it.
struct Case {
    const char* what;
    Files before;
    // Adds the case's operations to a fresh vault::Change; it is called once per attempt, because
    // every attempt builds a new Change.
    void (*make)(vault::Change&);
    Files after;
};

// Built once as a function-local static; each case's after is what commit must make of before when
// no fault fires, and expectWhole accepts only these two states.
const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"append to two files (a new entry)",
         {{"._pass.accann", "a\nb\n"}, {"._catIndexann", "l\n"}},
         [](vault::Change& c) {
             c.append("._pass.accann", "c\n");
             c.append("._catIndexann", "m\n");
         },
         {{"._pass.accann", "a\nb\nc\n"}, {"._catIndexann", "l\nm\n"}}},
        {"replace a torn tail and create a missing file",
         {{"._pass.accann", "a\nto"}},
         [](vault::Change& c) {
             // The expected result "a\nn\n" shows the torn "to" after offset 2 replaced by "n\n";
             // the index file does not exist yet, so the append creates it.
             c.replaceTail("._pass.accann", 2, 4, "n\n");
             c.append("._catIndexann", "m\n");
         },
         {{"._pass.accann", "a\nn\n"}, {"._catIndexann", "m\n"}}},
        {"put two files (an edit)",
         {{"._pass.accann", "old\n"}, {"._catIndexann", "old labels\n"}},
         [](vault::Change& c) {
             c.put("._pass.accann", "new\n");
             c.put("._catIndexann", "new labels\n");
         },
         {{"._pass.accann", "new\n"}, {"._catIndexann", "new labels\n"}}},
        {"put, drop and append together (a renaming)",
         {{"._pass.accann", "r\n"}, {"._catIndexann", "i\n"}, {"._Quorvel.enc", "list\n"}},
         [](vault::Change& c) {
             // New names are written, old ones dropped and the list appended in one change, so a
             // reader sees either both old files or both new ones.
             c.put("._pass.accanna", "r2\n");
             c.put("._catIndexanna", "i\n");
             c.drop("._pass.accann");
             c.drop("._catIndexann");
             c.append("._Quorvel.enc", "more\n");
         },
         {{"._pass.accanna", "r2\n"},
          {"._catIndexanna", "i\n"},
          {"._Quorvel.enc", "list\nmore\n"}}},
    };
    return all;
}

// Empties the folder before writing, so the after state or staged files from an earlier attempt
// cannot carry into the next one.
void writeAll(const test::TempDir& dir, const Files& files) {
    for (const auto& item : fs::directory_iterator(dir.path())) {
        fs::remove(item.path());
    }
    for (const auto& [name, content] : files) {
        dir.write(name, content);
    }
}

// After a failure and the recovery that follows it, the folder holds the old files or the new
// ones, and nothing of the change itself.
void expectWhole(const test::TempDir& dir, const Case& c, bool committed) {
    std::error_code ec;
    // The read lock is taken only for its effect and released at once; the snapshot after it is
    // what the next reader would find.
    store::FolderLock lock = vault::lockForReading(store::Folder(dir.path()), ec);
    ASSERT_TRUE(lock.held()) << ec.message();
    lock.release();
    const Files now = snapshot(dir.path());
    // Past the commit point the change must be finished, so only the after state is accepted;
    // before it, either state passes.
    if (committed) {
        EXPECT_EQ(now, c.after);
    } else {
        EXPECT_TRUE(now == c.before || now == c.after);
    }
}

TEST(Change, EveryFailingStepLeavesTheOldOrTheNewFiles) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        int injected = 0;
        // Attempt n makes the nth hook call report a fault; the loop ends at the first n past the
        // number of calls, when commit succeeds. A commit that asks the hook six times fails for n
        // = 0 to 5 and succeeds at n = 6.
        for (int n = 0;; ++n) {
            writeAll(dir, c.before);
            Lifted lifted;
            int calls = 0;
            store::setFaultHook([&](std::string_view, const fs::path&) { return calls++ == n; });
            vault::Change change{store::Folder(dir.path())};
            c.make(change);
            // A falsy error_code is success.
            const auto ec = change.commit();
            store::setFaultHook(nullptr);
            if (!ec) {
                EXPECT_EQ(snapshot(dir.path()), c.after);
                break;
            }
            ++injected;
            if (!change.committed()) {
                // Refused before its commit point: nothing changed at all.
                EXPECT_EQ(snapshot(dir.path()), c.before) << n;
            }
            expectWhole(dir, c, change.committed());
            // Caps the attempts, so a commit that never succeeds ends the test instead of looping.
            ASSERT_LT(n, 100);
        }
        // More than three injected failures shows the hook was consulted at several steps.
        EXPECT_GT(injected, 3); // the faults did fire at the steps
    }
}

TEST(Change, AFullDiskAtEveryByteIsReportedAndUndone) {
    const Case& c = cases()[0];
    test::TempDir dir;
    int failures = 0;
    // Each attempt allows one more byte of writing, starting at none; every attempt that runs out
    // must fail before the commit point and leave the old files exactly, without a reader's
    // recovery.
    for (std::uintmax_t budget = 0;; ++budget) {
        writeAll(dir, c.before);
        Lifted lifted;
        store::setWriteBudget(budget);
        vault::Change change{store::Folder(dir.path())};
        c.make(change);
        const auto ec = change.commit();
        store::setWriteBudget(std::nullopt);
        if (!ec) {
            EXPECT_EQ(snapshot(dir.path()), c.after);
            break;
        }
        ++failures;
        EXPECT_FALSE(change.committed());
        EXPECT_EQ(snapshot(dir.path()), c.before) << budget;
        ASSERT_LT(budget, 5000u);
    }
    EXPECT_GT(failures, 10);
}

TEST(Change, AKillAtAnyStepIsSettledByTheNextReader) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        bool sawOld = false;
        bool sawNew = false;
        for (int n = 0;; ++n) {
            writeAll(dir, c.before);
            // The child runs the commit; at the nth step the hook calls _exit(9), so the process
            // ends with no unwinding and no destructors, as under a kill. Otherwise the child
            // exits 0 on success and 1 when commit returns an error.
            const pid_t child = ::fork();
            if (child == 0) {
                int calls = 0;
                store::setFaultHook([&](std::string_view, const fs::path&) {
                    if (calls++ == n) {
                        ::_exit(9); // killed in the middle of this step
                    }
                    return false;
                });
                vault::Change change{store::Folder(dir.path())};
                c.make(change);
                ::_exit(change.commit() ? 1 : 0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            // Status 9 means the kill fired; any other status means the commit ran to its end, so
            // the after state is required.
            const bool killed = WEXITSTATUS(status) == 9;
            expectWhole(dir, c, !killed);
            const Files now = snapshot(dir.path());
            // Kills early and late must between them produce both states, so recovery is met on
            // each side of the commit point.
            sawOld = sawOld || now == c.before;
            sawNew = sawNew || now == c.after;
            if (!killed) {
                break;
            }
            ASSERT_LT(n, 100);
        }
        EXPECT_TRUE(sawOld);
        EXPECT_TRUE(sawNew);
    }
}

TEST(Change, AReaderWaitsForAWriterAndNeverDeletesItsWork) {
    test::TempDir dir;
    writeAll(dir, cases()[2].before);
    // The writer sends one byte on fromWriter once its files are staged, then blocks reading
    // toWriter until the test sends a byte back.
    int toWriter[2];
    int fromWriter[2];
    ASSERT_EQ(::pipe(toWriter), 0);
    ASSERT_EQ(::pipe(fromWriter), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The writer stops once its new contents are staged, before its journal.
        vault::setStepHook([&](std::string_view step) {
            if (step == "staged") {
                char c = 'x';
                (void)!::write(fromWriter[1], &c, 1);
                (void)!::read(toWriter[0], &c, 1);
            }
        });
        vault::Change change{store::Folder(dir.path())};
        cases()[2].make(change);
        ::_exit(change.commit() ? 1 : 0);
    }
    char c = 0;
    ASSERT_EQ(::read(fromWriter[0], &c, 1), 1);
    const Files staged = snapshot(dir.path());
    // Staged files are extra files beside the originals, so the folder must hold more than it did
    // before.
    EXPECT_GT(staged.size(), cases()[2].before.size());
    // While the main thread waits for the read lock, this thread gives the reader 200 ms to act,
    // checks that nothing was removed, then lets the writer go on.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The reader has not removed the writer's staged files meanwhile.
        EXPECT_EQ(snapshot(dir.path()), staged);
        (void)!::write(toWriter[1], &c, 1);
    });
    std::error_code ec;
    // Blocks until the writer's commit has finished.
    store::FolderLock lock = vault::lockForReading(store::Folder(dir.path()), ec);
    ASSERT_TRUE(lock.held()) << ec.message();
    // Had only once the writer was done.
    EXPECT_EQ(snapshot(dir.path()), cases()[2].after);
    lock.release();
    release.join();
    int status = 0;
    // Exit status 0 is the child's report that its commit succeeded after the pause.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Change, ConditionsAndDamagedJournalsStopEverything) {
    test::TempDir dir;
    writeAll(dir, cases()[2].before);
    {
        vault::Change change{store::Folder(dir.path())};
        cases()[2].make(change);
        // A condition added with require runs at commit; its error is returned unchanged and
        // nothing is written.
        change.require([] { return make_error_code(vault::Errc::UserChanged); });
        EXPECT_EQ(change.commit(), vault::Errc::UserChanged);
        EXPECT_EQ(snapshot(dir.path()), cases()[2].before);
    }
    {
        // A tail that changed since it was read is not overwritten.
        vault::Change change{store::Folder(dir.path())};
        // "old\n" does not have the 0 and 99 this replacement expects, so commit reports Conflict
        // and leaves the file.
        change.replaceTail("._pass.accann", 0, 99, "x\n");
        EXPECT_EQ(change.commit(), vault::Errc::Conflict);
        // Only data files are changed.
        vault::Change outside{store::Folder(dir.path())};
        // A file name outside the data files makes commit return an error, and no file is written.
        outside.put("notes.txt", "x");
        EXPECT_TRUE(outside.commit());
        EXPECT_EQ(snapshot(dir.path()), cases()[2].before);
    }
    // A journal this program cannot read is left alone, with every file, and stops changes.
    dir.write(std::string(vault::kJournalFile), "quorvel journal 1\ncommit\nput ../x y\nend\n");
    // The damaged journal itself is part of the expected snapshot: commit must neither remove it
    // nor apply it.
    Files damaged = snapshot(dir.path());
    vault::Change change{store::Folder(dir.path())};
    cases()[2].make(change);
    EXPECT_EQ(change.commit(), vault::Errc::Damaged);
    EXPECT_EQ(snapshot(dir.path()), damaged);
}

} // namespace

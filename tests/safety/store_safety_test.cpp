// The store under hostile folders and full disks.

#include "safety_support.hpp"

#include "vault/legacy.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
using quorvel::test::Faults;
using quorvel::test::TempDir;
namespace fs = std::filesystem;

TEST(StoreSafety, NoOpenOfADataFileFollowsALink) {
    TempDir dir;
    TempDir outside;
    outside.write("target", "outside content\n");
    const fs::path link = dir / "._pass.accAnn";
    fs::create_symlink(outside / "target", link);

    std::error_code ec;
    EXPECT_FALSE(store::readFile(link, ec).has_value());
    EXPECT_EQ(ec.value(), ELOOP);
    EXPECT_TRUE(store::appendDurable(link, "appended\n"));
    EXPECT_TRUE(store::appendLines(link, "appended\n"));
    EXPECT_TRUE(store::truncateTo(link, 0));
    EXPECT_TRUE(store::replaceTail(link, 16, 0, "x\n"));
    EXPECT_FALSE(store::createIfMissing(link)); // there already: left alone
    EXPECT_TRUE(store::trimTornLastLine(link));
    EXPECT_EQ(outside.read("target"), "outside content\n");
    EXPECT_TRUE(fs::is_symlink(link));

    // A replace puts a file of ours in the link's place; the target stays as it was.
    ASSERT_FALSE(store::replaceAtomically(link, "new\n"));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(outside.read("target"), "outside content\n");

    // A document the user chose may be reached through a link.
    fs::create_symlink(outside / "target", dir / "document.rtf");
    EXPECT_EQ(store::readDocument(dir / "document.rtf", ec).value_or(""), "outside content\n");

    // Nor does a FIFO planted in the folder hang a reader.
    ASSERT_EQ(::mkfifo((dir / "._catIndexAnn").c_str(), 0600), 0);
    EXPECT_FALSE(store::readFile(dir / "._catIndexAnn").has_value());
}

TEST(StoreSafety, AppendedLinesFollowExactlyOneLineEnd) {
    struct Case {
        const char* before;
        const char* after;
    };
    for (const Case& c :
         {Case{"", "new\n"}, Case{"a\n", "a\nnew\n"}, Case{"a\r", "a\nnew\n"},
          Case{"a\r\n", "a\nnew\n"}, Case{"a", "a\nnew\n"}, Case{"a\n\n", "a\n\nnew\n"},
          Case{"a\rb\r", "a\rb\nnew\n"},
          // Found by fuzzing: a lone CR before the last line end must not pair
          // with the "\n" that replaces it (a row would be lost).
          Case{"a\r\r\n", "a\n\nnew\n"}, Case{"a\r\r", "a\n\nnew\n"}, Case{"\r", "\nnew\n"}}) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.before)));
        TempDir dir;
        dir.write("._f", c.before);
        ASSERT_FALSE(store::appendLines(dir / "._f", "new\n"));
        EXPECT_EQ(dir.read("._f"), c.after);
    }
}

TEST(StoreSafety, AFullDiskAtAnyByteLeavesAppendsAndReplacesUndone) {
    Faults faults;
    const std::string old = "first line\nsecond line\r";
    const std::string added = "third line\nfourth line\n";
    using Write = std::error_code (*)(const fs::path&, std::string_view);
    const std::pair<const char*, Write> writes[] = {
        {"appendDurable", store::appendDurable},
        {"appendLines", store::appendLines},
        {"replaceAtomically", store::replaceAtomically}};
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        size_t failures = 0;
        for (std::uintmax_t budget = 0;; ++budget) {
            TempDir dir;
            dir.write("._f", old);
            store::setWriteBudget(budget);
            const std::error_code ec = write(dir / "._f", added);
            store::setWriteBudget(std::nullopt);
            if (!ec) {
                EXPECT_NE(dir.read("._f"), old);
                break;
            }
            ++failures;
            ASSERT_EQ(ec, std::errc::no_space_on_device) << budget;
            ASSERT_EQ(dir.read("._f"), old) << budget;
            ASSERT_EQ(test::snapshot(dir.path()).size(), 1u) << "a temporary file was left";
            ASSERT_LT(budget, 100u);
        }
        // Each write puts at least the added lines: a budget short of them must have failed.
        ASSERT_GE(failures, added.size()) << "the disk never filled up in the write";
        // A flush that fails for lack of space is reported and undone alike.
        TempDir dir;
        dir.write("._f", old);
        store::setFaultError(ENOSPC);
        store::setFaultHook([](std::string_view step, const fs::path&) { return step == "fsync"; });
        EXPECT_EQ(write(dir / "._f", added), std::errc::no_space_on_device);
        store::setFaultHook(nullptr);
        EXPECT_EQ(dir.read("._f"), old);
    }
}

TEST(StoreSafety, StaleTemporariesGoUnlessAnotherWriterHoldsTheFolder) {
    TempDir dir;
    const std::string temp = std::string(store::kTempPrefix) + "abc123";
    const std::string side = quorvel::vault::legacy::pairSideName("._pass.accAnn");
    dir.write(temp, "half written");
    dir.write(side, "settled by its marker");
    dir.write("._code", "123456\n");
    {
        // Another process of ours is in the middle of a write.
        const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_EQ(::flock(fd, LOCK_SH), 0);
        EXPECT_EQ(store::removeStaleTemporaries(dir.path()), 0u);
        ::close(fd);
        EXPECT_TRUE(fs::exists(dir / temp));
    }
    EXPECT_EQ(store::removeStaleTemporaries(dir.path()), 1u);
    EXPECT_FALSE(fs::exists(dir / temp));
    EXPECT_TRUE(fs::exists(dir / side));
    EXPECT_TRUE(fs::exists(dir / "._code"));
}

TEST(StoreSafety, LooseModesAreTightenedLinksLeftAlone) {
    TempDir dir;
    TempDir outside;
    outside.write("shared", "x");
    fs::permissions(outside / "shared", fs::perms(0644));
    dir.write("._Quorvel.enc", "");
    dir.write("._pass.accAnn", "");
    dir.write("notes.txt", "");
    fs::permissions(dir / "._Quorvel.enc", fs::perms(0644));
    fs::permissions(dir / "._pass.accAnn", fs::perms(0666));
    fs::permissions(dir / "notes.txt", fs::perms(0644));
    fs::permissions(dir.path(), fs::perms(0755));
    fs::create_symlink(outside / "shared", dir / "._catIndexAnn");

    store::tightenModes(dir.path());
    EXPECT_EQ(test::permissionsOf(dir.path()), 0700u);
    EXPECT_EQ(test::permissionsOf(dir / "._Quorvel.enc"), 0600u);
    EXPECT_EQ(test::permissionsOf(dir / "._pass.accAnn"), 0600u);
    EXPECT_EQ(test::permissionsOf(dir / "notes.txt"), 0644u); // not ours
    EXPECT_EQ(test::permissionsOf(outside / "shared"), 0644u);
}

/*
 * Checks the lock preferences (minutes, yes/no flag): parsing text with clamping and tolerance of
 * stray input, and reading and saving the separate "LockPrefs" file next to "Prefs" without
 * touching it.
 */
#include "prefs/lock_prefs.hpp"
#include "prefs/prefs.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quorvel;
using prefs::LockPrefs;

// Worked cases: minutes above 60, however large, become 60. Text that is not a number and negative
// numbers become 0. A missing second line means no. Leading spaces, trailing words, a "\r" and an
// upper-case "YES" are all tolerated.
TEST(LockPrefs, ReadingCases) {
    const struct {
        std::string content;
        LockPrefs expected;
    } cases[] = {
        {"15\nyes\n", {15, true}},
        {"0\nno\n", {0, false}},
        {"61\nYES\r\n", {60, true}},
        {"999999999999\nno", {60, false}},
        {"soon\nyes\n", {0, true}},
        {"-5\nyes\n", {0, true}},
        {"", {0, false}},
        {"7", {7, false}},
        {"  3 min\r\nyes\r\n", {3, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(prefs::parseLockPrefs(c.content), c.expected);
    }
}

TEST(LockPrefs, OwnFileBesidePrefsOwnerOnlyAndAtomic) {
    test::TempDir dir;
    const auto file = dir / std::string(prefs::kLockPrefsFile);
    std::error_code ec;
    // A missing file gives the defaults and sets no error.
    EXPECT_EQ(prefs::readLockPrefs(file, ec), LockPrefs{});
    EXPECT_FALSE(ec);

    dir.write("Prefs", "15\n/backups\nyes\n");
    // A false return from saveLockPrefs means the save succeeded.
    ASSERT_FALSE(prefs::saveLockPrefs(file, {42, true}));
    EXPECT_EQ(dir.read("LockPrefs"), "42\nyes\n");
    EXPECT_EQ(test::permissionsOf(file), 0600u);
    EXPECT_EQ(prefs::readLockPrefs(file, ec), (LockPrefs{42, true}));
    // "Prefs" keeps its three lines.
    EXPECT_EQ(dir.read("Prefs"), "15\n/backups\nyes\n");

    // A link planted in its place is not written through.
    const auto target = dir / "elsewhere";
    dir.write("elsewhere", "keep");
    std::filesystem::remove(file);
    // The file is replaced by a link to another file; saving must not write through the link to
    // its target.
    std::filesystem::create_symlink(target, file);
    prefs::saveLockPrefs(file, {1, false});
    EXPECT_EQ(dir.read("elsewhere"), "keep");
}

/*
 * Tests for the preferences module: parsing text into a Prefs value, reading and saving the Prefs
 * file, the default value and the minutes shown for the time setting. The parsing cases expect
 * three-line groups of a number, a path and a flag, with the last group winning even when it is
 * cut short. They also expect the number clamped to 0 through 100 and only an exact "yes", in any
 * case, read as true. The file test expects a missing file to read as nullopt with no error set,
 * and saving to write LF-ended text readable only by its owner.
 */
#include "prefs/prefs.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

using namespace quorvel;
using prefs::Prefs;

// Each case is parsed on its own; SCOPED_TRACE attaches the case's description to any failure so
// the table row can be found.
TEST(Prefs, ReadingCases) {
    const struct {
        const char* what;
        std::string content;
        Prefs expected;
    } cases[] = {
        {"three lines, YES in capitals",
         "15\n/Volumes/Back Up\nYES\n",
         {15, "/Volumes/Back Up", true}},
        {"six lines: the last three win", "5\n/a\nyes\n7\n/b\nno\n", {7, "/b", false}},
        {"one line", "5\n", {5, "", false}},
        {"one line without its end", "5", {5, "", false}},
        {"four lines: a group cut short reads as empty", "5\n/a\nyes\n9\n", {9, "", false}},
        {"CR line ends", "20\r/c\ryes\r", {20, "/c", true}},
        {"CR LF line ends", "20\r\n/c\r\nyes\r\n", {20, "/c", true}},
        {"no number", "soon\n/d\nyes\n", {0, "/d", true}},
        {"a number and text", "12 min\n/d\nno\n", {12, "/d", false}},
        {"beyond the slider", "250\n/d\nno\n", {100, "/d", false}},
        {"negative", "-5\n/d\nno\n", {0, "/d", false}},
        {"empty file", "", {0, "", false}},
        {"yes with blanks is not yes", "1\n/d\n yes\n", {1, "/d", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(prefs::parsePrefs(c.content), c.expected);
    }
}

TEST(Prefs, FileRoundTripAndAbsence) {
    test::TempDir dir;
    std::error_code ec;
    // A file that does not exist is not an error: the result is nullopt and ec stays clear.
    EXPECT_EQ(prefs::readPrefs(dir / "Prefs", ec), std::nullopt);
    EXPECT_FALSE(ec);
    EXPECT_EQ(prefs::defaultPrefs("/home/ann/Desktop"), (Prefs{0, "/home/ann/Desktop", true}));

    const Prefs p{42, "/media/backup disk", false};
    // A false result from savePrefs means the save succeeded, since the next lines read back what
    // it wrote.
    ASSERT_FALSE(prefs::savePrefs(dir / "Prefs", p));
    EXPECT_EQ(dir.read("Prefs"), "42\n/media/backup disk\nno\n");
    // The saved file carries mode 0600, readable and writable by its owner alone.
    EXPECT_EQ(test::permissionsOf(dir / "Prefs"), 0600u);
    EXPECT_EQ(prefs::readPrefs(dir / "Prefs", ec), p);
    EXPECT_EQ(prefs::formatPrefs({1, "/x", true}), "1\n/x\nyes\n");
}

TEST(Prefs, TimeDisplay) {
    EXPECT_EQ(prefs::timeDisplay(0), "Off");
    EXPECT_EQ(prefs::timeDisplay(1), "1 min");
    EXPECT_EQ(prefs::timeDisplay(15), "15 min");
}

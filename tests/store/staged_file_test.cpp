/*
 * Tests StagedFile. Text written through it stays in a temporary file of ours until a commit.
 * commitNew places the text under a free name beside an existing target, commitReplacing
 * overwrites the target, and an object destroyed without a commit leaves no file behind.
 */
#include "store/files.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StagedFile, NothingShowsUntilWholeAndNothingIsReplaced) {
    test::TempDir dir;
    dir.write("a.txt", "older");
    {
        store::StagedFile file;
        ASSERT_FALSE(file.open(dir / "a.txt"));
        ASSERT_FALSE(file.write("new "));
        ASSERT_FALSE(file.write("text"));
        // Unfinished: at most a temporary file of ours, never the target.
        for (const std::string& name : namesIn(dir.path())) {
            EXPECT_TRUE(name == "a.txt" || name.starts_with(store::kTempPrefix)) << name;
        }
        EXPECT_EQ(dir.read("a.txt"), "older");
        fs::path placed;
        // Because a.txt exists, commitNew picks the free name "a 2.txt" and reports it through
        // placed.
        ASSERT_FALSE(file.commitNew(&placed));
        EXPECT_EQ(placed, dir / "a 2.txt");
    }
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a 2.txt", "a.txt"}));
    EXPECT_EQ(dir.read("a 2.txt"), "new text");
    // The placed file is readable and writable by its owner only.
    EXPECT_EQ(test::permissionsOf(dir / "a 2.txt"), 0600u);

    {
        store::StagedFile file;
        ASSERT_FALSE(file.open(dir / "a.txt"));
        ASSERT_FALSE(file.write("replaced"));
        ASSERT_FALSE(file.commitReplacing());
    }
    EXPECT_EQ(dir.read("a.txt"), "replaced");

    {
        store::StagedFile file;
        ASSERT_FALSE(file.open(dir / "b.txt"));
        ASSERT_FALSE(file.write("dropped"));
    }
    // b.txt was never committed, so leaving the scope removed its temporary and left the folder as
    // it was.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a 2.txt", "a.txt"}));
}

} // namespace

#include "support/temp_dir.hpp"
#include "update/site.hpp"
#include "update/update_check.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace quorvel;
using quorvel::test::TempDir;

namespace {

TEST(UpdateCheck, TheQuestionIsTheSecondToLastLineWhenItIsThePrompt) {
    struct Case {
        std::vector<std::string> lines;
        std::optional<std::string> question;
    };
    const std::string lower = "a new update is available, download it now?";
    const Case cases[] = {
        {{"Quorvel news", lower, "end"}, lower}, // shown as the server wrote it
        {{std::string(update::kPrompt), "x"}, std::string(update::kPrompt)},
        {{"news", std::string(update::kPrompt)}, std::nullopt}, // the last line: nothing
        {{std::string(update::kPrompt)}, std::nullopt},
        {{}, std::nullopt},
        {{"A New Update is available, download it now? ", "x"}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(update::updateQuestion(c.lines), c.question);
    }
}

TEST(UpdateCheck, UrlsAndSiteOverrides) {
    const update::Site built = update::siteFrom({});
    EXPECT_FALSE(built.updateServer.empty());
    EXPECT_FALSE(built.webSite.empty());
    const update::Site site = update::siteFrom([](std::string_view name) {
        if (name == update::kUpdateServerVariable) {
            return std::optional<std::string>("127.0.0.1:8080");
        }
        return std::optional<std::string>("");
    });
    EXPECT_EQ(site.updateServer, "127.0.0.1:8080");
    EXPECT_EQ(site.webSite, built.webSite) << "an empty variable counts as unset";
    EXPECT_EQ(update::messageFileUrl(site),
              "http://127.0.0.1:8080/quorvel/QuorvelProUnregMess3.txt");
    EXPECT_EQ(update::imageUrl({"", "www.example.com"}),
              "www.example.com/Quorvel/QuorvelProUnreg1_3.dmg");
}

TEST(UpdateCheck, ProgressClosesTheWindowAtTheTotalOrForASmallAnswer) {
    auto s = update::progressStep(4096, 9999);
    EXPECT_TRUE(s.close);
    EXPECT_EQ(s.message, update::kNoUpdates);
    s = update::progressStep(4096, 10000);
    EXPECT_FALSE(s.close);
    EXPECT_EQ(s.maximum, 10000u);
    EXPECT_EQ(s.value, 4096u);
    EXPECT_EQ(s.message, update::kDownloadComplete);
    s = update::progressStep(10000, 10000);
    EXPECT_TRUE(s.close);
    EXPECT_EQ(s.maximum, 0u);
    s = update::progressStep(50000, 0); // no Content-length
    EXPECT_TRUE(s.close);
    EXPECT_EQ(s.message, update::kNoUpdates);
}

TEST(UpdateCheck, TheImageReachesTheDesktopOnlyWhole) {
    TempDir dir;
    const auto desktop = dir / "Desktop";
    const auto incomplete = update::incompleteFile(dir / "Trash");
    std::filesystem::create_directories(desktop);
    std::filesystem::create_directories(incomplete.parent_path());
    struct Case {
        const char* name;
        int status;
        std::uint64_t received, announced;
        bool brokenOff;
        std::string_view message;
        bool placed;
    };
    const Case cases[] = {
        {"9999 announced", 200, 9999, 9999, false, update::kNoUpdates, false},
        {"10000 announced", 200, 10000, 10000, false, update::kDownloadComplete, true},
        {"no Content-length", 200, 20000, 0, false, update::kNoUpdates, false},
        {"broken off", 200, 6000, 20000, true, update::kInterrupted, false},
        {"a large error page", 404, 20000, 20000, false, update::kNoUpdates, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(desktop);
        std::filesystem::create_directories(desktop);
        dir.write("Trash/files/incomplete", std::string(c.received, 'd'));
        const auto end = update::finishDownload(incomplete, desktop, c.status, c.received,
                                                c.announced, c.brokenOff);
        EXPECT_EQ(end.message, c.message);
        EXPECT_EQ(end.image.has_value(), c.placed);
        EXPECT_EQ(std::filesystem::exists(desktop / "QuorvelProUnreg1_3.dmg"), c.placed);
        EXPECT_FALSE(std::filesystem::exists(incomplete));
    }
    // An image already on the Desktop stays; the new one takes a free name.
    dir.write("Desktop/QuorvelProUnreg1_3.dmg", "old");
    dir.write("Desktop/QuorvelProUnreg1_3 2.dmg", "older");
    dir.write("Trash/files/incomplete", std::string(10000, 'n'));
    const auto end = update::finishDownload(incomplete, desktop, 200, 10000, 10000, false);
    ASSERT_TRUE(end.image);
    EXPECT_EQ(*end.image, desktop / "QuorvelProUnreg1_3 3.dmg");
    EXPECT_EQ(dir.read("Desktop/QuorvelProUnreg1_3.dmg"), "old");
    EXPECT_EQ(dir.read("Desktop/QuorvelProUnreg1_3 3.dmg"), std::string(10000, 'n'));
}

} // namespace

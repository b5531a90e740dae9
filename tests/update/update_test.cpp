/*
 * Tests the update check: picking the update question out of the server's message lines, building
 * https or http addresses from configuration, judging a finished download by status and byte
 * counts, and driving the progress window. It also tests placing a downloaded image on the Desktop
 * only after its minisign signature verifies. PlaceImageTest gives each case a temporary folder
 * with Desktop and downloads subfolders and a signing key pair. Its tests write an image, sign it
 * with the real tool and hand file, signature text and public key to placeImage. Further tests
 * cover moving to a free name across file systems, reading a public key, and the self-deleting
 * download folder.
 */
#include "support/minisign.hpp"
#include "support/temp_dir.hpp"
#include "update/minisign.hpp"
#include "update/site.hpp"
#include "update/update_check.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>

using namespace quorvel;
using quorvel::test::MinisignKeys;
using quorvel::test::TempDir;

namespace {

// The second-to-last line is returned, exactly as written, when it matches the prompt. A prompt on
// the last line, a lone line or no lines give nothing, and so does a variant with other capitals
// and a trailing space.
TEST(UpdateCheck, TheQuestionIsTheSecondToLastLineWhenItIsThePrompt) {
    struct Case {
        std::vector<std::string> lines;
        std::optional<std::string> question;
    };
    // A lower-case wording that the test expects to be accepted and returned unchanged, not
    // rewritten to kPrompt.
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

TEST(UpdateCheck, UrlsAreHttpsUnlessTheConfigurationSaysHttp) {
    // An empty lookup gives the built-in servers and image name, both asked over https.
    const update::Site built = update::siteFrom({});
    EXPECT_FALSE(built.updateServer.empty());
    EXPECT_FALSE(built.webSite.empty());
    EXPECT_TRUE(built.updateServerHttps) << "the build's servers are asked over https";
    EXPECT_TRUE(built.webSiteHttps);
    EXPECT_EQ(built.imageFile, "QuorvelProUnreg1_3.dmg");
    // The lookup answers only the update-server variable. Every other variable comes back as an
    // empty string, which must fall back to the built-in value.
    const update::Site site = update::siteFrom([](std::string_view name) {
        if (name == update::kUpdateServerVariable) {
            return std::optional<std::string>("127.0.0.1:8080");
        }
        return std::optional<std::string>("");
    });
    EXPECT_EQ(site.updateServer, "127.0.0.1:8080");
    EXPECT_EQ(site.webSite, built.webSite) << "an empty variable counts as unset";
    // A configured host without a scheme still gets https. The message file sits under the
    // lower-case folder, while images sit under the capitalised one, as the cases below expect.
    EXPECT_EQ(update::messageFileUrl(site),
              "https://127.0.0.1:8080/quorvel/QuorvelProUnregMess3.txt");

    struct Case {
        const char* configured;
        const char* host;
        const char* image;
    };
    // A bare host and an https address give the same result, with the trailing slash dropped. An
    // upper-case HTTP scheme is still recognised, so the address switches to http and keeps its
    // port.
    const Case cases[] = {
        {"www.example.com", "www.example.com", "https://www.example.com/Quorvel/"},
        {"https://www.example.com/", "www.example.com", "https://www.example.com/Quorvel/"},
        {"HTTP://www.example.com:81", "www.example.com:81", "http://www.example.com:81/Quorvel/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        // The first argument, the update server, is left empty; only the second, the web site, is
        // under test.
        update::Site s = update::siteAt("", c.configured);
        EXPECT_EQ(s.webSite, c.host) << "the about box shows the host";
        // The image name is replaced so both addresses are built from it. The signature address is
        // always the image address plus ".minisig".
        s.imageFile = "quorvel-1.4-amd64.AppImage";
        EXPECT_EQ(update::imageUrl(s), std::string(c.image) + "quorvel-1.4-amd64.AppImage");
        EXPECT_EQ(update::signatureUrl(s),
                  std::string(c.image) + "quorvel-1.4-amd64.AppImage.minisig");
    }
}

// progressStep(received, total): a total below 10000 closes the window at once as "no updates".
// With a total of 10000 and 4096 received, the window stays open with maximum 10000 and value
// 4096. Reaching the total closes it and resets the maximum to 0. A total of 0 means no
// Content-length and counts as a small answer.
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

// Complete needs status 200, an announced size of at least 10000, and every announced byte
// received. A short answer is Interrupted whether or not the connection broke. A small or
// unannounced answer, or any non-200 status however large, is NoUpdates.
TEST(UpdateCheck, OnlyAWholeSuccessfulLargeAnswerIsTheImage) {
    using update::Outcome;
    struct Case {
        const char* name;
        int status;
        std::uint64_t received, announced;
        bool brokenOff;
        Outcome outcome;
    };
    const Case cases[] = {
        {"9999 announced", 200, 9999, 9999, false, Outcome::NoUpdates},
        {"10000 announced", 200, 10000, 10000, false, Outcome::Complete},
        {"no Content-length", 200, 20000, 0, false, Outcome::NoUpdates},
        {"broken off", 200, 6000, 20000, true, Outcome::Interrupted},
        {"short without a break", 200, 6000, 20000, false, Outcome::Interrupted},
        {"a large error page", 404, 20000, 20000, false, Outcome::NoUpdates},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(update::judgeAnswer(c.status, c.received, c.announced, c.brokenOff), c.outcome);
    }
}

// Images signed by the real minisign tool, checked and placed on the Desktop.
class PlaceImageTest : public ::testing::Test {
protected:
    // Both folders exist before each test, so placeImage has a Desktop and image() a download
    // folder.
    PlaceImageTest() {
        std::filesystem::create_directories(desktop);
        std::filesystem::create_directories(downloads);
    }
    // A fresh image in the download folder, its content given.
    std::filesystem::path image(const std::string& content) {
        // Every call writes the same file name, replacing the previous content, and returns the
        // same path.
        dir.write("downloads/incomplete", content);
        return downloads / "incomplete";
    }
    std::string signatureOf(const std::filesystem::path& file, const MinisignKeys& by,
                            bool legacy = false) {
        // All signatures share one file, removed first so the text read back belongs only to this
        // signing. The trusted comment "Quorvel Pro update" is what a later case rewrites.
        const auto sig = dir / "sig.minisig";
        std::filesystem::remove(sig);
        by.sign(file, legacy, "Quorvel Pro update", sig);
        return MinisignKeys::read(sig);
    }
    update::DownloadEnd place(const std::filesystem::path& file, const std::string& signature) {
        // Verification always uses the maker's public key and the fixed image name.
        return update::placeImage(file, signature, maker.publicKey(), desktop,
                                  "QuorvelProUnreg1_3.dmg");
    }

    // Members are initialised in declaration order, so dir must come first: desktop, downloads and
    // maker are all built inside it.
    TempDir dir;
    std::filesystem::path desktop = dir / "Desktop";
    std::filesystem::path downloads = dir / "downloads";
    MinisignKeys maker{dir.path(), "maker"};
};

// The same content is signed in both modes. Each round empties the Desktop so the image takes the
// base name.
TEST_F(PlaceImageTest, SignedImagesArePlacedInBothModesAndFreeNames) {
    const std::string content(70000, 'i');
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "pre-hashed");
        std::filesystem::remove_all(desktop);
        std::filesystem::create_directories(desktop);
        const auto file = image(content);
        const std::string sig = signatureOf(file, maker, legacy);
        // Its second line begins with RW in legacy mode and RU in pre-hashed mode. This proves the
        // tool signed in the mode asked for.
        EXPECT_NE(sig.find(legacy ? "\nRW" : "\nRU"), std::string::npos)
            << "the mode asked for: " << sig;
        const auto end = place(file, sig);
        EXPECT_EQ(end.outcome, update::Outcome::Complete);
        ASSERT_TRUE(end.image);
        EXPECT_EQ(*end.image, desktop / "QuorvelProUnreg1_3.dmg");
        EXPECT_EQ(dir.read("Desktop/QuorvelProUnreg1_3.dmg"), content);
        // The download is moved, not copied, so nothing stays in the download folder.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // An image already on the Desktop stays; the new one takes a free name.
    dir.write("Desktop/QuorvelProUnreg1_3 2.dmg", "older");
    const auto file = image("new");
    const auto end = place(file, signatureOf(file, maker));
    ASSERT_TRUE(end.image);
    EXPECT_EQ(*end.image, desktop / "QuorvelProUnreg1_3 3.dmg");
    EXPECT_EQ(dir.read("Desktop/QuorvelProUnreg1_3.dmg"), content);
    EXPECT_EQ(dir.read("Desktop/QuorvelProUnreg1_3 3.dmg"), "new");
}

// Every case must end NotVerified with no image, the download deleted and the Desktop still empty.
TEST_F(PlaceImageTest, UnverifiedImagesAreDeletedAndNeverPlaced) {
    const MinisignKeys other(dir.path(), "other");
    const std::string content(20000, 'g');
    const auto signedFile = image(content);
    const std::string good = signatureOf(signedFile, maker);
    const std::string legacy = signatureOf(signedFile, maker, true);

    // The trusted comment changed: its global signature no longer verifies.
    std::string comment = good;
    // Replaces the first seven letters of the trusted comment. The signature line is untouched,
    // but the global signature over the comment no longer matches.
    comment.replace(comment.find("Quorvel Pro update"), 7, "Trusted");
    // The signature's own bytes changed (one base64 letter of the second line).
    std::string flipped = good;
    // Twenty characters past the first newline lies inside the base64 signature line. Swapping A
    // and B always changes the letter.
    const auto line2 = flipped.find('\n') + 20;
    flipped[line2] = flipped[line2] == 'A' ? 'B' : 'A';
    // The signature without its trusted comment and global signature.
    std::string truncated = good.substr(0, good.find("trusted comment"));

    struct Case {
        const char* name;
        std::string content;
        std::string signature;
        std::string key;
    };
    const Case cases[] = {
        {"no signature", content, "", maker.publicKey()},
        {"tampered image", content + "!", good, maker.publicKey()},
        {"tampered image, legacy", "x" + content.substr(1), legacy, maker.publicKey()},
        {"signed by another key", content, signatureOf(signedFile, other), maker.publicKey()},
        {"trusted comment changed", content, comment, maker.publicKey()},
        {"signature bytes changed", content, flipped, maker.publicKey()},
        {"no trusted comment", content, truncated, maker.publicKey()},
        {"not a signature", content, "untrusted comment: x\nhello\n", maker.publicKey()},
        {"no key built in", content, good, ""},
        {"the other key's signature and key swapped", content, good, other.publicKey()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = image(c.content);
        const auto end =
            update::placeImage(file, c.signature, c.key, desktop, "QuorvelProUnreg1_3.dmg");
        EXPECT_EQ(end.outcome, update::Outcome::NotVerified);
        EXPECT_FALSE(end.image);
        EXPECT_FALSE(std::filesystem::exists(file)) << "deleted";
        EXPECT_TRUE(std::filesystem::is_empty(desktop)) << "nothing placed";
    }
}

// Skipped unless a folder under /dev/shm can be made on a different device from the test folder.
// Only then does the move have to copy.
TEST(MoveToFreeName, AcrossFileSystemsTheCopyIsNamedOnlyWhole) {
    // The temporary folder is often a tmpfs and the Desktop on disk.
    std::string shm = "/dev/shm/quorvel-test-XXXXXX";
    struct stat a {
    }, b{};
    TempDir dir;
    if (::mkdtemp(shm.data()) == nullptr || ::stat(shm.c_str(), &a) != 0 ||
        ::stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
        GTEST_SKIP() << "no second file system";
    }
    const std::filesystem::path from = std::filesystem::path(shm) / "incomplete";
    // 3 << 20 is 3,145,728 bytes, so the copy is not a single small write.
    const std::string content(3 << 20, 'm');
    { std::ofstream(from, std::ios::binary) << content; }
    dir.write("Desktop/image.dmg", "old");
    std::error_code ec;
    const auto placed = update::moveToFreeName(from, dir / "Desktop", "image.dmg", ec);
    // Removed before the assertions, since a failing ASSERT returns early and would leave the
    // folder behind.
    std::filesystem::remove_all(shm);
    ASSERT_TRUE(placed) << ec.message();
    // "image.dmg" is taken, so the copy gets the " 2" name, owner-only permissions, and the old
    // file stays.
    EXPECT_EQ(*placed, dir / "Desktop/image 2.dmg");
    EXPECT_EQ(dir.read("Desktop/image 2.dmg"), content);
    EXPECT_EQ(dir.read("Desktop/image.dmg"), "old");
    EXPECT_EQ(test::permissionsOf(*placed), 0600u);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "Desktop")) {
        ++entries;
    }
    // Exactly the old and new images: any partial copy under another name would raise the count.
    EXPECT_EQ(entries, 2u) << "no temporary file left beside them";
}

// The bare base64 line and the whole public-key file must give the same key and id. Empty,
// truncated, non-base64 and comment-only inputs give nothing.
TEST(MinisignKey, TheKeyIsTheBase64LineOrTheWholeFile) {
    TempDir dir;
    const MinisignKeys keys(dir.path(), "k");
    const auto fromLine = update::parseMinisignKey(keys.publicKey());
    const auto fromFile = update::parseMinisignKey(MinisignKeys::read(keys.publicKeyFile()));
    ASSERT_TRUE(fromLine);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromLine->key, fromFile->key);
    EXPECT_EQ(fromLine->id, fromFile->id);
    for (const char* bad : {"", "RWQ", "not base64 at all", "untrusted comment: only"}) {
        EXPECT_FALSE(update::parseMinisignKey(bad)) << bad;
    }
}

TEST(DownloadFolder, FreshOwnerOnlyAndGoneWithItsContent) {
    TempDir dir;
    // A planted file of the old fixed name in the temporary folder is never touched.
    dir.write("tmp/QuorvelProUnregMess3.txt", "planted");
    std::error_code ec;
    // Two creations in one parent give distinct fresh folders, each with mode 0700 and the image
    // at "incomplete" inside it.
    auto a = update::DownloadFolder::create(dir / "tmp", ec);
    auto b = update::DownloadFolder::create(dir / "tmp", ec);
    ASSERT_TRUE(a && b) << ec.message();
    EXPECT_NE(a->path(), b->path());
    EXPECT_EQ(a->path().parent_path(), dir / "tmp");
    EXPECT_EQ(test::permissionsOf(a->path()), 0700u);
    EXPECT_EQ(a->image(), a->path() / "incomplete");
    const auto path = a->path();
    // The path is made relative because dir.write takes paths inside the test folder.
    dir.write(std::filesystem::relative(a->image(), dir.path()).string(), "part");
    std::filesystem::create_symlink(dir / "tmp/QuorvelProUnregMess3.txt", path / "link");
    // Destroying the folder object deletes the folder with its contents. It removes the link
    // itself, leaves the linked file intact, and leaves the other folder alone.
    a.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(dir.read("tmp/QuorvelProUnregMess3.txt"), "planted") << "a link is not followed";
    EXPECT_TRUE(std::filesystem::exists(b->path()));

    // A temporary folder that cannot hold one: an error, not a folder elsewhere.
    dir.write("file", "x");
    // Creating under a regular file fails with an error set instead of falling back to some other
    // place.
    EXPECT_FALSE(update::DownloadFolder::create(dir / "file", ec));
    EXPECT_TRUE(ec);
}

} // namespace

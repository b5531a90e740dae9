/*
 * Runs batches of documents through crypt::runBatch in a temporary root that has its own Desktop
 * and Trash. Encrypting writes into "Quorvel Encrypted" on the Desktop and moves the source to the
 * Trash. Decrypting writes onto the Desktop and leaves its source in place. Tests cover byte-exact
 * round trips, rich text stored as its plain text, per-file messages while a batch carries on,
 * free names for taken ones, injected write faults, cancellation, and the note functions sharing
 * the same stored form.
 */
#include "crypt/documents.hpp"
#include "rtf/rtf_parser.hpp"
#include "store/files.hpp"
#include "store/places.hpp"
#include "support/temp_dir.hpp"
#include "users/user.hpp"

#include <sodium.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<users::User> userWithKey(unsigned char fill) {
    unsigned char bytes[store::Key::kSize];
    std::fill(std::begin(bytes), std::end(bytes), fill);
    // The folder path does not exist; the tests use the user only for the key built from `fill`.
    return std::make_unique<users::User>("Ann", store::Folder("/nonexistent"),
                                         store::Key::fromBytes(bytes));
}

class Documents : public ::testing::Test {
protected:
    Documents() {
        places.desktop = root / "Desktop";
        places.trash = root / "Trash";
        fs::create_directories(places.desktop);
        fs::create_directories(root / "docs");
    }
    // Clears any fault hook so that a test stopping early does not leave it in place for the next
    // test.
    ~Documents() override { store::setFaultHook({}); }

    fs::path doc(std::string_view name, std::string_view content) {
        root.write("docs/" + std::string(name), content);
        return root / "docs" / name;
    }
    std::vector<crypt::BatchItem> items(const std::vector<fs::path>& paths) {
        std::vector<crypt::BatchItem> out;
        for (const auto& p : paths) {
            // Each item carries the full path and the bare file name that messages show.
            out.push_back({p.string(), p.filename().string()});
        }
        return out;
    }
    crypt::BatchResult encrypt(const std::vector<fs::path>& paths) {
        return crypt::runBatch(crypt::Direction::Encipher, key, items(paths),
                               crypt::encipherTarget(places));
    }
    crypt::BatchResult decrypt(const std::vector<fs::path>& paths) {
        return crypt::runBatch(crypt::Direction::Decipher, key, items(paths),
                               crypt::decipherTarget(places));
    }
    fs::path encrypted(std::string_view name) {
        return places.desktop / "Quorvel Encrypted" / name;
    }
    // Names in a folder, sorted.
    static std::vector<std::string> namesIn(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir root;
    store::Places places;
    std::unique_ptr<users::User> user = userWithKey(5);
    // Declared after `user`, so `user` is already built when the key is derived from it.
    crypt::DocumentKey key{*user};
};

TEST_F(Documents, PlainTextComesBackByteForByte) {
    std::string binary(300000, '\0');
    randombytes_buf(binary.data(), binary.size());
    const std::string cases[] = {
        "",
        "line one\nline two\r\nline three\rend\n",
        "C:\\path\\file \\par {braces} } { \\rtf1 not at the start",
        "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x94\x91 na\xEFve",
        "latin-1 caf\xE9\0with a NUL",
        binary,
    };
    int i = 0;
    for (const std::string& content : cases) {
        SCOPED_TRACE(i);
        const std::string name = "doc" + std::to_string(i++) + ".txt";
        const fs::path source = doc(name, content);
        const auto enc = encrypt({source});
        // The message lists are compared exactly, so an extra message fails the test.
        EXPECT_EQ(enc.outcome.messages, (Messages{"Encryption complete..."}));
        EXPECT_FALSE(fs::exists(source));
        ASSERT_TRUE(fs::exists(encrypted(name)));
        const auto dec = decrypt({encrypted(name)});
        EXPECT_EQ(dec.outcome.messages, (Messages{"Decryption complete..."}));
        EXPECT_EQ(root.read("Desktop/" + name), content);
        EXPECT_TRUE(fs::exists(encrypted(name))); // Decrypt leaves its source
    }
    // The sources went to the Trash with their records.
    EXPECT_TRUE(fs::exists(places.trash / "files" / "doc1.txt"));
    EXPECT_TRUE(fs::exists(places.trash / "info" / "doc1.txt.trashinfo"));
}

TEST_F(Documents, RichTextIsEncipheredAsItsPlainText) {
    const fs::path source =
        doc("letter.rtf", "\xEF\xBB\xBF\r\n{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\f0\\b Dear "
                          "Ann,\\b0\\par See you \\'e0 8.\\par}");
    encrypt({source});
    decrypt({encrypted("letter.rtf")});
    // The BOM, header, font table and bold marks are dropped, each \par becomes \r, and the
    // hex-escaped character comes back as UTF-8.
    EXPECT_EQ(root.read("Desktop/letter.rtf"), "Dear Ann,\rSee you \xC3\xA0 8.\r");
}

TEST_F(Documents, LongRichTextIsEncipheredAsTheReaderReadsIt) {
    // Several megabytes of text, handed on in pieces while the reader goes on, with capitals
    // and small capitals that the field changes as it takes the text.
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\f0 ";
    // Paragraphs are added until the text passes 5 MiB, so the reader is fed in many pieces.
    for (int i = 0; rtf.size() < (5u << 20); ++i) {
        rtf += "Paragraph " + std::to_string(i) +
               " {\\caps upper \\'e9} {\\scaps Small} "
               "{\\b bold} plain text that goes on for a while\\par\n";
    }
    rtf += "}";
    const fs::path source = doc("long.rtf", rtf);
    encrypt({source});
    decrypt({encrypted("long.rtf")});
    // The expected text is a one-shot conversion, so reading in pieces must give the same result.
    const std::string expected = rtf::RtfToText(rtf);
    ASSERT_GT(expected.size(), 3u << 20);
    // EXPECT_TRUE keeps a failure from printing two strings of several megabytes.
    EXPECT_TRUE(root.read("Desktop/long.rtf") == expected);
}

TEST_F(Documents, MissingSecondOfThreeIsReportedAndTheRunGoesOn) {
    const fs::path a = doc("a.txt", "first"), c = doc("c.txt", "third");
    const auto enc = encrypt({a, root / "docs" / "b.txt", c});
    // A missing file gets a message without its name, unlike an unreadable one.
    EXPECT_EQ(enc.outcome.messages, (Messages{"Can't find file...", "Encryption complete..."}));
    // encrypted("") ends in an empty name, so its parent is the output folder itself.
    EXPECT_EQ(namesIn(encrypted("").parent_path()), (std::vector<std::string>{"a.txt", "c.txt"}));
}

TEST_F(Documents, UnreadableDocumentIsReportedByName) {
    fs::create_directories(root / "docs" / "folder.txt");
    const fs::path ok = doc("ok.txt", "fine");
    // A folder posing as a document is reported by name. The empty path adds no message at all.
    const auto enc = encrypt({root / "docs" / "folder.txt", ok, fs::path()});
    EXPECT_EQ(enc.outcome.messages,
              (Messages{"Can't read file \"folder.txt\"...", "Encryption complete..."}));
    EXPECT_TRUE(fs::exists(encrypted("ok.txt")));
}

TEST_F(Documents, FailedDecipheringWritesNothing) {
    const fs::path plain = doc("plain.txt", "never enciphered");
    const fs::path other = doc("other.txt", "someone else's");
    auto otherUser = userWithKey(6);
    crypt::runBatch(crypt::Direction::Encipher, crypt::DocumentKey(*otherUser), items({other}),
                    crypt::encipherTarget(places));
    const fs::path good = doc("good.txt", "mine");
    encrypt({good});
    const auto dec = decrypt({plain, encrypted("other.txt"), encrypted("good.txt")});
    // ok is false when any file fails, but good.txt is still decrypted.
    EXPECT_FALSE(dec.outcome.ok);
    EXPECT_EQ(dec.outcome.messages,
              (Messages{"Can't decrypt file \"plain.txt\": it is damaged or was encrypted with "
                        "another key.",
                        "Can't decrypt file \"other.txt\": it is damaged or was encrypted with "
                        "another key.",
                        "Decryption complete..."}));
    // The failed files leave nothing on the Desktop, not even partial output.
    EXPECT_EQ(namesIn(places.desktop), (std::vector<std::string>{"Quorvel Encrypted", "good.txt"}));
}

TEST_F(Documents, TakenNamesGetFreeVariantsAndNothingIsReplaced) {
    root.write("Desktop/notes.txt", "already here");
    root.write("Desktop/notes 2.txt", "also here");
    fs::create_directories(encrypted(""));
    root.write("Desktop/Quorvel Encrypted/notes.txt", "an older one");
    const fs::path source = doc("notes.txt", "new text");
    const auto enc = encrypt({source});
    // "notes.txt" is taken in the output folder, so the next free name is "notes 2.txt".
    ASSERT_EQ(enc.files.at(0).output, encrypted("notes 2.txt"));
    EXPECT_EQ(root.read("Desktop/Quorvel Encrypted/notes.txt"), "an older one");
    fs::copy_file(enc.files[0].output, root / "docs" / "notes.txt");
    decrypt({root / "docs" / "notes.txt"});
    EXPECT_EQ(root.read("Desktop/notes.txt"), "already here");
    EXPECT_EQ(root.read("Desktop/notes 2.txt"), "also here");
    // On the Desktop, both "notes.txt" and "notes 2.txt" are taken, so decryption writes "notes
    // 3.txt".
    EXPECT_EQ(root.read("Desktop/notes 3.txt"), "new text");
    EXPECT_EQ(store::freeVariant("/d/archive", 2), fs::path("/d/archive 2"));
    EXPECT_EQ(store::freeVariant("/d/.profile", 3), fs::path("/d/.profile 3"));
    // The number goes before the last extension only. A name with a leading dot, like ".profile",
    // is treated as having no extension.
    EXPECT_EQ(store::freeVariant("/d/a.tar.gz", 2), fs::path("/d/a.tar 2.gz"));
}

TEST_F(Documents, SourceStaysUntilItsEncipheredCopyIsWhole) {
    const fs::path source = doc("keep.txt", "precious");
    for (const char* step : {"open", "write", "fsync", "rename"}) {
        SCOPED_TRACE(step);
        // The hook makes only the named step fail and ignores the path.
        store::setFaultHook([step](std::string_view s, const fs::path&) { return s == step; });
        const auto enc = encrypt({source});
        store::setFaultHook({});
        EXPECT_EQ(enc.outcome.messages,
                  (Messages{"Can't save file \"keep.txt\"...", "Encryption complete..."}));
        EXPECT_EQ(root.read("docs/keep.txt"), "precious");
        // The output folder is either absent or empty, so no partial enciphered copy is left
        // behind.
        EXPECT_TRUE(!fs::exists(encrypted("")) || namesIn(encrypted("")).empty());
    }
}

TEST_F(Documents, CancelLeavesNothingBehind) {
    // 3 MiB makes progress get reported before the end. The callback cancels once any bytes are
    // done.
    std::string big(3u << 20, 'x');
    const fs::path source = doc("big.txt", big);
    std::atomic<bool> cancel{false};
    const auto enc =
        crypt::runBatch(crypt::Direction::Encipher, key, items({source}),
                        crypt::encipherTarget(places), &cancel, [&](const crypt::BatchProgress& p) {
                            if (p.bytesDone > 0) {
                                cancel = true;
                            }
                        });
    EXPECT_TRUE(enc.cancelled);
    EXPECT_EQ(enc.outcome.messages, (Messages{"Encryption stopped..."}));
    EXPECT_TRUE(fs::exists(source));
    EXPECT_TRUE(namesIn(encrypted("")).empty());
}

TEST_F(Documents, NotesAndDocumentsShareOneStoredForm) {
    const std::string note = "Locker 12\ncode 4711 \\ {x}";
    const fs::path noteFile = root / "docs" / "note.txt";
    // A note saved as a file decrypts in a normal batch, so notes and documents share one stored
    // form.
    ASSERT_TRUE(crypt::saveEnciphered(key, note, noteFile).ok);
    decrypt({noteFile});
    EXPECT_EQ(root.read("Desktop/note.txt"), note);

    const fs::path source = doc("doc.txt", "a document\r\n");
    encrypt({source});
    const auto opened = crypt::openEnciphered(key, encrypted("doc.txt"));
    EXPECT_TRUE(opened.outcome.ok);
    // openEnciphered returns the text without writing any file.
    EXPECT_EQ(opened.text, "a document\r\n");

    auto other = userWithKey(8);
    const auto refused = crypt::openEnciphered(crypt::DocumentKey(*other), noteFile);
    EXPECT_FALSE(refused.text);
    EXPECT_EQ(refused.outcome.messages,
              (Messages{"Can't decrypt file \"note.txt\": it is damaged or was encrypted with "
                        "another key."}));
}

TEST_F(Documents, OpenReadsRichTextPlainTextAndWindowsLatin1) {
    // Rich text is converted with \par as \r. A UTF-8 BOM is dropped, and everything else is kept
    // literally.
    EXPECT_EQ(crypt::openPlain(doc("a.rtf", "{\\rtf1 One\\par Two}")), "One\rTwo");
    EXPECT_EQ(crypt::openPlain(doc("b.txt", "\xEF\xBB\xBFkeep\r\nends\\n {}")),
              "keep\r\nends\\n {}");
    // Bytes that are not valid UTF-8 are read as Windows Latin-1 and returned as UTF-8.
    EXPECT_EQ(crypt::openPlain(doc("c.txt", "caf\xE9 \x80 5")), "caf\xC3\xA9 \xE2\x82\xAC 5");
    EXPECT_EQ(crypt::openPlain(root / "docs" / "none.txt"), std::nullopt);
}

} // namespace

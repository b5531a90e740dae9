// KeePass databases made by pykeepass and keepassxc-cli, read back value for value; damaged
// databases and wrong keys refused with their reason.

#include "format/kdbx.hpp"
#include "support/kdbx_maker.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

using namespace quorvel;
using test::KdbxFixtureEntry;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes the content byte for byte, replacing any earlier file.
void writeFile(const std::filesystem::path& p, const std::string& content) {
    std::ofstream(p, std::ios::binary) << content;
}

// Entries with what tends to break readers: nested groups, a one-time code, protected and empty
// custom attributes, empty fields, line breaks, markup characters, right-to-left and CJK text,
// emoji and a long password.
std::vector<KdbxFixtureEntry> fixture() {
    // Order matters: expectFixture compares the database's entries with these by index. The group
    // is a '/'-joined path, and a field name that starts with '*' is looked up without its '*'.
    return {
        {"",
         {{"Title", "Top"},
          {"UserName", ""},
          {"*Password", "é€😀 \"q\" <x> & 'y'"},
          {"URL", ""},
          {"Notes", "line1\nline2\r\nline3"}}},
        {"Banking/Credit Cards",
         {{"Title", "Visa"},
          {"UserName", "ünï"},
          {"*Password", "4111 1111"},
          {"URL", "12/29"},
          {"otp", "otpauth://totp/Visa?secret=JBFHX9CSUMMI2IFV&period=30&digits=6"},
          {"*PIN", "1234"},
          {"Empty", ""}}},
        {"Banking/Old",
         {{"Title", "Bank of 東京"},
          {"UserName", "שלום עולם"},
          {"*Password", std::string(1000, 'x') + "!"},
          {"URL", "https://bank.example/?a=1&b=2"}}},
        {"Social/Sub", {{"Title", "GitHub"}, {"UserName", "anna"}, {"*Password", "gh"}}},
    };
}

// KeePassXC reads CR LF as LF (XML line-end normalisation) and writes it so: crLost says the
// database went through it.
void expectFixture(const format::KdbxDatabase& db, const std::string& label, bool crLost = false) {
    const auto expected = fixture();
    ASSERT_EQ(db.entries.size(), expected.size()) << label;
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& entry = db.entries[i];
        std::string path;
        // Rebuilds the '/'-joined path: {"Banking", "Credit Cards"} gives "Banking/Credit Cards",
        // and the top entry's empty path gives "".
        for (const auto& g : entry.groupPath) {
            path += (path.empty() ? "" : "/") + g;
        }
        EXPECT_EQ(path, expected[i].group) << label;
        // value is a copy, so removing CRs leaves the expected fixture untouched.
        for (auto [name, value] : expected[i].fields) {
            // With crLost each CR LF loses its CR, so "line2\r\nline3" is expected as
            // "line2\nline3".
            for (size_t cr; crLost && (cr = value.find("\r\n")) != std::string::npos;) {
                value.erase(cr, 1);
            }
            const std::string bare = name[0] == '*' ? name.substr(1) : name;
            // A null result means the field is missing; the ASSERT stops the test before it is
            // dereferenced.
            const std::string* got = entry.find(bare);
            ASSERT_NE(got, nullptr) << label << ": " << bare;
            EXPECT_EQ(*got, value) << label << ": " << bare;
        }
    }
}

class Kdbx : public ::testing::Test {
protected:
    // Each test gets its own temporary directory for databases and key files.
    test::TempDir dir;
};

TEST_F(Kdbx, DatabasesOfPykeepassAndKeepassxcReadExactly) {
    struct Case {
        std::string kdf, cipher, password;
        bool keyFile;
    };
    // Covers both KDFs and both ciphers: a password alone, a non-ASCII password with a key file, a
    // key file with no password ("-"), and an empty password.
    const Case cases[] = {
        {"argon2d", "aes256", "pw", false},
        {"argon2id", "chacha20", "pässwörd", true},
        {"aeskdf", "aes256", "-", true},
        {"aeskdf", "chacha20", "", false},
    };
    const std::string key = "any file of any length serves as a key file\n";
    writeFile(dir / "key.any", key);
    for (const Case& c : cases) {
        const std::string label = c.kdf + "/" + c.cipher;
        // The file is named from the KDF and cipher, so "argon2d/aes256" gives argon2daes256.kdbx
        // and the two aeskdf cases do not overwrite each other.
        const auto path = dir / (label.substr(0, label.find('/')) + c.cipher + ".kdbx");
        ASSERT_TRUE(test::makeKdbx4(path, fixture(), c.kdf, c.cipher, c.password,
                                    c.keyFile ? dir / "key.any" : std::filesystem::path()))
            << label;
        const std::string file = fileText(path);
        format::KdbxKey k;
        // "-" marks the case with no password, so the reader gets none; the empty password is
        // still passed as an empty string.
        if (c.password != "-") {
            k.password = c.password;
        }
        if (c.keyFile) {
            k.keyFile = key;
        }
        format::KdbxRead read = format::readKdbx(file, k);
        ASSERT_TRUE(read.database) << label << ": " << read.error;
        EXPECT_EQ(read.database->major, 4) << label;
        expectFixture(*read.database, label);
    }

    // KDBX 4 as KeePassXC itself writes it: keepassxc-cli adds an entry to a pykeepass
    // database and saves the whole database anew (it keeps KDBX 4 and the Argon2 parameters).
    const auto rewritten = dir / "rewritten.kdbx";
    ASSERT_TRUE(test::makeKdbx4(rewritten, fixture(), "argon2d", "aes256", "pw"));
    // The input lines answer the tool's prompts in turn, and exit status 0 is required before the
    // result is read.
    ASSERT_EQ(test::runWithInput("keepassxc-cli add -q -p " + test::shellQuote(rewritten.string()) +
                                     " 'Banking/Added by KeePassXC' -u 'ü ÿ'",
                                 "pw\nsecret\n"),
              0);
    {
        format::KdbxRead read = format::readKdbx(fileText(rewritten), {"pw", std::nullopt});
        ASSERT_TRUE(read.database) << read.error;
        auto& entries = read.database->entries;
        // Every entry here has a Title, so the dereference inside the search never meets a null.
        const auto added = std::find_if(entries.begin(), entries.end(), [](const auto& e) {
            return *e.find("Title") == "Added by KeePassXC";
        });
        ASSERT_NE(added, entries.end());
        EXPECT_EQ(*added->find("UserName"), "ü ÿ");
        EXPECT_EQ(*added->find("Password"), "secret");
        EXPECT_EQ(added->groupPath, std::vector<std::string>{"Banking"});
        // Removing the added entry leaves exactly the fixture, which must come through the rewrite
        // in order, with only its CRs lost.
        entries.erase(added);
        expectFixture(*read.database, "rewritten by KeePassXC", true);
    }

    // KDBX 3.1 (AES-KDF, AES-256, Salsa20 for protected values) with a key file KeePassXC made.
    const auto v3 = dir / "v3.kdbx";
    ASSERT_TRUE(test::makeKdbx3(v3, fixture(), "pw3", dir / "made.keyx"));
    const std::string keyx = fileText(dir / "made.keyx");
    // Confirms the made key file is an XML key file of version 2.0 before it is used.
    ASSERT_NE(keyx.find("<Version>2.0</Version>"), std::string::npos);
    format::KdbxRead read = format::readKdbx(fileText(v3), {"pw3", keyx});
    ASSERT_TRUE(read.database) << read.error;
    EXPECT_EQ(read.database->major, 3);
    EXPECT_EQ(read.database->minor, 1);
    expectFixture(*read.database, "KDBX 3.1", true);
}

TEST_F(Kdbx, EveryKindOfKeyFile) {
    // 32 key bytes from i * 7 + 1: 1, 8, 15, … up to 218 at i = 31.
    std::string raw(32, '\0');
    for (size_t i = 0; i < raw.size(); ++i) {
        raw[i] = static_cast<char>(i * 7 + 1);
    }
    // The same bytes as hex text, 64 characters.
    const std::string hex = test::hexOf(raw);
    const std::string xml1 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KeyFile><Meta>"
                             "<Version>1.00</Version></Meta><Key><Data>"
                             "AQgPFh0kKzI5QEdOVVxjanF4f4aNlJuiqbC3vsXM09o="
                             "</Data></Key></KeyFile>\n";
    const struct {
        const char* name;
        std::string content;
    } kinds[] = {{"binary", raw}, {"hex", hex}, {"xml1", xml1}};
    for (const auto& kind : kinds) {
        writeFile(dir / kind.name, kind.content);
        const auto path = dir / (std::string(kind.name) + ".kdbx");
        // Only the first fixture entry, protected by the key file alone with no password ("-").
        ASSERT_TRUE(
            test::makeKdbx4(path, {fixture()[0]}, "argon2id", "aes256", "-", dir / kind.name))
            << kind.name;
        // The reader gets the key file's contents, not its path, and no password.
        format::KdbxRead read = format::readKdbx(fileText(path), {std::nullopt, kind.content});
        ASSERT_TRUE(read.database) << kind.name << ": " << read.error;
        EXPECT_EQ(*read.database->entries.at(0).find("Title"), "Top");
    }
    // The three give the same key: the XML file holds the binary key in base64.
    EXPECT_EQ(format::keyFileKey(xml1), format::keyFileKey(raw));
    EXPECT_EQ(format::keyFileKey(hex), format::keyFileKey(raw));
    // A version 2.0 key file whose checksum does not match is refused, not hashed.
    const std::string v2 =
        "<KeyFile><Meta><Version>2.0</Version></Meta><Key><Data Hash=\"00000000\">" + hex +
        "</Data></Key></KeyFile>";
    // keyFileKey gives no key for it, and readKdbx fails with the key-file reason instead of a
    // wrong-key one.
    EXPECT_FALSE(format::keyFileKey(v2));
    format::KdbxRead refused = format::readKdbx(fileText(dir / "binary.kdbx"), {"", v2});
    EXPECT_EQ(refused.error, format::kdbx_text::kKeyFile);
}

TEST_F(Kdbx, DamagedDatabasesAndWrongKeysAreRefusedWithTheirReason) {
    // Two 32-byte key files of different content: one locks the databases, the other serves as the
    // wrong key.
    writeFile(dir / "key.bin", std::string(32, 'k'));
    writeFile(dir / "other.bin", std::string(32, 'o'));
    const std::string key = fileText(dir / "key.bin");
    const std::string other = fileText(dir / "other.bin");
    ASSERT_TRUE(
        test::makeKdbx4(dir / "v4.kdbx", fixture(), "argon2d", "aes256", "pw", dir / "key.bin"));
    ASSERT_TRUE(test::makeKdbx3(dir / "v3.kdbx", fixture(), "pw", dir / "key3.keyx"));
    const std::string key3 = fileText(dir / "key3.keyx");
    struct Version {
        std::string file, key;
    } versions[] = {{fileText(dir / "v4.kdbx"), key}, {fileText(dir / "v3.kdbx"), key3}};
    for (const auto& v : versions) {
        // Each intact file must open first, so every failure below comes from the one change its
        // case makes.
        ASSERT_TRUE(format::readKdbx(v.file, {"pw", v.key}).database);
        // Copy of the file with the lowest bit of one byte flipped.
        auto flipped = [&](size_t at) {
            std::string f = v.file;
            f[at] = static_cast<char>(f[at] ^ 0x01);
            return f;
        };
        // Byte 10 decides which expectations apply; four picks the KDBX 4 reasons and the label
        // printed on failure.
        const bool four = v.file[10] == 4;
        using namespace format::kdbx_text;
        // KDBX 3.1 has no header checksum before the content: a changed master seed reads as a
        // wrong key. A cut file is found cut, or its padding or last block damaged.
        const struct {
            const char* what;
            std::string file;
            std::optional<std::string_view> password;
            std::string keyFile;
            // reasons lists every error the case may give, and read.error must be one of them.
            std::vector<std::string_view> reasons;
        } cases[] = {
            {"truncated", v.file.substr(0, v.file.size() / 2), "pw", v.key,
             four ? std::vector{kTruncated} : std::vector{kTruncated, kBlock}},
            {"header byte", flipped(60), "pw", v.key, {four ? kHeaderHash : kWrongKey}},
            {"block byte", flipped(v.file.size() - 40), "pw", v.key, {kBlock}},
            {"wrong password", v.file, "pW", v.key, {kWrongKey}},
            {"wrong key file", v.file, "pw", other, {kWrongKey}},
            {"no key file", v.file, "pw", "", {kWrongKey}},
            {"not kdbx", "PK\x03\x04 a zip file, not a database", "pw", v.key, {kNotKdbx}},
            {"signature only", v.file.substr(0, 12), "pw", v.key, {kTruncated}},
        };
        for (const auto& c : cases) {
            // Starts with no key file and sets one only when keyFile is not empty.
            format::KdbxKey k{c.password, std::nullopt};
            if (!c.keyFile.empty()) {
                k.keyFile = c.keyFile;
            }
            format::KdbxRead read = format::readKdbx(c.file, k);
            EXPECT_FALSE(read.database) << c.what;
            EXPECT_NE(std::find(c.reasons.begin(), c.reasons.end(), read.error), c.reasons.end())
                << (four ? "KDBX 4: " : "KDBX 3.1: ") << c.what << ": " << read.error;
        }
    }
}

} // namespace

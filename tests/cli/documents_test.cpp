// quorvel-cli encrypt and decrypt: the same stored form as the window's pages, sources to the
// Trash, clear failures with non-zero exits.

#include "crypt/documents.hpp"
#include "support/cli_runner.hpp"
#include "users/session.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace quorvel;
using quorvel::test::CliResult;
using quorvel::test::CliRunner;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

class CliDocuments : public ::testing::Test {
protected:
    // Each test signs in as "anna" with "pw", so the user is made before every test body; gtest
    // builds a fresh fixture per test, so no test sees another's files.
    void SetUp() override { cli.createUser("anna", "pw"); }
    // Writes in binary mode so "\r\n" and the byte 0xE9 reach the disk unchanged; the temporary
    // stream is flushed and closed at the end of the statement, before the path is returned and
    // used.
    fs::path file(const std::string& name, std::string_view content) {
        const fs::path p = cli / name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    // Reads the whole file in binary mode, so comparisons see the exact bytes, "\r" included.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Where encrypt puts a file when no output folder is given, as the expectations below require:
    // a "Quorvel Encrypted" folder on the runner's desktop, under the source's own name.
    fs::path encrypted(const std::string& name) {
        return cli.desktopDir() / "Quorvel Encrypted" / name;
    }
    CliRunner cli;
};

TEST_F(CliDocuments, EncryptsIntoTheFolderAndDecryptsOntoTheDesktop) {
    // The text mixes CRLF, a backslash, braces and a lone byte that is not valid UTF-8, so the
    // round trip must give back the bytes exactly and not a re-encoded text.
    const std::string content = "line\r\nback\\slash {brace}\n\xE9";
    const fs::path a = file("a.txt", content), b = file("b.rtf", "{\\rtf1 One\\par Two}");
    CliResult enc = cli.as("anna", "pw", {"encrypt", a.string(), b.string()});
    ASSERT_EQ(enc.code, 0) << enc;
    // One line per input file, in argument order, each the full path of the enciphered copy.
    EXPECT_EQ(enc.out, encrypted("a.txt").string() + "\n" + encrypted("b.rtf").string() + "\n");
    // Without --keep-source the source is moved: it is gone from its place and is found under the
    // trash folder's "files".
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(cli.trashDir() / "files" / "a.txt"));

    CliResult dec =
        cli.as("anna", "pw", {"decrypt", encrypted("a.txt").string(), encrypted("b.rtf").string()});
    ASSERT_EQ(dec.code, 0) << dec;
    EXPECT_EQ(read(cli.desktopDir() / "a.txt"), content);
    // The RTF source comes back as plain text: its control words are dropped and \par becomes a
    // single "\r".
    EXPECT_EQ(read(cli.desktopDir() / "b.rtf"), "One\rTwo");

    // The window's operations read what the tool wrote, and the other way round.
    users::Session session{store::Folder(cli.dataDir())};
    // A second reader of the same data folder, built apart from the tool, shows that both sides
    // share one stored form; the installation is loaded before login.
    ASSERT_TRUE(session.installation().LoadQuorvel().ok);
    ASSERT_TRUE(session.login("anna", "pw"));
    // The key comes from the signed-in user, and the same key both reads the tool's output and
    // writes a file the tool must then read.
    const crypt::DocumentKey key(*session.user());
    EXPECT_EQ(crypt::openEnciphered(key, encrypted("a.txt")).text, content);
    // "note" has no extension; with --output-dir the tool writes the plain file under that folder,
    // keeping the name, and not on the desktop.
    ASSERT_TRUE(crypt::saveEnciphered(key, "a note", cli / "note").ok);
    CliResult note = cli.as(
        "anna", "pw", {"decrypt", "--output-dir", (cli / "out").string(), (cli / "note").string()});
    ASSERT_EQ(note.code, 0) << note;
    EXPECT_EQ(read(cli / "out" / "note"), "a note");
}

TEST_F(CliDocuments, KeepSourceAndOutputDirAndNoReplacing) {
    const fs::path a = file("a.txt", "new");
    fs::create_directories(cli / "out");
    // A file of the same name already waits in the output folder, so the encrypted copy must take
    // another name.
    file("out/a.txt", "older");
    CliResult enc = cli.as("anna", "pw",
                           {"encrypt", "--keep-source", "-o", (cli / "out").string(), a.string()});
    ASSERT_EQ(enc.code, 0) << enc;
    // The taken name "a.txt" becomes "a 2.txt": the number goes before the extension.
    EXPECT_EQ(enc.out, (cli / "out" / "a 2.txt").string() + "\n");
    EXPECT_EQ(read(cli / "out" / "a.txt"), "older");
    // --keep-source leaves the original in place and unchanged.
    EXPECT_EQ(read(a), "new");
}

TEST_F(CliDocuments, FailuresAreReportedAndExitNonZero) {
    const fs::path a = file("a.txt", "text");
    // This first encrypt moves a.txt away and leaves its enciphered copy for the decrypt cases
    // below.
    ASSERT_EQ(cli.as("anna", "pw", {"encrypt", a.string()}).code, 0);
    const fs::path plain = file("plain.txt", "never enciphered");
    // A second user, whose key must not open anna's file.
    cli.createUser("ben", "pw2");
    struct Case {
        std::string user, password;
        std::vector<std::string> args;
        const char* message;
    };
    // Every case exits 1 with its message on standard error: a wrong password, a file that was
    // never enciphered, another user's key, and a missing file for each command.
    const Case cases[] = {
        {"anna", "wrong", {"decrypt", encrypted("a.txt").string()}, "wrong password"},
        {"anna", "pw", {"decrypt", plain.string()}, "Can't decrypt file \"plain.txt\""},
        {"ben", "pw2", {"decrypt", encrypted("a.txt").string()}, "Can't decrypt file \"a.txt\""},
        {"anna", "pw", {"decrypt", (cli / "missing.txt").string()}, "Can't find file..."},
        {"anna", "pw", {"encrypt", (cli / "missing.txt").string()}, "Can't find file..."},
    };
    for (const Case& c : cases) {
        CliResult r = cli.as(c.user, c.password, c.args);
        EXPECT_EQ(r.code, 1) << r;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << r;
    }
    // Nothing was written for the files that did not decipher.
    EXPECT_FALSE(fs::exists(cli.desktopDir() / "plain.txt"));
    // a.txt was moved to the trash and every decrypt of its copy failed, so nothing of that name
    // may appear on the desktop.
    EXPECT_FALSE(fs::exists(cli.desktopDir() / "a.txt"));
    // Exit code 2 marks a usage error: decrypt does not accept --keep-source, and encrypt needs at
    // least one file.
    EXPECT_EQ(cli.as("anna", "pw", {"decrypt", "--keep-source", plain.string()}).code, 2);
    EXPECT_EQ(cli.as("anna", "pw", {"encrypt"}).code, 2);
}

} // namespace

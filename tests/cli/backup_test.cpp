// quorvel-cli backup and restore, run as a user runs them.

#include "support/cli_runner.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using quorvel::test::CliResult;
using quorvel::test::CliRunner;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// Reads the whole file as bytes, so encrypted data compares exactly.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        files.push_back(e.path());
    }
    // Sorted so that front() is the same file on every run.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CliBackup, BackupThenRestoreBringsBackTheUsers) {
    CliRunner cli;
    // The password is given twice on standard input; the second copy is the confirmation.
    ASSERT_EQ(cli.run({"create-user", "Ann", "--password-stdin"}, "pw1\npw1\n").code, 0);

    // Into the desktop folder by default, elsewhere with --to.
    CliResult made = cli.run({"backup"});
    ASSERT_EQ(made.code, 0) << made;
    ASSERT_EQ(filesIn(cli.desktopDir()).size(), 1u);
    const fs::path archive = filesIn(cli.desktopDir()).front();
    EXPECT_THAT(made.out, StartsWith("The backup was saved as \"" + archive.string() + "\"."));
    fs::create_directory(cli / "usb");
    // With --json the result is an object whose "archive" field starts with the --to folder.
    CliResult json = cli.run({"backup", "--to", (cli / "usb").string(), "--json"});
    ASSERT_EQ(json.code, 0) << json;
    EXPECT_THAT(json.out, StartsWith("{\"archive\": \"" + (cli / "usb").string()));
    // The location of the preferences when they give one.
    {
        std::ofstream prefs(cli.prefsDir() / "Prefs");
        // The second line of Prefs is the backup location. A plain backup then goes to usb, which
        // ends up holding two archives: this one and the --json one.
        prefs << "0\n" << (cli / "usb").string() << "\nno\n";
    }
    ASSERT_EQ(cli.run({"backup"}).code, 0);
    EXPECT_EQ(filesIn(cli / "usb").size(), 2u);
    // Prefs is removed so that the backups that follow go to the desktop folder again.
    fs::remove(cli.prefsDir() / "Prefs");
    // The user list while Ann is the only user, the same state the first archive holds.
    const std::string annList = read(cli.dataDir() / "._Quorvel.enc");

    ASSERT_EQ(cli.run({"create-user", "Bob", "--password-stdin"}, "pw2\npw2\n").code, 0);
    // Without a terminal the question cannot be asked: nothing happens.
    CliResult asked = cli.run({"restore", archive.string()});
    // Exit code 2, as for the other usage errors. Bob's account file still existing shows that
    // nothing was restored.
    EXPECT_EQ(asked.code, 2) << asked;
    EXPECT_THAT(asked.err, HasSubstr("--yes"));
    EXPECT_TRUE(fs::exists(cli.dataDir() / "._pass.accBob"));

    CliResult restored = cli.run({"restore", archive.string(), "--yes", "--json"});
    ASSERT_EQ(restored.code, 0) << restored;
    // "users": 1 is Ann alone. "previous" is the archive of the replaced files, written to the
    // desktop folder.
    EXPECT_THAT(restored.out, HasSubstr("\"users\": 1}"));
    EXPECT_THAT(restored.out, HasSubstr("\"previous\": \"" + cli.desktopDir().string()));
    EXPECT_EQ(read(cli.dataDir() / "._Quorvel.enc"), annList);
    EXPECT_FALSE(fs::exists(cli.dataDir() / "._pass.accBob"));
    EXPECT_EQ(filesIn(cli.desktopDir()).size(), 2u); // the files replaced were backed up
    EXPECT_EQ(cli.run({"ls", "-u", "Ann", "--password-stdin"}, "pw1\n").code, 0);
    // Bob's account went with the replaced files, so his listing fails.
    EXPECT_NE(cli.run({"ls", "-u", "Bob", "--password-stdin"}, "pw2\n").code, 0);
}

TEST(CliBackup, RefusalsChangeNothingAndSayWhy) {
    CliRunner cli;
    // Nothing to back up yet.
    CliResult empty = cli.run({"backup"});
    // With no user created there are no data files, and the backup exits with 1.
    EXPECT_EQ(empty.code, 1) << empty;
    EXPECT_THAT(empty.err, HasSubstr("There are no data files to back up."));
    CliResult nowhere = cli.run({"backup", "--to", (cli / "missing").string()});
    // A --to folder that does not exist is refused with exit code 1.
    EXPECT_EQ(nowhere.code, 1) << nowhere;

    ASSERT_EQ(cli.run({"create-user", "Ann", "--password-stdin"}, "pw1\npw1\n").code, 0);
    const std::string before = read(cli.dataDir() / "._Quorvel.enc");
    {
        std::ofstream bad(cli / "bad.zip", std::ios::binary);
        // A few bytes that are not a readable zip archive.
        bad << "PK\x03\x04 not really";
    }
    CliResult refused = cli.run({"restore", (cli / "bad.zip").string(), "--yes"});
    EXPECT_EQ(refused.code, 1) << refused;
    EXPECT_THAT(refused.err, HasSubstr("This archive can not be restored, nothing was changed: it "
                                       "is not a readable zip archive"));
    EXPECT_EQ(read(cli.dataDir() / "._Quorvel.enc"), before);
    // A refused restore writes no backup of the current files, unlike a restore that succeeds.
    EXPECT_TRUE(filesIn(cli.desktopDir()).empty());
    // restore without an archive is a usage error, code 2.
    EXPECT_EQ(cli.run({"restore"}).code, 2);
}

} // namespace

// quorvel-cli as a user runs it: global options, help, exit codes, creating a user and signing in.

#include "support/cli_runner.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

using quorvel::test::CliResult;
using quorvel::test::CliRunner;
using ::testing::HasSubstr;

TEST(CliSignIn, HelpForTheToolAndEveryCommand) {
    CliRunner cli;
    CliResult all = cli.run({"--help"});
    ASSERT_EQ(all.code, 0) << all;
    // The global options and at least two command names must appear in the general help.
    for (const char* text : {"--data-dir", "--prefs-dir", "--desktop-dir", "--trash-dir",
                             "--temp-dir", "--password-stdin", "--json", "create-user", "ls"}) {
        EXPECT_THAT(all.out, HasSubstr(text));
    }
    // Every listed command answers --help with its own usage and exit code 0.
    std::istringstream lines(all.out.substr(all.out.find("Commands:")));
    std::string line;
    std::getline(lines, line);
    int commands = 0;
    while (std::getline(lines, line)) {
        // Takes the text from the third character up to the next space; "  ls  List" gives "ls".
        std::string name = line.substr(2, line.find(' ', 2) - 2);
        CliResult help = cli.run({name, "--help"});
        EXPECT_EQ(help.code, 0) << name;
        EXPECT_THAT(help.out, HasSubstr("Usage: quorvel-cli " + name)) << name;
        ++commands;
    }
    // At least two commands must be found, so a broken parse of the help cannot pass by finding
    // none.
    EXPECT_GE(commands, 2);
}

TEST(CliSignIn, UsageErrorsExitWithTwo) {
    CliRunner cli;
    cli.createUser("anna", "pw");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each case exits 2 with empty standard output; "pw\n" waits on standard input, yet the last
    // case is refused because --password-stdin is absent.
    const Case cases[] = {
        {{}, "Usage:"},
        {{"no-such-command"}, "unknown command"},
        {{"--no-such-option", "ls"}, "unknown option"},
        {{"ls", "--no-such-option", "-u", "anna"}, "unknown option"},
        {{"ls"}, "-u USER is required"},
        {{"ls", "-u"}, "needs a value"},
        {{"ls", "-u", "anna", "extra"}, "unexpected argument"},
        {{"create-user"}, "missing argument"},
        // No terminal to ask on, and --password-stdin not given.
        {{"ls", "-u", "anna"}, "--password-stdin"},
    };
    for (const Case& c : cases) {
        CliResult r = cli.run(c.args, "pw\n");
        EXPECT_EQ(r.code, 2) << r;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << r;
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliSignIn, CreateUserThenSignInWithThePasswordOnStandardInput) {
    CliRunner cli;
    // create-user reads the password twice, one line each.
    CliResult created = cli.run({"create-user", "Élodie", "--password-stdin"}, "s3cret\ns3cret\n");
    ASSERT_EQ(created.code, 0) << created;
    EXPECT_THAT(created.out, HasSubstr("Élodie"));
    // The data folder holds "._code" and, per user, "._pass.acc" followed by the name as typed.
    EXPECT_TRUE(std::filesystem::exists(cli.dataDir() / "._code"));
    EXPECT_TRUE(std::filesystem::exists(cli.dataDir() / "._pass.accÉlodie"));

    // Names ignore letter case; the global options work before the command name too.
    CliResult ok = cli.run({"--password-stdin", "-u", "éLODIE", "ls"}, "s3cret\n");
    EXPECT_EQ(ok.code, 0) << ok;
    EXPECT_EQ(ok.out, "");

    // The password is compared with its letter case: "S3cret" fails.
    CliResult wrong = cli.as("Élodie", "S3cret", {"ls"});
    EXPECT_EQ(wrong.code, 1) << wrong;
    EXPECT_THAT(wrong.err, HasSubstr("wrong password"));
    EXPECT_EQ(wrong.out, "");

    CliResult unknown = cli.as("bob", "s3cret", {"ls"});
    EXPECT_EQ(unknown.code, 1) << unknown;
    EXPECT_THAT(unknown.err, HasSubstr("no user \"bob\""));

    // --password-stdin with no input exits 1, not 2.
    CliResult noInput = cli.run({"ls", "-u", "Élodie", "--password-stdin"});
    EXPECT_EQ(noInput.code, 1) << noInput;
    EXPECT_THAT(noInput.err, HasSubstr("standard input ended"));
}

TEST(CliSignIn, CreateUserRefusals) {
    CliRunner cli;
    cli.createUser("anna", "pw");
    struct Case {
        std::vector<std::string> args;
        const char* input;
        const char* message;
    };
    // "ANNA" and the reserved "Select User" count as taken, "a/b" is refused, and the two password
    // lines must match, be non-empty and both be present.
    const Case cases[] = {
        {{"create-user", "ANNA"}, "x\nx\n", "Name has already been taken."},
        {{"create-user", "Select User"}, "x\nx\n", "Name has already been taken."},
        {{"create-user", "a/b"}, "x\nx\n", "This name can not be used, please choose another."},
        {{"create-user", "bob"}, "x\ny\n", "Passwords does not match, please re-enter."},
        {{"create-user", "bob"}, "\n\n", "the password is empty"},
        {{"create-user", "bob"}, "x\n", "standard input ended"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--password-stdin");
        CliResult r = cli.run(args, c.input);
        EXPECT_EQ(r.code, 1) << r;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << r;
    }
    // None of the refused runs created bob.
    EXPECT_EQ(cli.as("bob", "x", {"ls"}).code, 1);
}

TEST(CliSignIn, PlacesFromOptionsBeforeTheEnvironment) {
    CliRunner cli;
    cli.createUser("anna", "pw");
    const std::string other = (cli / "other").string();
    std::filesystem::create_directories(other);

    // The option wins over QUORVEL_DATA_DIR, in both spellings and both positions.
    for (auto args : std::vector<std::vector<std::string>>{{"--data-dir", other, "ls"},
                                                           {"ls", "--data-dir=" + other}}) {
        args.insert(args.end(), {"-u", "anna", "--password-stdin"});
        CliResult r = cli.run(args, "pw\n");
        // The other folder holds no users, so sign-in exits 1.
        EXPECT_EQ(r.code, 1) << r;
        EXPECT_THAT(r.err, HasSubstr("there are no users in the data folder"));
        // Nothing is written to a folder that holds no installation.
        EXPECT_TRUE(std::filesystem::is_empty(other));
    }

    CliResult missing = cli.run(
        {"ls", "--data-dir", (cli / "absent").string(), "-u", "anna", "--password-stdin"}, "pw\n");
    EXPECT_EQ(missing.code, 1) << missing;
    // A data folder that does not exist is refused.
    EXPECT_THAT(missing.err, HasSubstr("does not exist"));

    // create-user makes the data folder it is pointed at (owner-only).
    CliResult created = cli.run(
        {"create-user", "bob", "--password-stdin", "--data-dir", (cli / "new/data").string()},
        "x\nx\n");
    EXPECT_EQ(created.code, 0) << created;
    // The folder create-user makes is readable, writable and searchable by its owner only.
    EXPECT_EQ(quorvel::test::permissionsOf(cli / "new/data"), 0700u);
}

} // namespace

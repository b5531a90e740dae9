// quorvel-cli passwd and users, run as a user runs them.

#include "support/cli_runner.hpp"

#include "users/session.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quorvel;
using quorvel::test::CliResult;
using quorvel::test::CliRunner;
using ::testing::HasSubstr;

TEST(CliUsers, PasswdRekeysAndOnlyTheNewPasswordSignsIn) {
    CliRunner cli;
    cli.createUser("anna", "old pw");
    cli.createUser("bob", "bob pw");
    {
        // Opens the data folder directly to save an entry under anna's key. Listing it after
        // `passwd` then shows that the entry was re-keyed. The braces close the session before the
        // tool runs.
        users::Session s{store::Folder(cli.dataDir())};
        ASSERT_TRUE(s.installation().LoadQuorvel().ok);
        ASSERT_TRUE(s.login("anna", "old pw"));
        records::Entry e;
        e.title = "Mail";
        e.category = "WebSites";
        e.values = {"anna", "secret", "www.example.org", ""};
        e.labels = {"Username:", "Password:", "Website Address:", "Notes:"};
        ASSERT_TRUE(s.records().SavePassword(s.user(), e).ok);
    }

    // Each input gives the current password, the new one and its confirmation, one per line.
    const struct {
        const char* input;
        const char* message;
    } refused[] = {
        {"wrong\nnew\nnew\n", "wrong password"},
        {"old pw\nnew\nNew\n", "the new passwords do not match"},
        {"old pw\n\n\n", "the new password is empty"},
    };
    for (const auto& r : refused) {
        CliResult result = cli.run({"passwd", "-u", "anna", "--password-stdin"}, r.input);
        EXPECT_EQ(result.code, 1) << result;
        EXPECT_THAT(result.err, HasSubstr(r.message));
    }
    // After three refusals, the old password still signs in.
    EXPECT_EQ(cli.as("anna", "old pw", {"ls"}).code, 0);

    CliResult changed =
        cli.run({"passwd", "-u", "anna", "--password-stdin", "--json"}, "old pw\nnew pw\nnew pw\n");
    ASSERT_EQ(changed.code, 0) << changed;
    // With --json, a successful change prints only the user name.
    EXPECT_EQ(changed.out, "{\"user\": \"anna\"}\n");

    // The old password now fails with code 1. bob's entries are unaffected, as checked below.
    EXPECT_EQ(cli.as("anna", "old pw", {"ls"}).code, 1);
    CliResult listed = cli.as("anna", "new pw", {"ls"});
    ASSERT_EQ(listed.code, 0) << listed;
    EXPECT_THAT(listed.out, HasSubstr("Mail"));
    EXPECT_EQ(cli.as("bob", "bob pw", {"ls"}).code, 0);
}

TEST(CliUsers, UsersListsTheNamesInListOrder) {
    CliRunner cli;
    CliResult none = cli.run({"users"});
    EXPECT_EQ(none.code, 1) << none;
    EXPECT_THAT(none.err, HasSubstr("there are no users"));

    cli.createUser("bob", "b");
    cli.createUser("Anna Marie", "a");
    CliResult plain = cli.run({"users"});
    ASSERT_EQ(plain.code, 0) << plain;
    // Names come out in list order, not sorted: "bob" comes before "Anna Marie". Names containing
    // spaces are printed as they are.
    EXPECT_EQ(plain.out, "bob\nAnna Marie\n");
    CliResult json = cli.run({"users", "--json"});
    EXPECT_EQ(json.out, "[\"bob\", \"Anna Marie\"]\n");
    // An extra argument is a usage error, code 2.
    EXPECT_EQ(cli.run({"users", "extra"}).code, 2);
}

// The installed build has no test switch: with the tests' variable set it still derives with
// the program's own limits, while the tests' build, asked by the same variable, derives cheaply.
TEST(CliUsers, OnlyTheTestBuildDerivesWithTheTestLimits) {
    const auto verifierOfAnna = [](const CliRunner& cli) {
        users::Installation list{store::Folder(cli.dataDir())};
        EXPECT_TRUE(list.LoadQuorvel().ok);
        // Returns an empty verifier when no user exists, so the prefix check below fails instead
        // of indexing an empty list.
        return list.users().empty() ? std::string() : list.users()[0].verifier;
    };
    CliRunner installed;
    installed.runProductionBuild();
    installed.createUser("anna", "pw");
    // rfind(prefix, 0) == 0 is a starts-with test. The m field is the memory limit divided by
    // 1024, as the cheap prefix below computes it.
    EXPECT_EQ(verifierOfAnna(installed).rfind("$quorvel-v2$m=131072,t=3$", 0), 0u);

    CliRunner tests;
    tests.createUser("anna", "pw");
    const std::string cheap = "$quorvel-v2$m=" + std::to_string(test::kCheapMemLimit / 1024) +
                              ",t=" + std::to_string(test::kCheapOpsLimit) + "$";
    EXPECT_EQ(verifierOfAnna(tests).rfind(cheap, 0), 0u);
}

} // namespace

// quorvel-cli show --totp and health, as a user runs them.

#include "support/cli_runner.hpp"
#include "totp/totp.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using quorvel::test::CliResult;
using quorvel::test::CliRunner;
using ::testing::HasSubstr;
using ::testing::Not;

// The URI fixes an eight-digit code and a 30-second period. The 8-character slice in the show test
// and the `after - 30` in expectedCodes both depend on these values.
constexpr const char* kUri =
    "otpauth://totp/Example:anna?secret=JBFHX9CSUMMI2IFV&algorithm=SHA256&digits=8&period=30";

class CliTotpHealth : public ::testing::Test {
protected:
    void SetUp() override { cli.createUser("anna", "pw"); }
    // Runs the tool signed in as the user that SetUp created. `more` is the text fed to standard
    // input.
    CliResult as(std::vector<std::string> args, std::string more = {}) {
        return cli.as("anna", "pw", std::move(args), more);
    }
    void add(const std::string& title, const std::string& password, const std::string& notes,
             const std::string& category = "WebSites") {
        // The password reaches the tool through standard input, followed by a newline, and never
        // appears as an argument. Because this helper returns void, a failed ASSERT_EQ here
        // returns only from the helper, not from the calling test.
        CliResult r = as({"add", "--title", title, "--category", category, "--notes", notes},
                         password + "\n");
        ASSERT_EQ(r.code, 0) << r;
    }
    // Every file of the data and preferences folders with its content.
    std::map<std::string, std::string> files() const {
        // The map is keyed by full path, so comparing two snapshots with == catches any file that
        // was added, removed or changed in either folder.
        std::map<std::string, std::string> all;
        for (const auto& dir : {cli.dataDir(), cli.prefsDir()}) {
            for (const auto& f : std::filesystem::recursive_directory_iterator(dir)) {
                if (f.is_regular_file()) {
                    std::ifstream in(f.path(), std::ios::binary);
                    std::ostringstream s;
                    s << in.rdbuf();
                    all[f.path().string()] = s.str();
                }
            }
        }
        return all;
    }
    CliRunner cli;
};

// The code expected at the moment the tool ran: the code of the current or the previous step
// (the tool may have run across a step's end).
std::vector<std::string> expectedCodes(std::time_t after) {
    auto parsed = quorvel::totp::parseTotpUri(kUri);
    // The second code is for the step one period earlier. The 30 has to match period=30 in kUri.
    return {quorvel::totp::totpCode(*parsed.params, after),
            quorvel::totp::totpCode(*parsed.params, after - 30)};
}

TEST_F(CliTotpHealth, ShowPrintsTheOneTimeCode) {
    // The URI is surrounded by other note lines, so `show` has to find it inside multi-line notes.
    add("Mail", "Long-and-quite-unguessable-7", std::string("recovery: 1234\n") + kUri + "\nend");
    add("Plain", "Long-and-quite-unguessable-8", "no code here");
    // A digits value of 12 makes the URI fail to parse, which produces the "its digits" error
    // checked below.
    add("Broken", "x", "otpauth://totp/b?secret=JBFHX9CSUMMI2IFV&digits=12");

    // The lowercase "mail" still selects the entry titled "Mail".
    CliResult code = as({"show", "mail", "--totp"});
    ASSERT_EQ(code.code, 0) << code;
    const auto expected = expectedCodes(std::time(nullptr));
    // Nine characters are the eight digits plus a trailing newline, so substr(0, 8) is the code
    // itself.
    ASSERT_EQ(code.out.size(), 9u) << code;
    EXPECT_THAT(expected, ::testing::Contains(code.out.substr(0, 8)));

    CliResult json = as({"show", "Mail", "--json"});
    ASSERT_EQ(json.code, 0) << json;
    // In JSON, the "totp" key comes right after the closing of an array of objects.
    EXPECT_THAT(json.out, HasSubstr("}], \"totp\": \""));
    CliResult plainJson = as({"show", "Plain", "--json"});
    // An entry without a URI gets no "totp" key at all, not even an empty one.
    EXPECT_THAT(plainJson.out, Not(HasSubstr("totp")));

    CliResult none = as({"show", "Plain", "--totp"});
    EXPECT_EQ(none.code, 1);
    EXPECT_THAT(none.err, HasSubstr("\"Plain\" has no one-time code."));

    // A malformed URI is reported with the entry's title; the entry itself still shows.
    CliResult broken = as({"show", "Broken", "--totp"});
    EXPECT_EQ(broken.code, 1);
    EXPECT_THAT(broken.err,
                HasSubstr("The one-time code of \"Broken\" cannot be read: its digits"));
    // When the code cannot be read, nothing goes to standard output.
    EXPECT_EQ(broken.out, "");
    CliResult shown = as({"show", "Broken"});
    EXPECT_EQ(shown.code, 0) << shown;
    EXPECT_THAT(shown.out, HasSubstr("Entry Title:     Broken"));
    // A plain `show` still prints the entry and exits 0, but repeats the warning on standard
    // error.
    EXPECT_THAT(shown.err, HasSubstr("The one-time code of \"Broken\" cannot be read"));
}

TEST_F(CliTotpHealth, HealthListsWeakReusedAndEmptyAndWritesNothing) {
    add("Mail", "password", "");
    add("Shop", "Long-and-quite-unguessable-7", "");
    add("Forum", "Long-and-quite-unguessable-7", "");
    add("Blank", "", "");
    // Credit Cards entries are skipped, which is why "checked" is 4 and not 5.
    add("Visa", "1", "", "Credit Cards"); // a card number is no password
    const auto before = files();

    CliResult r = as({"health"});
    ASSERT_EQ(r.code, 0) << r;
    // Both Shop and Forum count as reused. Blank counts only as empty, not as weak.
    EXPECT_THAT(r.out, HasSubstr("4 passwords checked: 1 weak, 2 reused, 1 empty."));
    EXPECT_THAT(r.out, HasSubstr("Mail (WebSites)\n  weak: Very weak (score 0 of 4)."));
    EXPECT_THAT(r.out, HasSubstr("Shop (WebSites)\n  reused in: Forum\n"));
    EXPECT_THAT(r.out, HasSubstr("Blank (WebSites)\n  empty password\n"));
    EXPECT_THAT(r.out, Not(HasSubstr("Visa")));
    // No password text leaks into the report; "unguessable" is part of two passwords.
    EXPECT_THAT(r.out, Not(HasSubstr("unguessable")));

    CliResult json = as({"health", "--json"});
    ASSERT_EQ(json.code, 0) << json;
    // Blank must be the first element of the entries array. "weak" is null when the password is
    // not weak.
    EXPECT_THAT(json.out, HasSubstr("{\"checked\": 4, \"entries\": [{\"title\": \"Blank\", "
                                    "\"category\": \"WebSites\", \"weak\": null, "
                                    "\"reused_with\": [], \"empty\": true}"));
    EXPECT_THAT(json.out,
                HasSubstr("\"title\": \"Forum\", \"category\": \"WebSites\", "
                          "\"weak\": null, \"reused_with\": [\"Shop\"], \"empty\": false}"));
    // `health` only reads: every file in the data and preferences folders must be byte-identical
    // afterwards.
    EXPECT_EQ(files(), before);
}

TEST_F(CliTotpHealth, AWeakUserPasswordIsTakenWithAWarning) {
    // The password is entered twice, once as the password and once as the confirmation. A weak one
    // is still accepted, with exit code 0, and only warns on standard error.
    CliResult weak = cli.run({"create-user", "bob", "--password-stdin"}, "abc123\nabc123\n");
    EXPECT_EQ(weak.code, 0) << weak;
    EXPECT_THAT(weak.err, HasSubstr("this password is weak (Very weak): "));
    CliResult strong = cli.run({"create-user", "cy", "--password-stdin"},
                               "vX9#qT2!mLr8@wZ4pK\nvX9#qT2!mLr8@wZ4pK\n");
    EXPECT_EQ(strong.code, 0) << strong;
    // A strong password produces no standard-error output at all.
    EXPECT_EQ(strong.err, "");
    // `passwd` reads the new password twice. The weak-password warning applies here too.
    CliResult changed = cli.as("cy", "vX9#qT2!mLr8@wZ4pK", {"passwd"}, "password\npassword\n");
    EXPECT_EQ(changed.code, 0) << changed;
    EXPECT_THAT(changed.err, HasSubstr("this password is weak"));
}

} // namespace

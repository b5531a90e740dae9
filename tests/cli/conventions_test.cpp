// The conventions people type by habit: --version, "-" for standard input and output, one value
// alone (show --attribute), the clipboard (clip), and columns aligned by display width.

#include "support/cli_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using quorvel::test::CliResult;
using quorvel::test::CliRunner;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class CliConventions : public ::testing::Test {
protected:
    void SetUp() override {
        cli.createUser("anna", "pw");
        // The text after the password line on standard input becomes the entry's password. The
        // notes hold a newline.
        ASSERT_EQ(as({"add", "--title", "GitHub", "--username", "anna@example.org", "--url",
                      "https://github.com", "--notes", "two\nlines"},
                     "s3cret, \"quoted\"\n")
                      .code,
                  0);
        // Bank Accounts is a category whose first value is read back by the label "account no",
        // and --username fills that value.
        ASSERT_EQ(
            as({"add", "--title", "bank", "--category", "Bank Accounts", "--username", "DE12 3456"},
               "1234\n")
                .code,
            0);
    }
    CliResult as(std::vector<std::string> args, std::string more = {}) {
        return cli.as("anna", "pw", std::move(args), more);
    }
    CliRunner cli;
};

TEST(CliVersion, PrintsTheVersionAlone) {
    CliRunner cli;
    for (const char* option : {"--version", "-V"}) {
        CliResult r = cli.run({option});
        EXPECT_EQ(r.code, 0) << r;
        EXPECT_THAT(r.out, MatchesRegex("quorvel-cli [0-9]+\\.[0-9]+\\.[0-9]+\n"));
        EXPECT_EQ(r.err, "");
    }
    EXPECT_THAT(cli.run({"--help"}).out, HasSubstr("-V, --version"));
}

TEST_F(CliConventions, ShowAttributePrintsOneValueAlone) {
    // Names match regardless of case and of a trailing colon. "website address" and "url" name the
    // same value. Every value ends with one added newline, even the two-line notes.
    const std::pair<const char*, const char*> cases[] = {
        {"password", "s3cret, \"quoted\"\n"},
        {"PASSWORD", "s3cret, \"quoted\"\n"},
        {"Password:", "s3cret, \"quoted\"\n"},
        {"username", "anna@example.org\n"},
        {"website address", "https://github.com\n"},
        {"url", "https://github.com\n"},
        {"notes", "two\nlines\n"},
    };
    for (const auto& [name, expected] : cases) {
        CliResult r = as({"show", "github", "--attribute", name});
        EXPECT_EQ(r.code, 0) << name << r;
        EXPECT_EQ(r.out, expected) << name;
    }
    // A category's own labels name its values; the generic names still work.
    EXPECT_EQ(as({"show", "bank", "-a", "account no"}).out, "DE12 3456\n");
    EXPECT_EQ(as({"show", "bank", "-a", "password"}).out, "1234\n");
    // With --json the value's label is given too, and the quotes in the value are escaped.
    EXPECT_EQ(as({"show", "GitHub", "-a", "password", "--json"}).out,
              "{\"label\": \"Password:\", \"value\": \"s3cret, \\\"quoted\\\"\"}\n");

    CliResult unknown = as({"show", "GitHub", "-a", "pin"});
    EXPECT_EQ(unknown.code, 1) << unknown;
    // An unknown name prints nothing on standard output, so a captured value is never error text.
    EXPECT_EQ(unknown.out, "");
    EXPECT_THAT(unknown.err, HasSubstr("has no value \"pin\""));
    // -a without a name is a usage error, code 2.
    EXPECT_EQ(as({"show", "GitHub", "-a"}).code, 2);
}

TEST_F(CliConventions, DashIsStandardInputAndOutput) {
    CliResult exported = as({"export", "--csv", "-"});
    ASSERT_EQ(exported.code, 0) << exported;
    // Every field is quoted, records end in CR LF, inner quotes are doubled, and the newline of
    // the notes stays raw inside its quotes. bank comes before GitHub although it was added
    // second.
    EXPECT_EQ(exported.out, "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\r\n"
                            "\"Bank Accounts\",\"bank\",\"DE12 3456\",\"1234\",\"\",\"\"\r\n"
                            "\"WebSites\",\"GitHub\",\"anna@example.org\",\"s3cret, "
                            "\"\"quoted\"\"\",\"https://github.com\",\"two\nlines\"\r\n");
    EXPECT_FALSE(std::filesystem::exists(cli.root() / "-"));
    // CSV on standard output cannot be combined with --json; that is a usage error.
    EXPECT_EQ(as({"export", "--csv", "-", "--json"}).code, 2);

    // The CSV text follows the password line on standard input.
    cli.createUser("ben", "pw2");
    std::string csv = exported.out;
    CliResult imported = cli.as("ben", "pw2", {"import", "--csv", "-"}, csv);
    ASSERT_EQ(imported.code, 0) << imported;
    EXPECT_EQ(imported.out, "Imported 2 entries.\n");
    // The two-line notes survive the round trip through CSV.
    EXPECT_EQ(cli.as("ben", "pw2", {"show", "GitHub", "-a", "notes"}).out, "two\nlines\n");
    EXPECT_FALSE(std::filesystem::exists(cli.root() / "-"));

    // Nothing after the password: nothing to add.
    CliResult empty = cli.as("ben", "pw2", {"import", "--csv", "-"});
    EXPECT_EQ(empty.code, 0) << empty;
    // Empty input after the password means zero entries and success, not an error.
    EXPECT_EQ(empty.out, "Imported 0 entries.\n");
}

TEST_F(CliConventions, ClipPutsTheValueOnTheClipboardAndClearsIt) {
    // Qt's offscreen platform provides a clipboard without a display.
    cli.setEnv("QT_QPA_PLATFORM", "offscreen");
    const auto start = std::chrono::steady_clock::now();
    CliResult r = as({"clip", "GitHub", "--timeout", "1"});
    EXPECT_EQ(r.code, 0) << r;
    // The command waits out the timeout before it exits, so it takes at least one second.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("\"Password:\" of \"GitHub\" is on the clipboard for 1 second"));
    EXPECT_THAT(r.err, HasSubstr("the clipboard was cleared"));
    // Only the label and the title are reported; the password never reaches stderr.
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("s3cret")));

    EXPECT_EQ(as({"clip", "GitHub", "--timeout", "0"}).code, 2);
    EXPECT_EQ(as({"clip", "GitHub", "--timeout", "soon"}).code, 2);
    EXPECT_EQ(as({"clip", "GitHub", "-a", "pin", "-t", "1"}).code, 1);
    // A timeout of 0 or a word is a usage error, code 2. An unknown value or an unknown entry
    // gives 1.
    EXPECT_EQ(as({"clip", "Nothing", "-t", "1"}).code, 1);

    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        // With every display variable empty there is no desktop session, and clip fails with 1.
        cli.setEnv(variable, "");
    }
    CliResult headless = as({"clip", "GitHub"});
    EXPECT_EQ(headless.code, 1) << headless;
    EXPECT_THAT(headless.err, HasSubstr("no desktop session"));
}

TEST(CliColumns, AlignByDisplayWidth) {
    CliRunner cli;
    cli.createUser("anna", "pw");
    // Wide characters take two columns, a combining accent none.
    for (const char* title : {"GitHub", "\xe6\x97\xa5\xe6\x9c\xac", "Cafe\xcc\x81"}) {
        ASSERT_EQ(cli.as("anna", "pw", {"add", "--title", title, "--generate"}).code, 0);
    }
    CliResult r = cli.as("anna", "pw", {"ls"});
    EXPECT_EQ(r.code, 0) << r;
    // The second column starts two spaces past the widest title, GitHub with 6 columns. The other
    // two titles get 4 spaces, so each counts as 4 columns. All three titles are 6 bytes long, so
    // padding by bytes would have given each 2 spaces. The rows are not in the order added.
    EXPECT_EQ(r.out, "Cafe\xcc\x81    WebSites\n"
                     "GitHub  WebSites\n"
                     "\xe6\x97\xa5\xe6\x9c\xac    WebSites\n");
}

} // namespace

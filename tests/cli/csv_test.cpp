// quorvel-cli export --csv and import --csv as a user runs them.

#include "support/cli_runner.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using quorvel::test::CliResult;
using quorvel::test::CliRunner;
using ::testing::HasSubstr;

class CliCsv : public ::testing::Test {
protected:
    void SetUp() override {
        cli.createUser("anna", "pw");
        cli.createUser("bob", "pw2");
    }
    CliResult as(std::vector<std::string> args, std::string more = {}) {
        return cli.as("anna", "pw", std::move(args), more);
    }
    CliResult asBob(std::vector<std::string> args, std::string more = {}) {
        return cli.as("bob", "pw2", std::move(args), more);
    }
    // Writes the file only when content is given. With no content it just returns the path, for
    // commands that write the file themselves.
    std::string file(const std::string& name, const std::string& content = {}) {
        const auto path = cli / name;
        if (!content.empty()) {
            std::ofstream(path, std::ios::binary) << content;
        }
        return path.string();
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file as bytes, so CR LF and non-ASCII text compare exactly.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    CliRunner cli;
};

TEST_F(CliCsv, AwkwardValuesRoundTripBetweenUsers) {
    // A comma, double quotes, an apostrophe, a backslash and non-ASCII letters, all of which CSV
    // quoting must carry.
    const std::string password = "p,a\"s\"s ' \\ é€";
    ASSERT_EQ(as({"add", "--title", "Comma, \"Quote\"", "--username", "a,b", "--url",
                  "https://x.org/?a=1,b=\"2\"", "--notes", "one\r\ntwo\nthree\n\"four\","},
                 password + "\n")
                  .code,
              0);
    ASSERT_EQ(as({"add-category", "Cars", "--label1", "Plate:"}).code, 0);
    // The username goes into the first value of Cars, labelled "Plate:". This entry's password is
    // empty, as is Empty's.
    ASSERT_EQ(as({"add", "--title", "Golf", "--category", "Cars", "--username", "AB 1"}, "\n").code,
              0);
    ASSERT_EQ(as({"add", "--title", "Empty"}, "\n").code, 0);

    const std::string out = file("out.csv");
    CliResult exported = as({"export", "--csv", out});
    ASSERT_EQ(exported.code, 0) << exported;
    // The export warns on stderr that the file is plain text, and only its owner can read or write
    // the file.
    EXPECT_THAT(exported.err, HasSubstr("plain text"));
    EXPECT_EQ(quorvel::test::permissionsOf(out), 0600u);
    const std::string csv = read(out);
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              R"("Group","Title","Username","Password","URL","Notes")");
    // Inside quotes each " is doubled, while the backslash and the apostrophe are kept as they
    // are.
    EXPECT_THAT(csv, HasSubstr(R"("WebSites","Comma, ""Quote""","a,b","p,a""s""s ' \ é€",)"));

    // A second export does not replace the file unless told to.
    CliResult again = as({"export", "--csv", out});
    // An existing file is refused with 1; --force replaces it.
    EXPECT_EQ(again.code, 1);
    EXPECT_THAT(again.err, HasSubstr("exists already"));
    EXPECT_EQ(as({"export", "--csv", out, "--force"}).code, 0);

    CliResult imported = asBob({"import", "--csv", out});
    ASSERT_EQ(imported.code, 0) << imported;
    // Three entries: "Comma, \"Quote\"", Golf and Empty.
    EXPECT_EQ(imported.out, "Imported 3 entries.\n");
    const std::string back = file("back.csv");
    ASSERT_EQ(asBob({"export", "--csv", back}).code, 0);
    // Bob's export matches anna's byte for byte, so nothing was lost in either direction.
    EXPECT_EQ(read(back), csv);
    // The title is found regardless of case.
    CliResult shown = asBob({"show", "comma, \"quote\"", "--show-password", "--json"});
    // The CR LF in the notes comes back as CR LF, not as a plain newline.
    EXPECT_THAT(shown.out, HasSubstr("\"value\": \"one\\r\\ntwo\\nthree\\n\\\"four\\\",\""));
    EXPECT_THAT(shown.out, HasSubstr("\"value\": \"p,a\\\"s\\\"s ' \\\\ é€\""));
    // The custom category exists for bob too (categories are shared), so Golf keeps it.
    EXPECT_THAT(asBob({"show", "Golf"}).out, HasSubstr("Plate:           AB 1\n"));
}

TEST_F(CliCsv, KeePassXcFileWithRefusedRowsAndNewGroups) {
    ASSERT_EQ(as({"add", "--title", "Existing"}, "x\n").code, 0);
    const std::string csv =
        "\xEF\xBB\xBF\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\","
        "\"Icon\",\"Last Modified\",\"Created\"\r\n"
        "\"Root/Banking\",\"My Bank\",\"12345\",\"b@nk\",\"https://bank.example\",\"\",\"\",\"0\","
        "\"2024-01-01T00:00:00Z\",\"2024-01-01T00:00:00Z\"\r\n"
        "\"Credit Cards\",\"Visa\",\"VISA\",\"4111\",\"12/29\",\"\",\"\",\"0\",\"\",\"\"\r\n"
        "\"Root\",\"existing\",\"dup\",\"x\",\"\",\"\",\"\",\"0\",\"\",\"\"\r\n"
        "\"Root\",\"\",\"no title\",\"x\",\"\",\"\",\"\",\"0\",\"\",\"\"\r\n"
        "\"Root/Banking\",\"MY BANK\",\"again\",\"x\",\"\",\"\",\"\",\"0\",\"\",\"\"\r\n"
        "\"\",\"Plain\",\"u\",\"p\",\"\",\"multi\nline\",\"\",\"0\",\"\",\"\"\r\n";
    const std::string path = file("keepassxc.csv", csv);

    CliResult r = as({"import", "--csv", path, "--json"});
    // Code 1 because rows were refused, even though four rows were imported.
    EXPECT_EQ(r.code, 1) << r;
    // Rows and lines are counted with the header as 1, so the third data row is Row 4. "existing"
    // is refused because anna already has "Existing", matched regardless of case, and the blank
    // title is refused too. "MY BANK" matches the earlier "My Bank" in the same file, so it is
    // renamed with " (2)" instead of refused. The four imported rows are My Bank, Visa, MY BANK
    // (2) and Plain.
    EXPECT_EQ(r.out, "{\"imported\": 4, \"refused\": ["
                     "\"Row 4 (line 4), title \\\"existing\\\": Entry Title is blank or the same "
                     "as another entry!\", "
                     "\"Row 5 (line 5), title \\\"\\\": Entry Title is blank or the same as "
                     "another entry!\"], \"created_categories\": [], \"skipped\": [], "
                     "\"renamed\": [\"Row 6 (line 6), title \\\"MY BANK\\\": imported as "
                     "\\\"MY BANK (2)\\\", an earlier row has this title\"], "
                     "\"dropped\": [\"the columns \\\"Icon\\\", \\\"Last Modified\\\", "
                     "\\\"Created\\\"\"], \"dry_run\": false, \"source\": \"KeePassXC CSV\"}\n");
    // The refusals are also written to stderr.
    EXPECT_THAT(r.err, HasSubstr("Row 4 (line 4), title \"existing\""));
    // The root group's name goes ("Root/Banking" is "Banking"); unknown groups become
    // "WebSites"; a known category keeps its labels.
    EXPECT_EQ(as({"ls"}).out, "Existing     WebSites\n"
                              "My Bank      WebSites\n"
                              "MY BANK (2)  WebSites\n"
                              "Plain        WebSites\n"
                              "Visa         Credit Cards\n");
    // The value in the URL column lands in the Credit Cards value labelled "Exp Date:".
    EXPECT_THAT(as({"show", "Visa"}).out, HasSubstr("Exp Date:    12/29\n"));

    // With --create-categories an unknown group becomes a custom category named after its last
    // component.
    CliResult created = asBob({"import", "--csv", path, "--create-categories"});
    EXPECT_EQ(created.code, 1) << created;
    // Bob has no "Existing", so that row comes in and only the blank title is refused, giving 5
    // imported. The text output has one line each for the summary, the category made, the renamed
    // row and the dropped columns.
    EXPECT_EQ(created.out, "Imported 5 entries; refused 1 row.\n"
                           "Created the category \"Banking\".\n"
                           "Renamed: Row 6 (line 6), title \"MY BANK\": imported as \"MY BANK "
                           "(2)\", an earlier row has this title.\n"
                           "Left out: the columns \"Icon\", \"Last Modified\", \"Created\".\n");
    EXPECT_EQ(asBob({"ls"}).out, "existing     WebSites\n"
                                 "My Bank      Banking\n"
                                 "MY BANK (2)  Banking\n"
                                 "Plain        WebSites\n"
                                 "Visa         Credit Cards\n");
    EXPECT_THAT(asBob({"show", "existing"}).out, HasSubstr("Username:        dup\n"));
}

TEST_F(CliCsv, ControlCharactersOfAFileNeverReachTheTerminal) {
    // A header without quotes and with LF line ends is still accepted. The title and the username
    // carry escape sequences; the notes hold CR LF and the \xc2\x9b sequence.
    const std::string path =
        file("escape.csv", "Title,Username,Notes\n"
                           "\"Evil\x1b]0;owned\x07\",\"a\x1b[2Jb\",\"x\r\ny\xc2\x9bz\"\n");
    ASSERT_EQ(as({"import", "--csv", path}).code, 0);
    CliResult again = as({"import", "--csv", path});
    EXPECT_EQ(again.code, 1);
    // The second import refuses the duplicate, and its error text shows each control character as
    // ?.
    EXPECT_THAT(again.err, HasSubstr("title \"Evil?]0;owned?\""));
    EXPECT_EQ(as({"ls"}).out, "Evil?]0;owned?  WebSites\n");
    // The raw title, escapes included, still finds the entry.
    CliResult shown = as({"show", "Evil\x1b]0;owned\x07"});
    EXPECT_THAT(shown.out, HasSubstr("Username:        a?[2Jb\n"));
    // The CR LF breaks the notes into two lines, with the second indented to the value column.
    // \xc2\x9b becomes a single ?, so replacement is per character, not per byte.
    EXPECT_THAT(shown.out, HasSubstr("Notes:           x\n                 y?z\n"));
    // Scripts get the stored values exactly.
    EXPECT_THAT(as({"ls", "--json"}).out, HasSubstr("\"Evil\\u001b]0;owned\\u0007\""));
}

TEST_F(CliCsv, FilesThatCannotBeImported) {
    // Each case pairs file content with the text its refusal must contain.
    struct Case {
        std::string content;
        const char* message;
    };
    const Case cases[] = {
        {"\"Group\",\"Name\"\r\n\"a\",\"b\"\r\n", "matches none of the CSV layouts"},
        {"\"Title\"\r\n\"open\r\n", "Line 2: a quoted value is never closed."},
        {"Title\r\n\xff\xfe\r\n", "not UTF-8"},
    };
    for (const Case& c : cases) {
        // The same bad.csv is rewritten for each case.
        CliResult r = as({"import", "--csv", file("bad.csv", c.content)});
        EXPECT_EQ(r.code, 1) << r;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << r;
    }
    CliResult missing = as({"import", "--csv", (cli / "absent.csv").string()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_THAT(missing.err, HasSubstr("cannot read"));
    CliResult noFolder = as({"export", "--csv", (cli / "no/such/out.csv").string()});
    EXPECT_EQ(noFolder.code, 1);
    EXPECT_THAT(noFolder.err, HasSubstr("cannot write"));
    // import without a file is a usage error, code 2.
    EXPECT_EQ(as({"import"}).code, 2);
    // anna had no entries in this test, and none of the failed imports added one.
    EXPECT_EQ(as({"ls"}).out, "");
}

} // namespace

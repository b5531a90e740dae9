// quorvel-cli import from another password manager: KeePass databases made by pykeepass and
// keepassxc-cli, the CSV layouts of KeePassXC, Bitwarden, Chrome and Firefox, repeated imports
// and dry runs.

#include "support/cli_runner.hpp"
#include "support/kdbx_maker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

using quorvel::test::CliResult;
using quorvel::test::CliRunner;
using quorvel::test::KdbxFixtureEntry;
using ::testing::HasSubstr;

class CliImport : public ::testing::Test {
protected:
    void SetUp() override { cli.createUser("anna", "pw"); }
    CliResult as(std::vector<std::string> args, std::string more = {}) {
        return cli.as("anna", "pw", std::move(args), more);
    }
    // Writes the content in binary mode and returns the path as a string, ready to pass as a
    // command argument.
    std::string file(const std::string& name, const std::string& content) {
        const auto path = cli / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    CliRunner cli;
};

// Each fixture entry is a group path, empty for the root, and its fields; they hold non-ASCII
// text, a card with extra attributes, and the titles "GitHub" and "github" in different groups.
std::vector<KdbxFixtureEntry> database() {
    return {
        {"", {{"Title", "Top"}, {"UserName", ""}, {"*Password", "é€😀 \"q\" <x>"}}},
        {"Banking/Credit Cards",
         {{"Title", "Visa"},
          {"UserName", "VISA"},
          {"*Password", "4111 1111"},
          {"URL", "12/29"},
          {"Notes", "first\nsecond"},
          {"otp", "otpauth://totp/Visa?secret=JBFHX9CSUMMI2IFV"},
          {"*PIN", "1234"},
          {"Empty", ""}}},
        {"Banking/Old", {{"Title", "Bank of 東京"}, {"UserName", "שלום"}, {"*Password", "b"}}},
        {"Social", {{"Title", "GitHub"}, {"UserName", "anna"}, {"*Password", "one"}}},
        {"Social/Sub", {{"Title", "github"}, {"UserName", "work"}, {"*Password", "two"}}},
    };
}

TEST_F(CliImport, KeePassDatabaseWithGroupsCodesAndAttributes) {
    const auto path = cli / "vault.kdbx";
    const auto key = cli / "vault.key";
    // The database needs both the password and this key file; the key file's content can be
    // anything.
    std::ofstream(key, std::ios::binary) << "a key file of any content";
    ASSERT_TRUE(quorvel::test::makeKdbx4(path, database(), "argon2id", "chacha20", "db pw", key));

    // A dry run reports and stores nothing.
    CliResult dry = as({"import", "--kdbx", path.string(), "--key-file", key.string(), "--dry-run",
                        "--create-categories"},
                       "db pw\n");
    ASSERT_EQ(dry.code, 0) << dry;
    // "github" clashes with "GitHub" ignoring letter case, so the later one is renamed with "
    // (2)".
    EXPECT_EQ(dry.out, "Would import 5 entries.\n"
                       "Would create the category \"Old\".\n"
                       "Would create the category \"Social\".\n"
                       "Would create the category \"Sub\".\n"
                       "Renamed: Entry \"Social/Sub/github\", title \"github\": imported as "
                       "\"github (2)\", an earlier row has this title.\n");
    // A dry run stores neither entries nor categories.
    EXPECT_EQ(as({"ls"}).out, "");
    EXPECT_EQ(as({"categories"}).out.find("Old"), std::string::npos);

    CliResult r = as({"import", "--kdbx", path.string(), "--key-file", key.string()}, "db pw\n");
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_EQ(r.out, "Imported 5 entries.\n"
                     "Renamed: Entry \"Social/Sub/github\", title \"github\": imported as "
                     "\"github (2)\", an earlier row has this title.\n");
    // The root group is no category; "Credit Cards" is one, the other groups are not. (The
    // columns are aligned by display width: the two CJK characters take two columns each.)
    EXPECT_EQ(as({"ls"}).out, "Bank of 東京  WebSites\n"
                              "GitHub        WebSites\n"
                              "github (2)    WebSites\n"
                              "Top           WebSites\n"
                              "Visa          Credit Cards\n");
    CliResult visa = as({"show", "Visa", "--show-password", "--json"});
    // In the card category the KeePass username becomes the card type, the password the card
    // number and the URL the expiry date.
    EXPECT_THAT(visa.out, HasSubstr("{\"label\": \"Card Type:\", \"value\": \"VISA\"}"));
    EXPECT_THAT(visa.out, HasSubstr("{\"label\": \"Card Number:\", \"value\": \"4111 1111\"}"));
    EXPECT_THAT(visa.out, HasSubstr("{\"label\": \"Exp Date:\", \"value\": \"12/29\"}"));
    // Notes gather the original notes, then the otp value, then the other attributes as "Name:
    // value" lines, an empty one included.
    EXPECT_THAT(visa.out, HasSubstr("\"value\": \"first\\nsecond\\notpauth://totp/"
                                    "Visa?secret=JBFHX9CSUMMI2IFV\\nPIN: 1234\\nEmpty: \"}"));
    EXPECT_THAT(as({"show", "Top", "--show-password", "--json"}).out,
                HasSubstr("\"value\": \"é€😀 \\\"q\\\" <x>\""));
    // The username is shown without --show-password; Hebrew text survives unchanged.
    EXPECT_THAT(as({"show", "Bank of 東京", "--json"}).out, HasSubstr("\"value\": \"שלום\""));

    // The same import again: nothing new, nothing refused.
    const std::string listed = as({"ls"}).out;
    // With --skip-existing every title is already taken, so each row is skipped with a reason and
    // none refused; JSON names the source format.
    CliResult again = as({"import", "--kdbx", path.string(), "--key-file", key.string(),
                          "--skip-existing", "--json"},
                         "db pw\n");
    ASSERT_EQ(again.code, 0) << again;
    EXPECT_THAT(again.out, HasSubstr("{\"imported\": 0, \"refused\": []"));
    EXPECT_THAT(again.out, HasSubstr("\"source\": \"KeePass database (KDBX 4.0)\""));
    EXPECT_THAT(again.out, HasSubstr("an entry has this title already"));
    EXPECT_EQ(as({"ls"}).out, listed);
    // Without --skip-existing the taken titles are refused.
    CliResult refused =
        as({"import", "--kdbx", path.string(), "--key-file", key.string()}, "db pw\n");
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out.substr(0, refused.out.find('\n')), "Imported 0 entries; refused 5 rows.");
}

TEST_F(CliImport, CreatedCategoriesAreNamedAfterTheLastGroupOnly) {
    const auto path = cli / "v3.kdbx";
    // A KDBX 3 file with a password only and no key file.
    ASSERT_TRUE(quorvel::test::makeKdbx3(path, database(), "pw3"));
    CliResult r = as({"import", "--kdbx", path.string(), "--create-categories"}, "pw3\n");
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_THAT(r.out, HasSubstr("Created the category \"Old\".\n"));
    // With --create-categories each entry goes to its group's last part ("Banking/Old" to "Old",
    // "Social/Sub" to "Sub"); the root entry stays in WebSites.
    EXPECT_EQ(as({"ls"}).out, "Bank of 東京  Old\n"
                              "GitHub        Social\n"
                              "github (2)    Sub\n"
                              "Top           WebSites\n"
                              "Visa          Credit Cards\n");
}

TEST_F(CliImport, RefusedDatabasesImportNothing) {
    const auto path = cli / "vault.kdbx";
    ASSERT_TRUE(quorvel::test::makeKdbx4(path, database(), "argon2d", "aes256", "right"));
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string flipped = bytes;
    // Flips one bit 50 bytes before the end, so the data no longer passes its integrity check.
    flipped[flipped.size() - 50] ^= 0x20;
    const struct {
        std::string file, password, reason;
    } cases[] = {
        {path.string(), "wrong", "The password or key file is wrong"},
        {file("flipped.kdbx", flipped), "right", "fails its integrity check"},
        {file("cut.kdbx", bytes.substr(0, bytes.size() - 100)), "right", "cut short"},
    };
    // Each broken case exits 1 with its reason on standard error and nothing on standard output.
    for (const auto& c : cases) {
        CliResult r = as({"import", "--kdbx", c.file}, c.password + "\n");
        EXPECT_EQ(r.code, 1) << r;
        EXPECT_THAT(r.err, HasSubstr(c.reason)) << r;
        EXPECT_EQ(r.out, "") << r;
    }
    // None of the refused files stored any entry.
    EXPECT_EQ(as({"ls"}).out, "");
}

TEST_F(CliImport, CsvLayoutsOfOtherManagers) {
    const struct {
        const char* name;
        std::string csv;
        std::string ls;
        // `value` must appear verbatim in the entry's JSON, escapes included.
        std::string title, value; // one value of one entry, exactly
    } cases[] = {
        {"bitwarden",
         "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
         "login_password,login_totp\n"
         "Credit Card,,login,Visa,\"a, \"\"b\"\"\r\nc\",PIN: "
         "1234,0,,4111,\"p,w\",JBFHX9CSUMMI2IFV\n"
         "Social/Work,1,login,GitHub,,,0,https://github.com,anna,\"x\"\"y\",\n",
         "GitHub  WebSites\nVisa    Credit Cards\n", "Visa",
         "\"a, \\\"b\\\"\\r\\nc\\notpauth://totp/Visa?secret=JBFHX9CSUMMI2IFV\\nPIN: 1234\""},
        {"chrome",
         "name,url,username,password,note\n"
         "mail.example,https://mail.example/login,\"ann,e\",\" sp \",\"n\nn\"\n",
         "mail.example  WebSites\n", "mail.example", "\" sp \""},
        {"firefox",
         "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\","
         "\"timeCreated\",\"timeLastUsed\",\"timePasswordChanged\"\n"
         "\"https://user@www.example.org:8443/path?q\",\"bob\",\"😀,\"\"\",,\"https://x\","
         "\"{1}\",\"1\",\"2\",\"3\"\n"
         "\"https://www.example.org/other\",\"eve\",\"2\",,,\"{2}\",\"1\",\"2\",\"3\"\n",
         "www.example.org      WebSites\nwww.example.org (2)  WebSites\n", "www.example.org",
         "\"😀,\\\"\""},
    };
    for (const auto& c : cases) {
        // A fresh runner per layout, so an earlier layout's entries cannot change this one's
        // listing.
        CliRunner fresh;
        fresh.createUser("u", "p");
        const auto path = fresh / (std::string(c.name) + ".csv");
        std::ofstream(path, std::ios::binary) << c.csv;
        CliResult r = fresh.as("u", "p", {"import", "--csv", path.string()});
        ASSERT_EQ(r.code, 0) << c.name << r;
        EXPECT_EQ(fresh.as("u", "p", {"ls"}).out, c.ls) << c.name;
        EXPECT_THAT(fresh.as("u", "p", {"show", c.title, "--show-password", "--json"}).out,
                    HasSubstr(c.value))
            << c.name;
        // A second run with --skip-existing adds nothing.
        CliResult again = fresh.as("u", "p", {"import", "--csv", path.string(), "--skip-existing"});
        EXPECT_EQ(again.code, 0) << again;
        // Expects one skipped row per listed entry: one line gives "skipped 1 row.", two give
        // "skipped 2 rows.".
        EXPECT_EQ(again.out.substr(0, again.out.find('\n')),
                  "Imported 0 entries; skipped " +
                      std::to_string(std::count(c.ls.begin(), c.ls.end(), '\n')) +
                      (c.ls.find('\n') + 1 == c.ls.size() ? " row." : " rows."))
            << c.name;
        EXPECT_EQ(fresh.as("u", "p", {"ls"}).out, c.ls) << c.name;
    }
    // Firefox's columns it has no place for are listed as left out.
    CliRunner fresh;
    fresh.createUser("u", "p");
    const auto path = fresh / "ff.csv";
    // cases[2] is the Firefox layout.
    std::ofstream(path, std::ios::binary) << cases[2].csv;
    EXPECT_THAT(fresh.as("u", "p", {"import", "--csv", path.string()}).out,
                HasSubstr("Left out: the columns \"formActionOrigin\", \"guid\", \"timeCreated\", "
                          "\"timeLastUsed\", \"timePasswordChanged\".\n"));
}

TEST_F(CliImport, UnknownLayoutIsRefusedWithTheAcceptedOnes) {
    // A header matching no known layout is refused, and the message lists each accepted layout.
    CliResult r = as({"import", "--csv", file("x.csv", "Name,Secret\nGitHub,pw\n")});
    EXPECT_EQ(r.code, 1) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("matches none of the CSV layouts"));
    for (const char* layout : {"KeePassXC:", "Bitwarden:", "Chrome/Chromium:", "Firefox:"}) {
        EXPECT_THAT(r.err, HasSubstr(layout));
    }
    // --csv with --kdbx, and --key-file with --csv, are usage errors and exit 2.
    EXPECT_EQ(as({"import", "--csv", "a.csv", "--kdbx", "b.kdbx"}).code, 2);
    EXPECT_EQ(as({"import", "--csv", "a.csv", "--key-file", "k"}).code, 2);
}

} // namespace

// The entry and category commands of quorvel-cli as a user runs them.

#include "support/cli_runner.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

namespace {

using quorvel::test::CliResult;
using quorvel::test::CliRunner;
using ::testing::HasSubstr;
using ::testing::Not;

// The message for a blank title or one already used; the check ignores letter case, so "github" is
// refused beside "GitHub".
constexpr const char* kTitleRefused = "Entry Title is blank or the same as another entry!";

class CliEntries : public ::testing::Test {
protected:
    void SetUp() override { cli.createUser("anna", "pw"); }
    // Runs a command as anna; `more` is what the command reads from standard input, such as an
    // entry password on its own line.
    CliResult as(std::vector<std::string> args, std::string more = {}) {
        return cli.as("anna", "pw", std::move(args), more);
    }
    CliRunner cli;
};

TEST_F(CliEntries, AddListShowEditRemove) {
    // The password comes on standard input, never as an option value (a "--password" value is
    // refused below), and keeps its comma and quotes; with no --category the entry goes to
    // WebSites.
    CliResult added = as({"add", "--title", "GitHub", "--username", "anna@example.org", "--url",
                          "https://github.com", "--notes", "two\nlines"},
                         "s3cret, \"quoted\"\n");
    ASSERT_EQ(added.code, 0) << added;
    // The category is found ignoring letter case and stored in its own spelling, "Credit Cards";
    // --generate makes the secret, so nothing is read from input.
    ASSERT_EQ(as({"add", "--title", "Visa", "--category", "credit CARDS", "--username", "VISA",
                  "--generate"})
                  .code,
              0);
    ASSERT_EQ(as({"add", "--title", "bank", "--category", "Bank Accounts"}, "1234\n").code, 0);

    CliResult list = as({"ls"});
    EXPECT_EQ(list.code, 0) << list;
    // Titles sort ignoring case ("bank" before "GitHub") and are padded to the longest plus two
    // spaces: "GitHub" has 6 letters, so the category starts in column 8.
    EXPECT_EQ(list.out, "bank    Bank Accounts\nGitHub  WebSites\nVisa    Credit Cards\n");

    CliResult shown = as({"show", "github"});
    EXPECT_EQ(shown.code, 0) << shown;
    // Labels are padded to the longest one plus a space ("Website Address:" is 16 characters,
    // values start at 17), a later note line is indented as far, and the 15-character password
    // shows as eight stars, so its length is not revealed.
    EXPECT_EQ(shown.out, "Entry Title:     GitHub\n"
                         "Category:        WebSites\n"
                         "Username:        anna@example.org\n"
                         "Password:        ********\n"
                         "Website Address: https://github.com\n"
                         "Notes:           two\n"
                         "                 lines\n");
    EXPECT_THAT(shown.out, Not(HasSubstr("s3cret")));

    // show finds the title ignoring case; in JSON the labels keep their colon, and quotes and
    // newlines in values are escaped.
    CliResult revealed = as({"show", "GitHub", "--show-password", "--json"});
    EXPECT_EQ(revealed.out, "{\"title\": \"GitHub\", \"category\": \"WebSites\", \"fields\": ["
                            "{\"label\": \"Username:\", \"value\": \"anna@example.org\"}, "
                            "{\"label\": \"Password:\", \"value\": \"s3cret, \\\"quoted\\\"\"}, "
                            "{\"label\": \"Website Address:\", \"value\": \"https://github.com\"}, "
                            "{\"label\": \"Notes:\", \"value\": \"two\\nlines\"}]}\n");
    // Masked in JSON too unless asked for; a generated card number holds every kind.
    EXPECT_THAT(as({"show", "Visa", "--json"}).out,
                HasSubstr("{\"label\": \"Card Number:\", \"value\": null}"));
    CliResult visa = as({"show", "Visa", "--show-password"});
    EXPECT_THAT(visa.out, HasSubstr("Card Type:   VISA\n"));
    // In the card category the first value shows as "Card Type" and the second as "Card Number";
    // the generated number is 20 characters long.
    EXPECT_THAT(visa.out, ::testing::ContainsRegex("Card Number: [^\n]{20}\n"));

    // Edit: only what is given changes; the labels stay.
    CliResult edited =
        as({"edit", "GITHUB", "--url", "https://github.com/anna", "--password"}, "n3w\n");
    EXPECT_EQ(edited.code, 0) << edited;
    CliResult after = as({"show", "GitHub", "--show-password"});
    EXPECT_THAT(after.out, HasSubstr("Username:        anna@example.org\n"));
    EXPECT_THAT(after.out, HasSubstr("Password:        n3w\n"));
    EXPECT_THAT(after.out, HasSubstr("Website Address: https://github.com/anna\n"));
    // Moving an entry to another category keeps its values; "serial numbers" resolves to "Serial
    // Numbers".
    EXPECT_EQ(as({"edit", "bank", "--category", "serial numbers"}).code, 0);
    EXPECT_THAT(as({"ls", "--category", "Serial Numbers", "--json"}).out,
                HasSubstr("{\"title\": \"bank\", \"category\": \"Serial Numbers\"}"));

    // With no terminal to confirm on, rm needs --yes.
    CliResult removed = as({"rm", "visa", "--yes"});
    EXPECT_EQ(removed.code, 0) << removed;
    // The JSON list is an array with one object per line, in the same order as the plain listing.
    EXPECT_EQ(as({"ls", "--json"}).out,
              "[\n  {\"title\": \"bank\", \"category\": \"Serial Numbers\"},\n"
              "  {\"title\": \"GitHub\", \"category\": \"WebSites\"}\n]\n");
}

TEST_F(CliEntries, RefusalsAndErrors) {
    // GitHub now exists, so the first case's "github" clashes with it.
    ASSERT_EQ(as({"add", "--title", "GitHub"}, "x\n").code, 0);
    struct Case {
        std::vector<std::string> args;
        std::string more;
        int code;
        const char* message;
    };
    // Refusals met after the command has started exit 1; malformed command lines exit 2 before
    // anything is read; an entry password with no input gives "standard input ended".
    const Case cases[] = {
        {{"add", "--title", "github", "--category", "Credit Cards"}, "x\n", 1, kTitleRefused},
        {{"add", "--title", ""}, "x\n", 1, kTitleRefused},
        {{"add", "--title", "New", "--category", "Cars"}, "x\n", 1, "unknown category \"Cars\""},
        {{"add"}, "", 2, "--title T is required"},
        {{"add", "--title", "New", "--password", "x"}, "", 2, "unknown option \"--password\""},
        {{"add", "--title", "New"}, "", 1, "standard input ended"},
        {{"show", "Nothing"}, "", 1, "no entry titled \"Nothing\""},
        {{"edit", "Nothing", "--url", "x"}, "", 1, "no entry titled \"Nothing\""},
        {{"edit", "GitHub"}, "", 2, "nothing to change"},
        {{"edit", "GitHub", "--password", "--generate"}, "", 2, "not both"},
        {{"rm", "Nothing", "--yes"}, "", 1, "no entry titled \"Nothing\""},
        // No terminal to ask on.
        {{"rm", "GitHub"}, "", 2, "--yes"},
        {{"rm"}, "", 2, "missing argument"},
    };
    for (const Case& c : cases) {
        CliResult r = as(c.args, c.more);
        EXPECT_EQ(r.code, c.code) << r;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << r;
    }
    // Nothing of the above changed the entries.
    EXPECT_EQ(as({"ls"}).out, "GitHub  WebSites\n");
}

TEST_F(CliEntries, SearchIgnoresLetterCaseAndAccentedCapitals) {
    for (auto [title, user, url] :
         {std::tuple{"Crédit Agricole", "ÉLODIE", "https://ca.fr"},
          std::tuple{"Mail", "elodie", "https://mail.example"},
          std::tuple{"Shop", "bob", "https://boutique-élodie.fr"}, std::tuple{"Straße", "x", ""}}) {
        // Each tuple gives title, username and web address; every entry gets the password "p".
        ASSERT_EQ(as({"add", "--title", title, "--username", user, "--url", url}, "p\n").code, 0);
    }
    // A card's value 3 is no web address: it is not searched.
    ASSERT_EQ(
        as({"add", "--title", "Card", "--category", "Credit Cards", "--url", "élodie"}, "p\n").code,
        0);
    struct Case {
        const char* text;
        const char* titles;
    };
    // The search looks at title, username and web address: "ÉLODIE" finds "élodie" in Shop's
    // address, but plain "ELODIE" and "credit" miss the accented letters, so accents count while
    // the case of accented capitals does not; "STRASSE" finds "Straße" because ß folds to "ss".
    const Case cases[] = {
        {"élodie", "Crédit Agricole\nShop\n"},
        {"ÉLODIE", "Crédit Agricole\nShop\n"},
        {"ELODIE", "Mail\n"},
        {"CRÉDIT", "Crédit Agricole\n"},
        {"credit", ""},
        {"STRASSE", "Straße\n"},
        {"example", "Mail\n"},
        {"", "Card\nCrédit Agricole\nMail\nShop\nStraße\n"},
    };
    for (const Case& c : cases) {
        CliResult r = as({"ls", "--search", c.text});
        ASSERT_EQ(r.code, 0) << r;
        std::string titles;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            // Keeps the text before the first double space, the title column; titles with single
            // spaces such as "Crédit Agricole" stay whole.
            titles += line.substr(0, line.find("  ")) + "\n";
        }
        EXPECT_EQ(titles, c.titles) << c.text;
    }
    // The category filter combines with the search, so the card, though its third value holds
    // "élodie", stays out.
    EXPECT_THAT(as({"ls", "--search", "élodie", "--category", "websites"}).out,
                Not(HasSubstr("Card")));
}

TEST_F(CliEntries, CustomCategories) {
    // Labels not given, the second and fourth here, are stored as "Blank".
    CliResult added = as({"add-category", "Cars", "--label1", "Plate:", "--label3", "Garage:"});
    ASSERT_EQ(added.code, 0) << added;
    // cli.run without a user: listing categories needs no sign-in.
    CliResult list = cli.run({"categories", "--json"});
    EXPECT_EQ(list.code, 0) << list;
    EXPECT_THAT(list.out, HasSubstr("{\"name\": \"Cars\", \"custom\": true, \"labels\": "
                                    "[\"Plate:\", \"Blank\", \"Garage:\", \"Blank\"]}"));
    EXPECT_THAT(list.out, HasSubstr("{\"name\": \"WebSites\", \"custom\": false"));

    ASSERT_EQ(
        as({"add", "--title", "Golf", "--category", "cars", "--username", "AB-123"}, "k\n").code,
        0);
    CliResult shown = as({"show", "Golf"});
    // The label column follows this category's labels: "Entry Title:" is 12 characters, so values
    // start at 13, four spaces after "Category:".
    EXPECT_THAT(shown.out, HasSubstr("Category:    Cars\n"));
    EXPECT_THAT(shown.out, HasSubstr("Plate:       AB-123\n"));
    EXPECT_THAT(shown.out, HasSubstr("Garage:"));

    // The clash test ignores letter case, so "CARS" is refused beside "Cars".
    CliResult taken = as({"add-category", "CARS"});
    EXPECT_EQ(taken.code, 1);
    EXPECT_THAT(taken.err, HasSubstr("A category with this name already exists."));
    // A built-in category cannot be removed; it exits 1.
    EXPECT_EQ(as({"rm-category", "WebSites"}).code, 1);
    CliResult removed = as({"rm-category", "cars"});
    EXPECT_EQ(removed.code, 0) << removed;
    EXPECT_THAT(cli.run({"categories"}).out, Not(HasSubstr("Cars")));
    // The entry keeps its category name.
    EXPECT_EQ(as({"ls"}).out, "Golf  Cars\n");
}

} // namespace

// The one import operation: group mapping, titles taken before or inside the file, the options,
// and the notes lines, on rows as any reader hands them over.

#include "records/import.hpp"
#include "records_support.hpp"

namespace {

using namespace quorvel::records;
using namespace quorvel::records::testing;

// The fixture turns each book entry into a "title | category" string, so a test can check both the
// order and the mapped category in one comparison.
class Import : public RecordsTest {
protected:
    // Each row carries the same four values, with the note fourth. The `where` text starts every
    // report message, as in "Row github, title ...".
    static ImportRow row(std::string title, std::vector<std::string> group = {},
                         std::vector<std::string> lines = {}) {
        ImportRow r;
        r.where = "Row " + title;
        r.title = std::move(title);
        r.group = std::move(group);
        r.values = {"user", "pw", "https://x.example", "note"};
        r.noteLines = std::move(lines);
        return r;
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& e : book.entries()) {
            out.push_back(e.title + " | " + e.category);
        }
        return out;
    }
};

// Before the import, "GitHub (2)" and "Mail" are already stored. "MAIL" clashes with "Mail"
// ignoring case, so it is refused rather than renamed. Only clashes with earlier rows of the same
// import get a number: "github" skips the taken (2) and becomes (3), and the next "GitHub" becomes
// (4).
TEST_F(Import, TitlesGroupsAndNotes) {
    ASSERT_TRUE(book.SavePassword(anna.get(), makeEntry("GitHub (2)")).ok);
    ASSERT_TRUE(book.SavePassword(anna.get(), makeEntry("Mail")).ok);
    std::vector<ImportRow> rows{
        row("GitHub", {"Work", "credit card"}, {"otpauth://totp/x?secret=A", "PIN: 1"}),
        row("github", {"Frequent Flyers"}),
        row("GitHub"),
        row("MAIL"),
        row(""),
        row("Bank", {"Banking", "BANK ACCOUNTS"}),
    };
    ImportReport report = importRows(anna.get(), book, categories, rows, {});
    EXPECT_FALSE(report.ok); // "MAIL" and the empty title
    EXPECT_EQ(report.imported, 4u);
    EXPECT_EQ(report.refused.size(), 2u);
    // The numbered variants skip a title an entry has already.
    EXPECT_EQ(report.renamed,
              (std::vector<std::string>{
                  "Row github, title \"github\": imported as \"github (3)\", an earlier row has "
                  "this title",
                  "Row GitHub, title \"GitHub\": imported as \"GitHub (4)\", an earlier row has "
                  "this title"}));
    // The group "Work" names no category, so "credit card" picks Credit Cards. "Banking" also
    // names none, so "BANK ACCOUNTS" picks Bank Accounts. A row whose group names no category, or
    // that has no group, lands in WebSites.
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"GitHub (2) | WebSites", "Mail | WebSites",
                                        "GitHub | Credit Cards", "github (3) | Frequent Flyers",
                                        "GitHub (4) | WebSites", "Bank | Bank Accounts"}));
    // Entry 2 is the first imported row: the notes lines are appended to the note value, joined by
    // newlines.
    EXPECT_EQ(book.entries()[2].values[3], "note\notpauth://totp/x?secret=A\nPIN: 1");
    EXPECT_EQ(book.entries()[2].labels, kCardLabels);
    EXPECT_TRUE(rows.empty()); // wiped

    // Again with --skip-existing: nothing new, nothing refused but the empty title.
    std::vector<ImportRow> again{row("GitHub"), row("github"), row("Bank"), row("")};
    // With skipExisting, "GitHub", "github" and "Bank" match stored titles ignoring case, so all
    // three are skipped. The empty title is still refused.
    ImportOptions skip;
    skip.skipExisting = true;
    report = importRows(anna.get(), book, categories, again, skip);
    EXPECT_EQ(report.imported, 0u);
    EXPECT_EQ(report.skipped.size(), 3u);
    EXPECT_EQ(report.refused.size(), 1u);
    EXPECT_EQ(book.entryCount(), 6u);
}

// With createCategories, "Cars" is not a category, so "Old" is created and reported once. Row B's
// "old" maps to that planned category in the same run. The dry run reports all of this, yet the
// three checks below show no entry, no custom name and an empty category file.
TEST_F(Import, DryRunAndCreatedCategories) {
    std::vector<ImportRow> rows{row("A", {"Cars", "Old"}), row("B", {"old"}), row("C", {"All"})};
    ImportOptions options;
    options.createCategories = true;
    options.dryRun = true;
    ImportReport report = importRows(anna.get(), book, categories, rows, options);
    EXPECT_EQ(report.imported, 2u);
    EXPECT_EQ(report.createdCategories, std::vector<std::string>{"Old"});
    EXPECT_EQ(report.refused.size(), 1u); // "All" cannot be a category
    EXPECT_EQ(book.entryCount(), 0u);
    EXPECT_TRUE(categories.customNames().empty());
    EXPECT_FALSE(dir.read("._cate").size() > 0);

    std::vector<ImportRow> real{row("A", {"Cars", "Old"}), row("B", {"old"})};
    options.dryRun = false;
    report = importRows(anna.get(), book, categories, real, options);
    EXPECT_TRUE(report.ok);
    EXPECT_EQ(categories.customNames(), std::vector<std::string>{"Old"});
    EXPECT_EQ(titles(), (std::vector<std::string>{"A | Old", "B | Old"}));
}

// A full address only loses its trailing newline. A bare secret loses its spaces, and the title
// goes into the path percent-encoded byte by byte as UTF-8.
TEST(OtpauthLine, BareSecretsBecomeAddresses) {
    EXPECT_EQ(otpauthLine("otpauth://totp/a?secret=X\n", "t"), "otpauth://totp/a?secret=X");
    EXPECT_EQ(otpauthLine("jbsw y3dp ehpk 3pxp", "Bank of 東京"),
              "otpauth://totp/Bank%20of%20%E6%9D%B1%E4%BA%AC?secret=jbakq3syrdoz7pza");
}

} // namespace

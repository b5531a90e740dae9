/*
 * Tests of the print core: the composer that turns the listed rows of a record book into a header
 * plus ten CR-ended lines per entry, and DoPrinting, the page loop that draws the text onto a
 * printer. The composer fixture keeps a real RecordBook in a temporary folder, with rows from
 * listedRows for "All" and the first shown entry from firstShown. The page-loop tests use
 * ScriptedServices, whose printer setup gives copies, page range and page size, and whose log
 * records pages, clears and blocks drawn.
 */
#include "platform/scripted.hpp"
#include "print/page_loop.hpp"
#include "print/print_text.hpp"
#include "support/temp_dir.hpp"
#include "users/user.hpp"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

store::Key testKey() {
    unsigned char bytes[store::Key::kSize] = {};
    bytes[0] = 9;
    return store::Key::fromBytes(bytes);
}

class PrintTextTest : public ::testing::Test {
protected:
    test::TempDir dir;
    users::User user{"anna", store::Folder(dir.path()), testKey()};
    records::Categories categories;
    records::RecordBook book{categories};

    // ASSERT_TRUE here returns only from this helper when the save fails, not from the calling
    // test.
    void add(const std::string& title, const std::string& category,
             std::array<std::string, 4> values, records::Labels labels) {
        records::Entry e{title, category, std::move(values), std::move(labels)};
        ASSERT_TRUE(book.SavePassword(&user, e).ok);
    }

    // The ninety-asterisk rule that closes each entry's block.
    const std::string rule = std::string(90, '*');
};

// Ten lines per entry: title, category, a blank line, three labelled values, "Entry Title:" with
// two blanks, the notes, the rule and a blank line. The LF inside the notes is kept as it is; only
// CR ends a line.
TEST_F(PrintTextTest, OneEntryIsTheHeaderAndTenLinesEndedByCr) {
    add("Mail", "WebSites", {"anna", "s3cret", "mail.example.org", "two\nlines"},
        {"Username:", "Password:", "Website Address:", "Notes:"});
    const auto rows = print::listedRows(book, "All");
    const std::string text =
        print::composePrintText(book, categories, rows, print::firstShown(book, categories, rows));
    EXPECT_EQ(text, "***** Quorvel Pro Records *****\r\r"
                    "Title: Mail\r"
                    "Category: WebSites\r"
                    "\r"
                    "Username: anna\r"
                    "Password: s3cret\r"
                    "Website Address: mail.example.org\r"
                    "Entry Title:  Mail\r"
                    "Notes: two\nlines\r" +
                        rule + "\r\r");
}

TEST_F(PrintTextTest, ThreeEntriesInListOrderWithTheirOwnLabelsAndTheMenuSpelling) {
    add("zeta", "credit cards", {"Visa", "4111", "12/29", ""},
        {"Card Type:", "Card Number:", "Exp Date:", "Notes:"});
    add("Alpha", "Bank Accounts", {"123", "pw", "bank.example", "n"},
        {"Account No:", "Password:", "Website Address:", "Notes:"});
    add("beta", "Gone Category", {"u", "p", "w", "x"},
        {"Username:", "Password:", "Website Address:", "Notes:"});
    const auto rows = print::listedRows(book, "All");
    ASSERT_EQ(rows.size(), 3u);
    print::PrintComposer composer(book, categories, rows,
                                  print::firstShown(book, categories, rows));
    // Before any compose call the text holds the header alone.
    EXPECT_EQ(composer.text(), "***** Quorvel Pro Records *****\r\r");
    // compose(n) composes at most n more rows and returns how many are composed so far: 2, then 3
    // once all three rows are done, though 5 were asked for.
    EXPECT_EQ(composer.compose(2), 2u);
    EXPECT_FALSE(composer.done());
    EXPECT_EQ(composer.compose(5), 3u);
    EXPECT_TRUE(composer.done());
    const std::string& text = composer.text();
    const std::string alpha = "Title: Alpha\rCategory: Bank Accounts\r\rAccount No: 123\r";
    const std::string beta = "Title: beta\rCategory: Bank Accounts\r\rUsername: u\r";
    const std::string zeta = "Title: zeta\rCategory: Credit Cards\r\rCard Type: Visa\r";
    ASSERT_NE(text.find(alpha), std::string::npos);
    // A category the menu no longer offers keeps the menu's previous choice.
    ASSERT_NE(text.find(beta), std::string::npos);
    // The menu writes "Credit Cards" its own way.
    ASSERT_NE(text.find(zeta), std::string::npos);
    // Rows come in list order, alpha, beta, zeta, whatever the case of their titles.
    EXPECT_LT(text.find(alpha), text.find(beta));
    EXPECT_LT(text.find(beta), text.find(zeta));
    // An empty notes value still prints its label with the trailing blank.
    EXPECT_NE(text.find("Card Number: 4111\rExp Date: 12/29\rEntry Title:  zeta\rNotes: \r" + rule +
                        "\r\r"),
              std::string::npos);
    // Two header CRs plus ten per entry: 2 + 30 = 32, and no LF since no value holds one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2 + 3 * 10);
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

// "Shop" and "SHOP" both match the row "shop"; the values printed are those of the second, saved
// last.
TEST_F(PrintTextTest, ARowWithoutEntryRepeatsThePreviousBlockAndTheLastTitleWins) {
    add("Shop", "WebSites", {"first", "p1", "a", "n1"},
        {"Username:", "Password:", "Website Address:", "Notes:"});
    add("SHOP", "WebSites", {"second", "p2", "b", "n2"},
        {"Username:", "Password:", "Website Address:", "Notes:"});
    std::vector<print::ListedRow> rows = {{"shop", "WebSites"}, {"Missing", "Credit Cards"}};
    const std::string text =
        print::composePrintText(book, categories, rows, print::firstShown(book, categories, rows));
    const std::string shop = "\r\rUsername: second\rPassword: p2\rWebsite Address: b\r"
                             "Entry Title:  SHOP\rNotes: n2\r";
    EXPECT_NE(text.find("Title: shop\rCategory: WebSites" + shop), std::string::npos);
    // The missing title shows the previous values under the menu's new choice.
    EXPECT_NE(text.find("Title: Missing\rCategory: Credit Cards" + shop), std::string::npos);
}

// With no rows the composer adds nothing after the header.
TEST_F(PrintTextTest, NoListedRowsIsTheHeaderAlone) {
    const auto rows = print::listedRows(book, "All");
    EXPECT_EQ(
        print::composePrintText(book, categories, rows, print::firstShown(book, categories, rows)),
        "***** Quorvel Pro Records *****\r\r");
}

// Four pages of ten lines each on a printer ten lines high.
std::string fourPages() {
    std::string text;
    for (int i = 1; i <= 40; ++i) {
        text += "line " + std::to_string(i) + "\r";
    }
    return text;
}

// For each page, the first line of each block drawn on it, each followed by ";".
std::vector<std::string> pageFirstLines(const platform::PrintLog& log) {
    std::vector<std::string> out;
    for (const auto& page : log.pages) {
        std::string firsts;
        for (const auto& block : page) {
            firsts += block.substr(0, block.find('\n')) + ";";
        }
        out.push_back(firsts);
    }
    return out;
}

TEST(PageLoop, PagesCopiesAndRanges) {
    struct Case {
        const char* name;
        int copies, first, last;
        std::vector<std::string> pages;
        int clears;
    };
    // Used as the last page, kLastPossiblePage puts no upper bound on the range.
    const int all = platform::Printer::kLastPossiblePage;
    // Pages before the range are drawn and cleared, so "page 4 only" counts three clears, and a
    // range past the end clears all four pages and prints none.
    const Case cases[] = {
        {"whole text", 1, 1, all, {"line 1;", "line 11;", "line 21;", "line 31;"}, 0},
        // Page 1 is drawn and cleared; page 3 stays on the surface when the loop stops.
        {"pages 2 to 3 of 4", 1, 2, 3, {"line 11;", "line 21;"}, 1},
        {"page 4 only", 1, 4, 4, {"line 31;"}, 3},
        {"beyond the text", 1, 6, 8, {}, 4},
        {"two copies", 2, 2, 2, {"line 11;", "line 11;"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScriptedServices services;
        // One or two copies, then the first and last page, then the page size that makes ten lines
        // a page.
        services.printerSetup = {c.copies, c.first, c.last, 80, 10};
        int yields = 0;
        {
            auto printer = services.newPrinter();
            // The yield returns true to let the loop go on; each case expects it to be called at
            // least once.
            print::DoPrinting(*printer, fourPages(), [&] {
                ++yields;
                return true;
            });
        }
        EXPECT_EQ(pageFirstLines(*services.printLog), c.pages);
        EXPECT_EQ(services.printLog->clears, c.clears);
        EXPECT_GT(yields, 0);
    }
}

TEST(PageLoop, StopsWhenTheYieldSaysSo) {
    platform::ScriptedServices services;
    {
        auto printer = services.newPrinter();
        int yields = 0;
        // The first call gives 1 < 2, true; the second gives 2 < 2, false, so the loop stops with
        // two blocks drawn.
        print::DoPrinting(*printer, fourPages(), [&] { return ++yields < 2; });
    }
    EXPECT_EQ(services.printLog->blocksDrawn, 2);
}

} // namespace

/*
 * GUI tests of the Print and Page Setup commands, driven through the GuiTest fixture, whose
 * scripted dialogs answer yes or no and whose counting printer logs printers made and released,
 * pages, clears and blocks drawn. Each test signs in, saves entries straight into the record book
 * and then calls the records tab's signedIn() so its list shows them before a command is
 * triggered. The printed lines are compared with the text the print core composes for the "All"
 * list, with CR turned into LF to match the counting printer's blocks. The last test prints a real
 * PDF through the Qt printer and reads its text back.
 */
#include "platform/qt/qt_platform.hpp"
#include "print/gui/printing.hpp"
#include "print/page_loop.hpp"
#include "print/print_text.hpp"
#include "records/gui/records_tab.hpp"
#include "support/gui_fixture.hpp"
#include "support/pdf_text.hpp"

#include <QAction>
#include <QPrinter>
#include <QProgressBar>
#include <QTreeWidget>

#include <cstdio>

using namespace quorvel;
using quorvel::test::GuiTest;
using quorvel::test::pdfText;

namespace {

// The labels of a website entry and of a card entry, each given in the order of the entry's four
// values.
const records::Labels kWebLabels{"Username:", "Password:", "Website Address:", "Notes:"};
const records::Labels kCardLabels{"Card Type:", "Card Number:", "Exp Date:", "Notes:"};

class PrintingTest : public GuiTest {
protected:
    // ASSERT_NO_FATAL_FAILURE stops this helper when the sign-in failed; the call to signedIn()
    // refreshes the records tab so its list holds the entries saved here.
    void signInWith(const std::vector<records::Entry>& entries) {
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
        auto& s = window().session();
        for (const auto& e : entries) {
            ASSERT_TRUE(s.records().SavePassword(s.user(), e).ok);
        }
        window().page<records::gui::RecordsTab>().signedIn();
    }

    // Three entries in three categories, each with its own labels, listed by the tab in the order
    // bank, Mail, Visa.
    std::vector<records::Entry> threeEntries() {
        return {{"Mail", "WebSites", {"ann", "m41l", "mail.example.org", "inbox"}, kWebLabels},
                {"Visa", "Credit Cards", {"Visa", "4111", "12/29", ""}, kCardLabels},
                {"bank",
                 "Bank Accounts",
                 {"123", "pin", "bank.example", "n"},
                 {"Account No:", "Password:", "Website Address:", "Notes:"}}};
    }

    // The composed text as the core gives it for what the tab lists.
    std::string expectedText() {
        auto& s = window().session();
        // "All" is the list filter that shows every entry, the same list the tab prints.
        const auto rows = print::listedRows(s.records(), "All");
        return print::composePrintText(
            s.records(), s.installation().categories(), rows,
            print::firstShown(s.records(), s.installation().categories(), rows));
    }

    // Looks up a menu command by its short name, such as "P" for Print or "PS" for Page Setup, and
    // runs it at once.
    void trigger(const char* command) {
        window().commands().action(QString::fromUtf8(command))->trigger();
    }
};

// The lines of the counting printer's pages, as the text's lines separated by LF.
std::string printedLines(const platform::PrintLog& log) {
    // Joins every block of every page in the order the printer received them.
    std::string out;
    for (const auto& page : log.pages) {
        for (const auto& block : page) {
            out += block;
        }
    }
    return out;
}

// Where line n (from 0) of an LF text begins.
size_t nthLine(const std::string& text, int n) {
    // Each step moves past the next LF, so n steps land on the first character of line n.
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
        at = text.find('\n', at) + 1;
    }
    return at;
}

// The non-empty lines, runs of blanks taken as one and none at the end (pdftotext reads the two
// blanks after "Entry Title:" as one word gap, and no blank after an empty value).
std::vector<std::string> nonEmptyLines(const std::string& text) {
    // Two blanks in a row add only the first, and a blank at the start of a line is dropped:
    // "Entry Title:  Mail" becomes "Entry Title: Mail".
    std::vector<std::string> lines;
    std::string line;
    for (char c : text + "\n") {
        if (c == '\n' || c == '\r' || c == '\f') {
            // Trailing blanks are trimmed before the line is kept, so "Notes: " with an empty
            // value matches pdftotext's "Notes:".
            while (!line.empty() && line.back() == ' ') {
                line.pop_back();
            }
            if (!line.empty()) {
                lines.push_back(line);
            }
            line.clear();
        } else if (c != ' ' || (!line.empty() && line.back() != ' ')) {
            line += c;
        }
    }
    return lines;
}

// The composed text ends lines with CR; the counting printer's blocks use LF.
std::string withLf(std::string text) {
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

// Row 2 is made current first, so the test can see that printing moves the selection back to the
// first listed row.
TEST_F(PrintingTest, PrintComposesWithProgressAndPrintsEveryListedEntry) {
    signInWith(threeEntries());
    EXPECT_TRUE(commandEnabled("P"));
    EXPECT_TRUE(commandEnabled("PS"));
    // Another entry is shown before the command; afterwards the first listed one is.
    auto* list = control<QTreeWidget>("PasswordListBox");
    list->setCurrentItem(list->topLevelItem(2));
    std::vector<std::pair<int, int>> steps;
    bool sheetShown = false;
    // Records each composing step and whether the progress sheet is open while composing runs.
    QObject::connect(&window().printing(), &print::gui::Printing::composing,
                     [&](int value, int maximum) {
                         steps.emplace_back(value, maximum);
                         auto* sheet = window().printing().progressWindow();
                         sheetShown = sheetShown || sheet != nullptr;
                     });
    dialogs.answerPrint(true);
    trigger("P");
    ASSERT_FALSE(steps.empty());
    EXPECT_TRUE(sheetShown);
    // The last step reported is value 2 of maximum 2.
    EXPECT_EQ(steps.back(), (std::pair<int, int>{2, 2}));
    EXPECT_EQ(window().printing().progressWindow(), nullptr) << "closed after composing";
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].kind, "print");
    const auto& log = *services.printLog;
    // One printer is made for the print and released afterwards.
    EXPECT_EQ(log.printersMade, 1);
    EXPECT_EQ(log.printersReleased, 1);
    const std::string expected = expectedText();
    EXPECT_EQ(printedLines(log), withLf(expected));
    // The card entry prints its own labels and the category under the menu's spelling.
    EXPECT_NE(expected.find("Title: Visa\rCategory: Credit Cards\r\rCard Type: Visa\r"),
              std::string::npos);
    // Ten lines per page of the counting printer: 2 + 30 lines make four pages.
    EXPECT_EQ(log.pages.size(), 4u);
    EXPECT_EQ(list->indexOfTopLevelItem(list->currentItem()), 0);
    // The first listed row is "bank", so its name fills the name field after printing.
    EXPECT_EQ(control<QLineEdit>("WebNameEditField")->text(), QStringLiteral("bank"));
}

// Each of the three commands below gets its own printer, even the two whose dialogs are cancelled.
TEST_F(PrintingTest, PageSetupThenPrintAndCancelledDialogsPrintNothing) {
    signInWith(threeEntries());
    // Cancelled in its first dialog: no print dialog, nothing drawn.
    dialogs.answerPageSetup(false);
    trigger("PS");
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].kind, "pagesetup");
    EXPECT_EQ(services.printLog->blocksDrawn, 0);
    // Print dialog cancelled.
    dialogs.answerPrint(false);
    trigger("P");
    EXPECT_EQ(services.printLog->blocksDrawn, 0);
    // Both confirmed, pages 2 to 3 of 4 on a fresh printer each time.
    services.printerSetup.firstPage = 2;
    services.printerSetup.lastPage = 3;
    dialogs.answerPageSetup(true);
    dialogs.answerPrint(true);
    trigger("PS");
    const auto& log = *services.printLog;
    // Three triggers made three printers: the cancelled page setup, the cancelled print and the
    // confirmed pair.
    EXPECT_EQ(log.printersMade, 3);
    ASSERT_EQ(log.pages.size(), 2u);
    const auto lines = withLf(expectedText());
    EXPECT_EQ(log.pages[0].front(),
              lines.substr(nthLine(lines, 10), nthLine(lines, 20) - nthLine(lines, 10)));
}

// An empty list still prints the header line followed by one blank line.
TEST_F(PrintingTest, NoListedRowsPrintsTheHeaderAndASignOutWhileComposingPrintsNothing) {
    signInWith({});
    dialogs.answerPrint(true);
    trigger("P");
    EXPECT_EQ(printedLines(*services.printLog), "***** Quorvel Pro Records *****\n\n");

    auto& s = window().session();
    ASSERT_TRUE(s.records().SavePassword(s.user(), threeEntries()[0]).ok);
    window().page<records::gui::RecordsTab>().signedIn();
    // The sign-out fires from inside composing, so the print must stop before its dialog.
    QObject::connect(&window().printing(), &print::gui::Printing::composing,
                     [&] { window().signOut(app::SessionEvent::AutoLogout); });
    trigger("P");
    EXPECT_FALSE(s.signedIn());
    EXPECT_EQ(dialogs.shown().size(), 1u) << "no print dialog after the sign-out";
    // The count is still the single printer made by the first print.
    EXPECT_EQ(services.printLog->printersMade, 1);
}

// Three entries plus forty more make a text that spans several pages.
TEST_F(PrintingTest, APdfPrintedHeadlessHoldsTheComposedText) {
    std::vector<records::Entry> entries = threeEntries();
    for (int i = 0; i < 40; ++i) {
        entries.push_back({"Site " + std::to_string(i),
                           "WebSites",
                           {"user" + std::to_string(i), "pw", "example.org", "note"},
                           kWebLabels});
    }
    signInWith(entries);
    const std::string text = expectedText();
    const auto pdf = root / "records.pdf";
    {
        platform::QtPrinter printer;
        printer.printer().setOutputFormat(QPrinter::PdfFormat);
        printer.printer().setOutputFileName(QString::fromStdString(pdf.string()));
        print::DoPrinting(printer, text);
        ASSERT_TRUE(printer.finish());
    }
    const std::string read = pdfText(pdf);
    // More than one form feed in the text read back means the PDF holds more than one page.
    EXPECT_GT(std::count(read.begin(), read.end(), '\f'), 1) << "several pages";
    const auto got = nonEmptyLines(read);
    const auto want = nonEmptyLines(text);
    // Lines are compared after nonEmptyLines on both sides, so blank lines and runs of blanks do
    // not count.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], want[i]) << "line " << i;
    }
}

} // namespace

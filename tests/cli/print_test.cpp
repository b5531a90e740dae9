// quorvel-cli print, run as the program it is.

#include "print/print_text.hpp"
#include "support/cli_runner.hpp"
#include "support/pdf_text.hpp"
#include "users/session.hpp"

#include <cstdio>
#include <memory>

using namespace quorvel;
using quorvel::test::CliRunner;
using quorvel::test::pdfText;

namespace {

// The words of a text (pdftotext keeps the words and their order, not the blanks).
std::vector<std::string> words(const std::string& text) {
    // Splits on space, newline, CR and form feed; the " " appended to the text flushes the last
    // word.
    std::vector<std::string> out;
    std::string word;
    for (char c : text + " ") {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\f') {
            if (!word.empty()) {
                out.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

TEST(CliPrint, WritesTheComposedTextIntoAnOwnerOnlyPdf) {
    CliRunner cli;
    cli.createUser("ann", "pw 1");
    std::string expected;
    {
        // The session lives only in this block, so it has ended before the tool opens the same
        // data folder.
        users::Session session{store::Folder(cli.dataDir())};
        ASSERT_TRUE(session.installation().LoadQuorvel().ok);
        ASSERT_TRUE(session.login("ann", "pw 1"));
        // The records are indexed before any entry is saved.
        ASSERT_TRUE(session.records().IndexData(session.user()).ok);
        for (int i = 0; i < 12; ++i) {
            const std::string n = std::to_string(i);
            records::Entry e{"Entry " + n,
                             "WebSites",
                             {"user" + n, "secret" + n, "site" + n + ".example", "note " + n},
                             {"Username:", "Password:", "Website Address:", "Notes:"}};
            ASSERT_TRUE(session.records().SavePassword(session.user(), e).ok);
        }
        const auto& categories = session.installation().categories();
        // The expected text is built by the same print functions from the rows listed under "All",
        // starting at the first shown entry.
        const auto rows = print::listedRows(session.records(), "All");
        expected = print::composePrintText(session.records(), categories, rows,
                                           print::firstShown(session.records(), categories, rows));
    }
    const auto pdf = cli / "ann.pdf";
    const auto ok = cli.as("ann", "pw 1", {"print", "--pdf", pdf.string()});
    ASSERT_EQ(ok.code, 0) << ok;
    EXPECT_EQ(ok.out, "12 entries written to " + pdf.string() + "\n");
    // The PDF is readable and writable by its owner only.
    EXPECT_EQ(test::permissionsOf(pdf), 0600u);
    // Only the words are compared, since extracting text from a PDF does not keep its spacing.
    EXPECT_EQ(words(pdfText(pdf)), words(expected));

    // A wrong password exits 1 and leaves no PDF behind.
    const auto wrong = cli.as("ann", "pw", {"print", "--pdf", (cli / "x.pdf").string()});
    EXPECT_EQ(wrong.code, 1) << wrong;
    EXPECT_FALSE(std::filesystem::exists(cli / "x.pdf"));
    // print without --pdf is a usage error.
    EXPECT_EQ(cli.as("ann", "pw 1", {"print"}).code, 2);
}

} // namespace

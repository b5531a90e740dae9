// CSV as RFC 4180 writes and reads it.

#include "records/csv.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quorvel::records;
using Rows = std::vector<std::vector<std::string>>;

// Quotes, commas, every kind of line break, blanks and non-ASCII text must come back unchanged
// after writing and reading.
TEST(Csv, AwkwardValuesRoundTripExactly) {
    const Rows rows{
        {"a,b", "say \"hi\"", "\"", "\"\"", ""},
        {"line\nbreak", "crlf\r\nbreak", "lone\rcr", " spaces ", "trailing,"},
        {"ünïcødé €", "tab\there", ",", "\n", "end"},
    };
    const std::string csv = writeCsv(rows);
    // The first row ends at CRLF; inner quotes are doubled, and even the empty value is written as
    // two quotes.
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), R"("a,b","say ""hi""","""","""""","")");
    std::string error;
    auto back = readCsv(csv, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->rows, rows);
}

TEST(Csv, ReadsWhatOtherProgramsWrite) {
    struct Case {
        std::string_view text;
        Rows rows;
    };
    // Rows end at LF, CRLF or a lone CR, and a UTF-8 byte order mark is skipped. Trailing commas
    // give empty values and blank lines give no row. Quoted values keep their line breaks, and
    // quotes inside an unquoted value are kept as they are.
    const Case cases[] = {
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"\xEF\xBB\xBF"
         "a,b\r\n",
         {{"a", "b"}}},
        {"a,,\n", {{"a", "", ""}}},
        {"a\n\n\r\nb\n", {{"a"}, {"b"}}},
        {"\"x\ny\",z\rq", {{"x\ny", "z"}, {"q"}}},
        {"plain \"inner\" quotes,b", {{"plain \"inner\" quotes", "b"}}},
        {"\"\",\"\"", {{"", ""}}},
    };
    for (const Case& c : cases) {
        auto table = readCsv(c.text);
        ASSERT_TRUE(table) << c.text;
        EXPECT_EQ(table->rows, c.rows) << c.text;
    }
    auto lines = readCsv("h\n\"two\nlines\"\nnext\n");
    ASSERT_TRUE(lines);
    // lines gives the source line where each row starts: the header on 1, the quoted two-line
    // value on 2, and "next" on 4.
    EXPECT_EQ(lines->lines, (std::vector<size_t>{1, 2, 4}));
}

TEST(Csv, RefusesBrokenQuoting) {
    std::string error;
    EXPECT_FALSE(readCsv("a,b\n\"open,c\nd", &error));
    EXPECT_EQ(error, "Line 2: a quoted value is never closed.");
    EXPECT_FALSE(readCsv("\"a\"b,c", &error));
    // After a closing quote only a comma or a line end may follow.
    EXPECT_EQ(error, "Line 1: text follows the closing quote of a value.");
}

} // namespace

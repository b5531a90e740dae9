/*
 * Checks the Qt printer by printing to a PDF and reading the text back with pdftotext, and checks
 * the counting printer from the scripted services by its log. A text printer hands out one block
 * of text per drawNextBlock call. A block can be wiped with clear() before newPage() or the
 * printer's release prints it. The tests cover page size, page range, copy count, file
 * permissions, and that nothing is written when nothing was drawn.
 */
#include "platform/qt/qt_platform.hpp"
#include "platform/scripted.hpp"
#include "support/pdf_text.hpp"
#include "support/temp_dir.hpp"

#include <QPrinter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

using namespace quorvel;
using quorvel::test::pdfText;
using quorvel::test::TempDir;

namespace {

// The lines of a text that hold anything (form feeds end pages).
std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    // The appended "\n" flushes the last line, which may not end in a newline.
    for (char c : text + "\n") {
        if (c == '\n' || c == '\f') {
            if (!line.empty()) {
                lines.push_back(line);
            }
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

std::string numberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        char line[32];
        // Lines end in "\r", which the text printers take as the line break. Zero-padding to three
        // digits keeps the "Line NNN" format that the test later parses and rebuilds.
        std::snprintf(line, sizeof line, "Line %03d\r", i);
        text += line;
    }
    return text;
}

TEST(QtPrinterTest, PrintsToPdfAndClearedBlocksLeaveNothing) {
    TempDir dir;
    const auto pdf = dir / "out.pdf";
    {
        platform::QtPrinter printer;
        printer.printer().setOutputFormat(QPrinter::PdfFormat);
        printer.printer().setOutputFileName(QString::fromStdString(pdf.string()));
        EXPECT_EQ(printer.firstPage(), 1);
        EXPECT_EQ(printer.lastPage(), platform::Printer::kLastPossiblePage);
        EXPECT_EQ(printer.copies(), 1);
        ASSERT_GT(printer.width(), 1000);
        ASSERT_GT(printer.height(), 1000);
        auto text = printer.textPrinter(numberedLines(400), printer.width());
        // drawNextBlock returns true while text remains after the block just drawn.
        ASSERT_TRUE(text->drawNextBlock(0, 0, printer.height()));
        // Clearing the whole page before newPage() discards the first block, so the PDF starts
        // with the second block.
        printer.clear(0, 0, printer.width(), printer.height()); // page 1 is not wanted
        ASSERT_TRUE(text->drawNextBlock(0, 0, printer.height()));
        printer.newPage();
        ASSERT_TRUE(text->drawNextBlock(0, 0, printer.height()));
        // Released here: the last block drawn is printed.
    }
    EXPECT_EQ(test::permissionsOf(pdf), 0600u);
    const std::string out = pdfText(pdf);
    ASSERT_FALSE(out.empty()) << "pdftotext found no text";
    // pdftotext ends each page with a form feed, so two form feeds mean the cleared page produced
    // no page of its own.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 2) << "two pages";
    const auto lines = nonEmptyLines(out);
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(out.find("Line 001"), std::string::npos) << "the cleared block is gone";
    // Pages 2 and 3 of the text: consecutive lines, none lost between the two pages.
    const int first = std::stoi(lines.front().substr(5));
    EXPECT_GT(first, 10);
    for (size_t i = 0; i < lines.size(); ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "Line %03d", first + static_cast<int>(i));
        ASSERT_EQ(lines[i], expected);
    }
    // Two pages do not hold all 400 lines, which is why every drawNextBlock above returned true.
    EXPECT_LT(first + static_cast<int>(lines.size()) - 1, 400) << "the text goes on";
}

TEST(QtPrinterTest, PageRangeAndANeverStartedJob) {
    TempDir dir;
    const auto pdf = dir / "never.pdf";
    {
        platform::QtPrinter printer;
        printer.printer().setOutputFormat(QPrinter::PdfFormat);
        printer.printer().setOutputFileName(QString::fromStdString(pdf.string()));
        printer.printer().setPrintRange(QPrinter::PageRange);
        printer.printer().setFromTo(2, 3);
        // The printer's page range is read from the QPrinter settings once they have been set.
        EXPECT_EQ(printer.firstPage(), 2);
        EXPECT_EQ(printer.lastPage(), 3);
        // A PDF holds one copy per job: further copies are the program's to draw.
        printer.printer().setCopyCount(2);
        EXPECT_EQ(printer.copies(), 2);
        // Cancelled before anything was drawn: no job, no file.
    }
    // With nothing drawn before release, no job was started and no PDF file was created.
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST(CountingPrinterTest, CountsBlocksPagesAndClears) {
    platform::ScriptedServices services;
    // A height of 2 makes each block two lines high.
    services.printerSetup.height = 2;
    {
        auto printer = services.newPrinter();
        auto text = printer->textPrinter("a\rb\rc\rd\re", 10);
        EXPECT_TRUE(text->drawNextBlock(0, 0, 2));
        printer->clear(0, 0, printer->width(), printer->height());
        EXPECT_TRUE(text->drawNextBlock(0, 0, 2));
        printer->newPage();
        // The last block, holding "e", is still drawn and logged; false means the text has run
        // out.
        EXPECT_FALSE(text->drawNextBlock(0, 0, 2));
    }
    const auto& log = *services.printLog;
    EXPECT_EQ(log.printersMade, 1);
    EXPECT_EQ(log.printersReleased, 1);
    EXPECT_EQ(log.blocksDrawn, 3);
    EXPECT_EQ(log.clears, 1);
    // The cleared block "a", "b" is gone from the log. Lines come out ending in "\n" in place of
    // "\r", and each page holds its blocks in order.
    EXPECT_EQ(log.pages, (std::vector<std::vector<std::string>>{{"c\nd\n"}, {"e\n"}}));
}

} // namespace

#pragma once
// The text printed by "Print" and "Page Setup": every entry the Records tab lists, with the
// labels and values exactly as the tab shows them, lines ended by CR alone.
//
//   "***** Quorvel Pro Records *****" CR CR
//   per listed row, in list order:
//     "Title: " + the row's title                       CR
//     "Category: " + the category menu's choice          CR
//     CR
//     label 1 + " " + value 1                            CR
//     label 2 + " " + value 2                            CR
//     label 3 + " " + value 3                            CR
//     "Entry Title: " + " " + the entry's stored title   CR
//     label 4 + " " + value 4                            CR
//     90 asterisks                                       CR
//     CR
//
// A row's entry is the last entry of that title (letter case ignored), as the tab shows it. A
// row whose title has no entry repeats what the tab showed before (the previous block's labels,
// values and entry title). The category menu takes the row's category when it offers it
// (letter case ignored, written as the menu writes it), else keeps its choice.

#include "records/categories.hpp"
#include "records/record_book.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel::print {

inline constexpr std::string_view kHeader = "***** Quorvel Pro Records *****";
inline constexpr char kLineEnd = '\r';
inline constexpr size_t kRuleLength = 90;

// A row of the list: column 0 and column 1.
struct ListedRow {
    std::string title;
    std::string category;
};

// What the Records tab's display controls show: the four labels, the four values, the entry
// title field and the category menu's choice.
struct Shown {
    records::Labels labels;
    std::array<std::string, 4> values;
    std::string title;
    std::string category;
};

// Composes the text a few rows at a time, so that a window can show progress between steps.
// The text holds the user's values: it is wiped when the composer goes.
class PrintComposer {
public:
    PrintComposer(const records::RecordBook& book, const records::Categories& categories,
                  std::vector<ListedRow> rows, Shown start);
    ~PrintComposer();
    PrintComposer(const PrintComposer&) = delete;
    PrintComposer& operator=(const PrintComposer&) = delete;

    size_t rowCount() const { return rows_.size(); }
    size_t composedRows() const { return next_; }
    bool done() const { return next_ >= rows_.size(); }

    // Appends the blocks of at most count further rows; returns the rows composed so far.
    size_t compose(size_t count);

    // The text so far (the header alone before the first step).
    const std::string& text() const { return text_; }
    // What the tab's controls show after the rows composed so far.
    const Shown& shown() const { return shown_; }

private:
    void appendRow(const ListedRow& row);
    void line(std::string_view a, std::string_view b = {}, std::string_view c = {});

    const records::RecordBook& book_;
    const records::Categories& categories_;
    std::vector<ListedRow> rows_;
    Shown shown_;
    std::unordered_map<std::string, size_t> lastByTitle_; // folded title -> entry number
    std::string text_;
    size_t next_ = 0;
};

// The whole text at once.
std::string composePrintText(const records::RecordBook& book, const records::Categories& categories,
                             std::vector<ListedRow> rows, Shown start);

// The rows the Records tab lists for the filter's row text ("All": every entry), in list order.
std::vector<ListedRow> listedRows(const records::RecordBook& book, std::string_view filterRowText);

// What the tab shows after sign-in: the first listed entry, or the "WebSites" labels and empty
// fields when nothing is listed.
Shown firstShown(const records::RecordBook& book, const records::Categories& categories,
                 const std::vector<ListedRow>& rows);

} // namespace quorvel::print

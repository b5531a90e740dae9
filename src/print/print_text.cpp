/*
 * Builds the print text for the rows the Records tab lists. The constructor maps every entry by
 * its case-folded title, reserves room for the whole text and writes the header. Each compose step
 * then appends one block per row, in order, through appendRow. appendRow updates shown_ as it
 * goes, so a row with no entry repeats the fields of the block before it. composePrintText does
 * every row in one step, while listedRows and firstShown supply the rows and the starting display
 * that the composer takes.
 */
#include "print/print_text.hpp"

#include "store/secret.hpp"
#include "text/text.hpp"

namespace quorvel::print {

PrintComposer::PrintComposer(const records::RecordBook& book, const records::Categories& categories,
                             std::vector<ListedRow> rows, Shown start)
    : book_(book), categories_(categories), rows_(std::move(rows)), shown_(std::move(start)) {
    // One lookup table instead of a scan of every entry per row: the last entry of a folded
    // title wins, as in the tab's selection.
    const auto entries = book_.entries();
    lastByTitle_.reserve(entries.size());
    // The size estimate starts with the header plus its two line ends.
    size_t size = kHeader.size() + 2;
    for (size_t k = 0; k < entries.size(); ++k) {
        // Later entries overwrite earlier ones. With "Mail" at entry 2 and "MAIL" at entry 7, the
        // map holds 7.
        lastByTitle_[text::foldCase(entries[k].title)] = k;
    }
    for (const ListedRow& row : rows_) {
        // The title is counted twice, once for the "Title:" line and once for the entry title
        // line. The 120 covers the fixed captions and the line ends.
        size += 2 * row.title.size() + row.category.size() + kRuleLength + 120;
        const auto found = lastByTitle_.find(text::foldCase(row.title));
        if (found != lastByTitle_.end()) {
            const records::Entry& e = entries[found->second];
            for (size_t n = 0; n < 4; ++n) {
                size += e.labels[n].size() + e.values[n].size();
            }
        }
    }
    // Reserved whole, so that no copy of the values is left behind by a reallocation.
    text_.reserve(size + 4096);
    text_ += kHeader;
    text_ += kLineEnd;
    text_ += kLineEnd;
}

PrintComposer::~PrintComposer() {
    // The wipe runs before the string frees its buffer. shown_.values is wiped too, since it holds
    // copies of the last values shown.
    store::wipe(text_);
    for (auto& v : shown_.values) {
        store::wipe(v);
    }
}

// With b and c left at their defaults, line("") writes a CR alone, which is the blank line of the
// format.
void PrintComposer::line(std::string_view a, std::string_view b, std::string_view c) {
    text_ += a;
    text_ += b;
    text_ += c;
    text_ += kLineEnd;
}

void PrintComposer::appendRow(const ListedRow& row) {
    const auto found = lastByTitle_.find(text::foldCase(row.title));
    // Without a match, shown_ keeps the previous row's labels, values and title.
    if (found != lastByTitle_.end()) {
        const records::Entry& e = book_.entries()[found->second];
        shown_.labels = e.labels;
        shown_.values = e.values;
        shown_.title = e.title;
    }
    // The category changes only when the menu offers it, and it takes the spelling of the last
    // matching menu row.
    if (const auto menuRow = categories_.menuRowFor(row.category)) {
        shown_.category = categories_.catPopupMenu()[static_cast<size_t>(*menuRow)];
    }
    line("Title: ", row.title);
    line("Category: ", shown_.category);
    line("");
    for (size_t n = 0; n < 3; ++n) {
        line(shown_.labels[n], " ", shown_.values[n]);
    }
    // The extra " " gives two spaces, as in "Entry Title:  Mail".
    line("Entry Title: ", " ", shown_.title);
    line(shown_.labels[3], " ", shown_.values[3]);
    text_.append(kRuleLength, '*');
    text_ += kLineEnd;
    line("");
}

size_t PrintComposer::compose(size_t count) {
    // Stops after count rows or at the end of the list. With 10 rows and next_ at 0, compose(64)
    // appends 10 and returns 10. compose(0) appends nothing.
    for (; count > 0 && next_ < rows_.size(); --count, ++next_) {
        appendRow(rows_[next_]);
    }
    return next_;
}

std::string composePrintText(const records::RecordBook& book, const records::Categories& categories,
                             std::vector<ListedRow> rows, Shown start) {
    PrintComposer composer(book, categories, std::move(rows), std::move(start));
    composer.compose(composer.rowCount());
    return composer.text();
}

std::vector<ListedRow> listedRows(const records::RecordBook& book, std::string_view filterRowText) {
    std::vector<ListedRow> rows;
    const auto entries = book.entries();
    // The filter yields entry numbers in list order, and each row copies that entry's title and
    // category.
    for (const size_t k : book.filter(filterRowText)) {
        rows.push_back({entries[k].title, entries[k].category});
    }
    return rows;
}

Shown firstShown(const records::RecordBook& book, const records::Categories& categories,
                 const std::vector<ListedRow>& rows) {
    Shown shown;
    // The defaults are the "WebSites" labels with empty values and title. The category is the
    // first menu row, or the "WebSites" name when the menu is empty.
    const auto& websites = records::kBuiltInCategories[0];
    for (size_t n = 0; n < 4; ++n) {
        shown.labels[n] = std::string(websites.labels[n]);
    }
    shown.category = categories.catPopupMenu().empty() ? std::string(websites.name)
                                                       : categories.catPopupMenu().front();
    // An empty list keeps those defaults.
    if (rows.empty()) {
        return shown;
    }
    if (const auto k = book.select(rows.front().title)) {
        const records::Entry& e = book.entries()[*k];
        shown.labels = e.labels;
        shown.values = e.values;
        shown.title = e.title;
        if (const auto menuRow = categories.menuRowFor(e.category)) {
            shown.category = categories.catPopupMenu()[static_cast<size_t>(*menuRow)];
        }
    }
    return shown;
}

} // namespace quorvel::print

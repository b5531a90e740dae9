#include "print/page_loop.hpp"

#include <algorithm>

namespace quorvel::print {

namespace {

// False when printing was stopped.
bool printCopy(platform::Printer& printer, std::string_view text, const Yield& yield) {
    const int first = printer.firstPage();
    const int last = printer.lastPage();
    // BeginPrinting: the styled-text printer for the page width.
    auto stp = printer.textPrinter(text, printer.width());
    int n = 1;
    // PrintSomeInformation: the next block at the top left corner, one page high.
    while (stp->drawNextBlock(0, 0, printer.height())) {
        if (n >= first && n < last) {
            printer.newPage();
        } else if (n == last) {
            break;
        } else {
            printer.clear(0, 0, printer.width(), printer.height());
        }
        ++n;
        if (yield && !yield()) {
            return false;
        }
    }
    // The text ended before the first requested page: its last page is not wanted either.
    if (n < first) {
        printer.clear(0, 0, printer.width(), printer.height());
    }
    // EndPrinting: the styled-text printer goes with stp.
    return true;
}

} // namespace

void PrintOneCopy(platform::Printer& printer, std::string_view text, const Yield& yield) {
    (void)printCopy(printer, text, yield);
}

void DoPrinting(platform::Printer& printer, std::string_view text, const Yield& yield) {
    const int copies = std::max(1, printer.copies());
    for (int copy = 0; copy < copies; ++copy) {
        // Each copy starts on a page of its own.
        if (copy > 0) {
            printer.newPage();
        }
        if (!printCopy(printer, text, yield) || (yield && !yield())) {
            return;
        }
    }
}

} // namespace quorvel::print

#pragma once
// A print surface and its styled-text printer. A printer is made for one job (Services::
// newPrinter()), set up by the page-setup and print dialogs (Dialogs::pageSetup(printer),
// Dialogs::printDialog(printer)), drawn on, and released when the job ends: the pages drawn are
// then printed (or written to the PDF file chosen in the print dialog).
//
// Measures are in the surface's own units (device pixels of the printer).

#include <memory>
#include <string_view>

namespace quorvel::platform {

// Draws a plain text in blocks of whole lines, top to bottom, with the surface's font.
class TextPrinter {
public:
    virtual ~TextPrinter() = default;
    // Draws the next block of lines that fits in height at (x, y); true while text remains
    // after it.
    virtual bool drawNextBlock(int x, int y, int height) = 0;
};

class Printer {
public:
    virtual ~Printer() = default;

    // Copies the program has to draw itself (1 when the printer makes the copies).
    virtual int copies() const = 0;
    // The pages requested, numbered from 1; the whole text is 1 to kLastPossiblePage.
    virtual int firstPage() const = 0;
    virtual int lastPage() const = 0;
    static constexpr int kLastPossiblePage = 1 << 30;
    // The printable area of the page setup.
    virtual int width() const = 0;
    virtual int height() const = 0;

    // Ends the page drawn so far and starts a new one.
    virtual void newPage() = 0;
    // Clears a rectangle of the current page (what was drawn there is not printed).
    virtual void clear(int x, int y, int width, int height) = 0;
    // A styled-text printer for text (lines separated by CR, LF or CR LF), lines broken at
    // width.
    virtual std::unique_ptr<TextPrinter> textPrinter(std::string_view text, int width) = 0;
};

} // namespace quorvel::platform

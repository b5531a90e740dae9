#pragma once
// The page loop that puts the print text on a printer: per copy the text is drawn block by
// block (one block per page of the printer's printable area); pages before the first requested
// one are drawn and cleared, pages within the range are broken, and the loop stops at the last
// requested page. The last block drawn stays on the printer and is printed when the printer is
// released.
//
// The printer is the platform's (platform/printer.hpp: an interface only, no framework code).

#include "platform/printer.hpp"

#include <functional>
#include <string_view>

namespace quorvel::print {

// Runs once per page and once per copy, so that the window stays responsive; returns false to
// stop printing (nobody is signed in any more).
using Yield = std::function<bool()>;

// DoPrinting: every copy the printer asks for, separated by a page break.
void DoPrinting(platform::Printer& printer, std::string_view text, const Yield& yield = {});

// PrintOneCopy: one copy of the requested pages.
void PrintOneCopy(platform::Printer& printer, std::string_view text, const Yield& yield = {});

} // namespace quorvel::print

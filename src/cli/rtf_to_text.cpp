// quorvel-cli rtf-to-text FILE: prints the text of a rich-text document.

#include "cli/commands.hpp"
#include "rtf/rtf_parser.hpp"
#include "store/files.hpp"

#include <algorithm>
#include <ctime>
#include <system_error>

namespace quorvel::cli {

namespace {

constexpr std::string_view kHelp =
    "Usage: quorvel-cli rtf-to-text FILE\n\n"
    "Reads the rich-text (RTF) document FILE and prints its text on standard output as UTF-8,\n"
    "one line per paragraph. Formatting, pictures, headers and footers are left out; accented\n"
    "letters, symbols and other scripts are converted from the document's encodings.\n\n"
    "Exit status: 0 on success, 1 when the file cannot be read, 2 on wrong usage.\n";

// Takes the raw arguments instead of a Context, so it checks them itself: exactly one non-empty
// FILE, else exit 2.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1 || args[0].empty()) {
        err << "quorvel-cli rtf-to-text: expected one FILE\n"
            << "Usage: quorvel-cli rtf-to-text FILE\n";
        return 2;
    }
    const std::string& path = args[0];
    std::error_code ec;
    std::optional<std::string> document = store::readDocument(path, ec);
    if (!document) {
        err << "quorvel-cli rtf-to-text: cannot read \"" << path
            << "\": " << (ec ? ec.message() : std::string("no such file")) << "\n";
        return 1;
    }
    rtf::RtfEnvironment env;
    // The date texts are filled from the current time before the conversion.
    rtf::SetDateTexts(env, std::time(nullptr));
    std::string text = rtf::RtfToText(*document, std::move(env));
    // Every \r becomes \n, so a "\r\n" pair in the text gives two line ends.
    std::replace(text.begin(), text.end(), '\r', '\n');
    out << text;
    return 0;
}

// Registered with a plain run function, instead of the named-field form with act that the other
// commands use.
const Registration registration{
    Command{"rtf-to-text", "print the text of a rich-text (RTF) document", kHelp, &run}};

} // namespace

} // namespace quorvel::cli

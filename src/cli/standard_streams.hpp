#pragma once
// "-" in place of a file name: standard input or standard output, as command-line tools have it.

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quorvel::cli {

// Whether a file argument names standard input or output.
inline bool isStandardStream(std::string_view file) {
    return file == "-";
}

// Reads what is left of standard input (after any password lines read by --password-stdin).
// nullopt with ec set when it cannot be read.
std::optional<std::string> readStandardInput(std::error_code& ec);

// Whether standard output is a terminal (a plain-text secret would show on the screen).
bool standardOutputIsTerminal();

} // namespace quorvel::cli

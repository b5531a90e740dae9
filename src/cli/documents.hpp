#pragma once
// What "encrypt" and "decrypt" share: signing in, the list of files, the run with a clean stop
// on Ctrl-C, and the report of each file.

#include "crypt/documents.hpp"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::cli {

struct DocumentCommand {
    std::string_view name;  // "encrypt"
    std::string_view usage; // printed after a usage error
    crypt::Direction direction;
};

// Runs the command: exit 0 when every file was done, 1 when any was not (missing, unreadable,
// not deciphered, not written, not moved to the Trash) or signing in failed, 2 on wrong usage,
// 130 when stopped by an interrupt (nothing half-written is left).
int runDocumentCommand(const DocumentCommand& command, const std::vector<std::string>& args,
                       std::ostream& out, std::ostream& err);

} // namespace quorvel::cli

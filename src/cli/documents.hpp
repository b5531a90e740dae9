#pragma once
// What "encrypt" and "decrypt" share: signing in, the list of files, the run with a clean stop
// on Ctrl-C, and the report of each file.

#include "crypt/documents.hpp"

#include <vector>

namespace quorvel::cli {

class Context;
struct Option;

// The options of both commands.
std::vector<Option> documentOptions();

// Checks made before signing in (--keep-source is for encrypt only).
int checkDocumentCommand(Context& ctx);

// Runs the command, signed in: exit 0 when every file was done, 1 when any was not (missing,
// unreadable, not deciphered, not written, not moved to the Trash), 130 when stopped by an
// interrupt (nothing half-written is left).
int runDocumentCommand(Context& ctx, crypt::Direction direction);

} // namespace quorvel::cli

// quorvel-cli encrypt: enciphers documents as "Encrypt" on the "Encrypt Doc's" page does.

#include "cli/commands.hpp"
#include "cli/documents.hpp"

#include <cstdint>

namespace quorvel::cli {

namespace {

// Shown after a usage error; unlike decrypt's, it lists --keep-source, which checkDocumentCommand
// lets through only for encrypt.
constexpr std::string_view kUsage =
    "Usage: quorvel-cli encrypt -u USER [--output-dir DIR] [--keep-source] FILE...\n";

// What this text promises (sources trashed only after a complete copy, nothing replaced, exit 130
// on an interrupt) is done by runDocumentCommand and crypt::runBatch, not by this file.
constexpr std::string_view kHelp =
    "Usage: quorvel-cli encrypt -u USER [--output-dir DIR] [--keep-source] FILE...\n\n"
    "Enciphers each FILE under USER's key into the folder \"Quorvel Encrypted\" on the desktop\n"
    "(created when missing), under the file's own name, and moves the FILE to the Trash once its\n"
    "enciphered copy is complete. The result deciphers with `quorvel-cli decrypt`, on the\n"
    "\"Encrypt Doc's\" page and through \"Open Encrypt\" of the \"Encrypt Notes\" page.\n\n"
    "A rich-text document (RTF) is enciphered as its plain text, paragraph ends as carriage\n"
    "returns; any other file byte for byte, in bounded memory whatever its size. A name that is\n"
    "taken in the output folder gets a free variant (\"name 2.txt\", ...); nothing is replaced.\n\n"
    "  -o, --output-dir DIR  write into DIR instead\n"
    "  --keep-source         leave each FILE where it is\n"
    "  --password-stdin      read the password from the first line of standard input\n"
    "  --json                prints [{\"file\": F, \"output\": O} or {\"file\": F, \"error\": "
    "E}]\n\n"
    "Prints the path of each enciphered file. Files that are missing or cannot be read are\n"
    "reported and passed over.\n\n"
    "Exit status: 0 when every file was enciphered, 1 when signing in failed or any file was\n"
    "not (or stayed out of the Trash), 2 on wrong usage, 130 when interrupted.\n";

// Shares all its work with decrypt; Encipher selects encipherTarget and the encrypt wording of the
// note printed when the run is stopped.
int act(Context& ctx) {
    return runDocumentCommand(ctx, crypt::Direction::Encipher);
}

// The same options and checks as decrypt: one or more files, a signed-in user, and
// checkDocumentCommand before the password is read.
const Registration registration{Command{.name = "encrypt",
                                        .summary = "encipher documents into \"Quorvel Encrypted\"",
                                        .help = kHelp,
                                        .usage = kUsage,
                                        .options = documentOptions(),
                                        .minArgs = 1,
                                        .maxArgs = SIZE_MAX,
                                        .needs = Needs::User,
                                        .check = &checkDocumentCommand,
                                        .act = &act}};

} // namespace

} // namespace quorvel::cli

// quorvel-cli decrypt: deciphers documents and notes as "Decrypt" on the "Encrypt Doc's" page
// does.

#include "cli/commands.hpp"
#include "cli/documents.hpp"

#include <cstdint>

namespace quorvel::cli {

namespace {

// Shown after a usage error; FILE... matches minArgs 1 and maxArgs SIZE_MAX in the registration.
constexpr std::string_view kUsage =
    "Usage: quorvel-cli decrypt -u USER [--output-dir DIR] FILE...\n";

// The shared option list also accepts --keep-source, which is not listed here because
// checkDocumentCommand refuses it for decrypt as wrong usage.
constexpr std::string_view kHelp =
    "Usage: quorvel-cli decrypt -u USER [--output-dir DIR] FILE...\n\n"
    "Deciphers each FILE (an enciphered document or note of USER) onto the desktop under the\n"
    "file's own name; the FILE stays where it is. A name that is taken gets a free variant\n"
    "(\"name 2.txt\", ...); nothing is replaced. A file that does not decipher under USER's key\n"
    "(another user's, damaged, never enciphered) is reported and nothing is written for it.\n\n"
    "  -o, --output-dir DIR  write into DIR instead\n"
    "  --password-stdin      read the password from the first line of standard input\n"
    "  --json                prints [{\"file\": F, \"output\": O} or {\"file\": F, \"error\": "
    "E}]\n\n"
    "Prints the path of each deciphered file.\n\n"
    "Exit status: 0 when every file was deciphered, 1 when signing in failed or any file was\n"
    "missing, unreadable or did not decipher, 2 on wrong usage, 130 when interrupted.\n";

// All the work is shared with encrypt; only the direction differs, and the sign-in has been done
// before act runs.
int act(Context& ctx) {
    return runDocumentCommand(ctx, crypt::Direction::Decipher);
}

// SIZE_MAX removes any upper limit on the number of files. The check runs before signing in, so a
// refused option costs no password.
const Registration registration{Command{.name = "decrypt",
                                        .summary = "decipher documents and notes onto the desktop",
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

// quorvel-cli backup [--to DIR]: backs up the data files into a dated archive, as "Backup or
// Restore.." does in the window.

#include "backup/backup.hpp"
#include "cli/commands.hpp"
#include "cli/context.hpp"

namespace quorvel::cli {

namespace {

constexpr std::string_view kUsage = "Usage: quorvel-cli backup [--to DIR] [--json]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli backup [--to DIR] [--json]\n\n"
    "Backs up the data files of the data folder (the installation code, the user list, the\n"
    "custom categories and every user's entries and labels, all still enciphered) into a zip\n"
    "archive named \"QuorvelData-YYYY-MM-DD.zip\" (a second one of the day gets \" 2\" before\n"
    "\".zip\", and so on: an existing file is never replaced). The archive holds a manifest\n"
    "with the SHA-256 digest of every file and is read back and checked before it is saved.\n"
    "No password is needed.\n\n"
    "  --to DIR   the folder to save the archive in (default: the backup location of the\n"
    "             preferences, else the desktop folder)\n"
    "  --json     prints {\"archive\": PATH}\n\n"
    "Exit status: 0 when the archive was saved, 1 when it could not be made, 2 on wrong usage.\n";

// Runs after the shared opening with the default Needs::Arguments, so no installation is opened
// and no password is asked for; the data files are copied as they lie on disk.
int act(Context& ctx) {
    std::ostream& out = ctx.out();
    // An explicit --to wins; otherwise backup::defaultLocation picks the folder from the resolved
    // places, passed through a string so both branches give the same type.
    const std::filesystem::path location =
        ctx.args().value("--to").value_or(backup::defaultLocation(ctx.places()).string());
    std::error_code ec;
    // The error_code overload makes a missing or unreadable folder yield false instead of
    // throwing, so the user gets a plain failure message and exit status 1.
    if (!std::filesystem::is_directory(ctx.places().current, ec)) {
        return ctx.failure("the data folder \"" + ctx.places().current.string() +
                           "\" does not exist");
    }
    backup::BackupResult made = backup::makeBackup(store::Folder(ctx.places().current), location);
    // A failed backup reports the messages of its result through ctx.failure and exits with 1.
    if (!made.ok) {
        return ctx.failure(made);
    }
    if (ctx.json()) {
        out << "{\"archive\": " << jsonString(made.archive.string()) << "}\n";
    } else {
        // Without --json only the first message of a successful result is printed.
        out << made.messages.front() << "\n";
    }
    return kExitOk;
}

// Only --to is declared here; --json and the folder options come from the global options every
// command accepts.
const Registration registration{Command{.name = "backup",
                                        .summary = "back up the data files into a dated archive",
                                        .help = kHelp,
                                        .usage = kUsage,
                                        .options = {{"--to", true}},
                                        .act = &act}};

} // namespace

} // namespace quorvel::cli

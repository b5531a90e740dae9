// quorvel-cli restore ARCHIVE: replaces the data files by those of a backup archive, as
// "Backup or Restore.." does in the window.

#include "backup/backup.hpp"
#include "cli/commands.hpp"
#include "cli/context.hpp"
#include "users/installation.hpp"

namespace quorvel::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: quorvel-cli restore ARCHIVE [--to DIR] [--yes] [--json]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli restore ARCHIVE [--to DIR] [--yes] [--json]\n\n"
    "Replaces every user and entry of the data folder with those of ARCHIVE, a backup made by\n"
    "\"quorvel-cli backup\" or the window's \"Backup or Restore..\". The archive is checked\n"
    "whole first (only the data files' names, sizes and digests of its manifest are accepted);\n"
    "a damaged or foreign archive changes nothing. The current files are then backed up (as\n"
    "\"quorvel-cli backup\" does) and the whole set of data files is replaced in one step: an\n"
    "interruption leaves the old set or the new one, completed the next time the user list is\n"
    "read. No password is needed; the question is asked on the terminal.\n\n"
    "  --to DIR   the folder for the backup of the current files (default: the backup\n"
    "             location of the preferences, else the desktop folder)\n"
    "  --yes      do not ask (needed without a terminal)\n"
    "  --json     prints {\"restored\": ARCHIVE, \"previous\": PATH or null, \"users\": N}\n\n"
    "Exit status: 0 when the files were restored, 1 when the archive was refused, the restore\n"
    "failed or the question was answered no, 2 on wrong usage.\n";

// Checks the archive and asks unless --yes is given. It then replaces the data files while backing
// up the current ones to location, and reloads the user list to report it.
int act(Context& ctx) {
    std::ostream& out = ctx.out();
    const std::filesystem::path archive = ctx.positional(0);
    // The folder for the backup of the current files: --to when given, else
    // backup::defaultLocation of the places. It is converted to a string so both branches of
    // value_or share one type.
    const std::filesystem::path location =
        ctx.args().value("--to").value_or(backup::defaultLocation(ctx.places()).string());
    // A refused archive is reported before anything is asked.
    if (Outcome check = backup::checkArchive(archive); !check.ok) {
        return ctx.failure(check);
    }
    if (!ctx.args().has("--yes")) {
        auto yes = ctx.confirm("Replace every user and entry of \"" +
                                   ctx.places().current.string() + "\" with those of \"" +
                                   archive.string() + "\"? The current files are backed up first.",
                               "without a terminal, give --yes to restore");
        // No answer was had, so the command ends with ctx.exitCode() and nothing is restored.
        if (!yes) {
            return ctx.exitCode();
        }
        // An answer of no counts as a failure (exit 1), and nothing is changed.
        if (!*yes) {
            return ctx.failure("nothing was restored");
        }
    }
    const store::Folder folder(ctx.places().current);
    backup::RestoreResult restored = backup::restoreArchive(folder, archive, location);
    if (!restored.ok) {
        return ctx.failure(restored);
    }
    // The user list as the next sign-in reads it.
    users::Installation installation(folder);
    // If the list cannot be read after the files were replaced, the restore still stands, but the
    // exit status becomes 1 through the final return.
    Outcome loaded = installation.LoadQuorvel();
    ctx.notes(loaded);
    if (ctx.json()) {
        // previous is printed as null when restoreArchive reports an empty path for it; users
        // counts the list as just loaded.
        out << "{\"restored\": " << jsonString(archive.string()) << ", \"previous\": "
            << (restored.previous.empty() ? std::string("null")
                                          : jsonString(restored.previous.string()))
            << ", \"users\": " << installation.users().size() << "}\n";
    } else {
        out << restored.messages.front() << "\n";
    }
    return loaded.ok ? kExitOk : kExitFailure;
}

const Registration registration{
    Command{.name = "restore",
            .summary = "replace the data files by those of a backup archive",
            .help = kHelp,
            .usage = kUsage,
            .options = {{"--to", true}, {"--yes"}},
            .minArgs = 1,
            .maxArgs = 1,
            .act = &act}};

} // namespace

} // namespace quorvel::cli

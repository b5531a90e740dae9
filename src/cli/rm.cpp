// quorvel-cli rm TITLE: removes an entry, as "Remove" does on the Records tab.

#include "cli/commands.hpp"
#include "cli/context.hpp"
#include "cli/entries.hpp"
#include "records/record_book.hpp"

namespace quorvel::cli {

namespace {

constexpr std::string_view kUsage = "Usage: quorvel-cli rm TITLE -u USER [--yes] [--json]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli rm TITLE -u USER [--yes] [--json]\n\n"
    "Removes the entry titled TITLE (letter case ignored; of several such entries the first\n"
    "stored, as in the window) after asking on the terminal; --yes removes without asking\n"
    "(needed where there is no terminal).\n\n"
    "  --json  prints {\"removed\": T}\n\n"
    "Exit status: 0 when the entry was removed, 1 when signing in fails, no entry has the\n"
    "title, the question was not answered or the files cannot be written, 2 on wrong usage\n"
    "(also: no terminal to ask on and no --yes).\n";

// Finds the entry and asks unless --yes is given. It then begins the change under a FolderLock and
// removes the entry from the signed-in user's book.
int act(Context& ctx) {
    std::ostream& out = ctx.out();
    users::Session* session = ctx.session();
    records::RecordBook& book = session->records();
    const std::string& title = ctx.positional(0);
    // An unknown title fails here, before anything is asked.
    if (!findEntry(ctx, book, title)) {
        return ctx.exitCode();
    }
    // With --yes nothing is asked, which is the only way to remove an entry without a terminal.
    if (!ctx.args().has("--yes")) {
        auto yes = ctx.confirm("Remove the entry \"" + title + "\"?",
                               "no terminal to ask on; give --yes to remove without asking");
        if (!yes) {
            return ctx.exitCode();
        }
        if (!*yes) {
            return ctx.failure("nothing was removed");
        }
    }
    // The lock is taken only after the question, so it is not held while the person answers.
    store::FolderLock lock;
    if (!ctx.beginChange(lock)) {
        return ctx.exitCode();
    }
    // The entry is looked up again once the change has begun, since the book may have changed
    // while the question waited.
    if (!findEntry(ctx, book, title)) {
        return ctx.exitCode();
    }
    const size_t before = book.entryCount();
    Outcome removed = book.RemovePassword(session->user(), title);
    // Success needs exactly one entry fewer: with 5 entries before, anything but 4 after is a
    // failure, reported with the Outcome's messages.
    if (!removed.ok || book.entryCount() != before - 1) {
        return ctx.failure(removed);
    }
    ctx.notes(removed);
    if (ctx.json()) {
        out << "{\"removed\": " << jsonString(title) << "}\n";
    } else {
        out << "Removed \"" << title << "\".\n";
    }
    return kExitOk;
}

// --yes takes no value and can be given as -y; exactly one TITLE is required.
const Registration registration{Command{.name = "rm",
                                        .summary = "remove an entry",
                                        .help = kHelp,
                                        .usage = kUsage,
                                        .options = {{"--yes", false, false, "-y"}},
                                        .minArgs = 1,
                                        .maxArgs = 1,
                                        .needs = Needs::UserWithEntries,
                                        .act = &act}};

} // namespace

} // namespace quorvel::cli

// quorvel-cli ls: lists the signed-in user's entries, as the Records tab's list does.

#include "cli/commands.hpp"
#include "cli/context.hpp"
#include "cli/entries.hpp"
#include "records/search.hpp"

namespace quorvel::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: quorvel-cli ls -u USER [--category C] [--search TEXT] [--json]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli ls -u USER [--category C] [--search TEXT] [--json]\n\n"
    "Lists the titles and categories of USER's entries, sorted by title (letter case ignored).\n\n"
    "  --category C   only the entries of category C (letter case ignored)\n"
    "  --search TEXT  only the entries with TEXT in their title, value 1 (such as the user\n"
    "                 name) or web address, letter case ignored\n"
    "  --json         prints [{\"title\": T, \"category\": C}, ...]\n\n"
    "Exit status: 0 on success (also when nothing is listed), 1 when signing in or loading\n"
    "fails, 2 on wrong usage.\n";

// session() is used without a null test, because Needs::UserWithEntries has the command signed in
// before act.
int act(Context& ctx) {
    std::ostream& out = ctx.out();
    users::Session* session = ctx.session();
    const records::RecordBook& book = session->records();
    std::vector<size_t> rows =
        book.filter(ctx.args().value("--category").value_or(std::string(records::kAllRow)));
    if (auto text = ctx.args().value("--search")) {
        records::EntrySearch search(*text);
        // One search object is built once and tests each remaining row; erase_if keeps the
        // surviving rows in the order filter gave.
        std::erase_if(rows, [&](size_t k) { return !search.matches(book.entries()[k]); });
    }
    // A list emptied by the filters is still printed, with exit status 0.
    printEntryList(out, book.entries(), rows, ctx.json());
    return kExitOk;
}

const Registration registration{Command{.name = "ls",
                                        .summary = "list entries",
                                        .help = kHelp,
                                        .usage = kUsage,
                                        .options = {{"--category", true}, {"--search", true}},
                                        .needs = Needs::UserWithEntries,
                                        .act = &act}};

} // namespace

} // namespace quorvel::cli

// quorvel-cli export --csv FILE: writes the user's entries to a CSV file in the KeePassXC layout.

#include "cli/commands.hpp"
#include "cli/context.hpp"
#include "cli/standard_streams.hpp"
#include "records/csv.hpp"
#include "records/record_book.hpp"
#include "store/files.hpp"
#include "store/secret.hpp"

namespace quorvel::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: quorvel-cli export --csv FILE -u USER [--category C] [--force] [--json]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli export --csv FILE -u USER [--category C] [--force] [--json]\n\n"
    "Writes USER's entries, sorted by title, to FILE as CSV with the columns \"Group\",\n"
    "\"Title\", \"Username\", \"Password\", \"URL\", \"Notes\" (the layout KeePassXC reads): the\n"
    "category goes to \"Group\" and values 1 to 4 to the other columns. Values are quoted as\n"
    "RFC 4180 says, so commas, quotes and line breaks come back exactly.\n\n"
    "The file holds the passwords as plain text: it is created readable by its owner only\n"
    "(0600); delete it when you no longer need it.\n\n"
    "FILE \"-\" writes the CSV text to standard output; on a terminal that is asked first\n"
    "(--force prints without asking).\n\n"
    "  --category C  only the entries of category C\n"
    "  --force       replace FILE when it exists (otherwise that is refused)\n"
    "  --json        prints {\"file\": FILE, \"exported\": N}\n\n"
    "Exit status: 0 when the file was written, 1 when signing in fails or the file cannot be\n"
    "written, 2 on wrong usage.\n";

// Refused before a password is asked for: a missing --csv, a file that exists, and (unless
// confirmed) plain-text passwords on a terminal.
int check(Context& ctx) {
    // An empty value counts as missing, and act reads the --csv value without testing it, so this
    // refusal is what makes that read possible.
    auto file = ctx.args().value("--csv");
    if (!file || file->empty()) {
        return ctx.usageError("--csv FILE is required");
    }
    // For the standard-output name nothing is created, so the exists check below does not apply
    // and --force only skips the terminal question.
    if (isStandardStream(*file)) {
        if (ctx.json()) {
            // The JSON summary would be mixed into the same stream as the CSV text.
            return ctx.usageError("--json cannot share standard output with the CSV text");
        }
        if (standardOutputIsTerminal() && !ctx.args().has("--force")) {
            ctx.note(records::csv_text::kPlainTextWarning);
            auto yes = ctx.confirm("Print the passwords on this terminal?",
                                   "give --force to print the passwords on the terminal");
            // An empty optional means no answer was obtained, and the exit code ctx holds is
            // returned; an answer of no is a failure, so no passwords reach the terminal.
            if (!yes) {
                return ctx.exitCode();
            }
            if (!*yes) {
                return ctx.failure("nothing was exported");
            }
        }
        return kExitOk;
    }
    std::error_code ec;
    // symlink_status looks at FILE itself, so a link there counts as existing even when its target
    // is gone; any type other than not_found refuses without --force.
    if (!ctx.args().has("--force") &&
        store::fs::symlink_status(*file, ec).type() != store::fs::file_type::not_found) {
        return ctx.failure("\"" + *file + "\" exists already (give --force to replace it)");
    }
    return kExitOk;
}

int act(Context& ctx) {
    std::ostream& out = ctx.out();
    // This relies on check having refused a missing or empty --csv.
    const std::string file = *ctx.args().value("--csv");
    const bool toStdout = isStandardStream(file);
    users::Session* session = ctx.session();
    const records::RecordBook& book = session->records();
    const std::vector<size_t> rows =
        book.filter(ctx.args().value("--category").value_or(std::string(records::kAllRow)));
    std::string csv = records::exportCsv(book.entries(), rows);
    if (toStdout) {
        out << csv;
        out.flush();
        // The plain-text copy is wiped right after writing and before the stream state is judged,
        // so it is cleared on the failure path as well. The count goes through ctx.note, so
        // standard output carries only the CSV.
        store::wipe(csv);
        if (!out) {
            return ctx.failure("cannot write to standard output");
        }
        ctx.note("Exported " + std::to_string(rows.size()) +
                 (rows.size() == 1 ? " entry" : " entries") + " to standard output.");
        return kExitOk;
    }
    // A set error code means the file was not written; csv is wiped first on both outcomes.
    std::error_code written = store::replaceAtomically(store::fs::path(file), csv);
    store::wipe(csv);
    if (written) {
        return ctx.failure("cannot write \"" + file + "\": " + written.message());
    }
    // The warning follows only a successful write, since a failed one left no plain-text file
    // behind.
    ctx.note(records::csv_text::kPlainTextWarning);
    if (ctx.json()) {
        out << "{\"file\": " << jsonString(file) << ", \"exported\": " << rows.size() << "}\n";
    } else {
        out << "Exported " << rows.size() << (rows.size() == 1 ? " entry" : " entries") << " to \""
            << file << "\".\n";
    }
    return kExitOk;
}

const Registration registration{
    Command{.name = "export",
            .summary = "write the entries to a CSV file (KeePassXC layout)",
            .help = kHelp,
            .usage = kUsage,
            .options = {{"--csv", true}, {"--category", true}, {"--force"}},
            .needs = Needs::UserWithEntries,
            .check = &check,
            .act = &act}};

} // namespace

} // namespace quorvel::cli

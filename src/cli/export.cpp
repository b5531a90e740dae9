// quorvel-cli export --csv FILE: writes the user's entries to a CSV file in the KeePassXC layout.

#include "cli/commands.hpp"
#include "cli/context.hpp"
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
    "  --category C  only the entries of category C\n"
    "  --force       replace FILE when it exists (otherwise that is refused)\n"
    "  --json        prints {\"file\": FILE, \"exported\": N}\n\n"
    "Exit status: 0 when the file was written, 1 when signing in fails or the file cannot be\n"
    "written, 2 on wrong usage.\n";

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Context ctx("export", kUsage, out, err);
    if (!ctx.parse(args, {{"--csv", true}, {"--category", true}, {"--force"}})) {
        return kExitUsage;
    }
    auto file = ctx.args().value("--csv");
    if (!file || file->empty()) {
        return ctx.usageError("--csv FILE is required");
    }
    const store::fs::path path(*file);
    std::error_code ec;
    if (!ctx.args().has("--force") &&
        store::fs::symlink_status(path, ec).type() != store::fs::file_type::not_found) {
        return ctx.failure("\"" + *file + "\" exists already (give --force to replace it)");
    }
    users::Session* session = ctx.signIn();
    if (session == nullptr) {
        return ctx.exitCode();
    }
    const records::RecordBook& book = session->records();
    const std::vector<size_t> rows =
        book.filter(ctx.args().value("--category").value_or(std::string(records::kAllRow)));
    std::string csv = records::exportCsv(book.entries(), rows);
    std::error_code written = store::replaceAtomically(path, csv);
    store::wipe(csv);
    if (written) {
        return ctx.failure("cannot write \"" + *file + "\": " + written.message());
    }
    ctx.note(records::csv_text::kPlainTextWarning);
    if (ctx.json()) {
        out << "{\"file\": " << jsonString(*file) << ", \"exported\": " << rows.size() << "}\n";
    } else {
        out << "Exported " << rows.size() << (rows.size() == 1 ? " entry" : " entries") << " to \""
            << *file << "\".\n";
    }
    return kExitOk;
}

const Registration registration{
    Command{"export", "write the entries to a CSV file (KeePassXC layout)", kHelp, &run}};

} // namespace

} // namespace quorvel::cli

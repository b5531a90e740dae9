// quorvel-cli import --csv FILE: adds the entries of a CSV file in the KeePassXC layout.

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
    "Usage: quorvel-cli import --csv FILE -u USER [--create-categories] [--json]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli import --csv FILE -u USER [--create-categories] [--json]\n\n"
    "Adds the rows of the CSV file FILE to USER's entries. The first row names the columns;\n"
    "\"Group\", \"Title\", \"Username\", \"Password\", \"URL\" and \"Notes\" are read (as "
    "KeePassXC\n"
    "writes them, letter case ignored), other columns are left out. \"Username\", \"Password\",\n"
    "\"URL\" and \"Notes\" become values 1 to 4. A group that names a category gives that\n"
    "category; an empty or unknown group gives \"WebSites\", or with --create-categories a new\n"
    "custom category of that name with the labels of \"WebSites\".\n\n"
    "A row whose title is empty or already used (by an entry or an earlier row, letter case\n"
    "ignored) is refused and reported; the other rows are added.\n\n"
    "FILE \"-\" reads the CSV text from standard input (with --password-stdin after the\n"
    "password line).\n\n"
    "  --json  prints {\"imported\": N, \"refused\": [MESSAGE, ...],\n"
    "          \"created_categories\": [NAME, ...]}\n\n"
    "Exit status: 0 when every row was added, 1 when a row was refused or the file cannot be\n"
    "read or stored (the rows reported as added are stored), 2 on wrong usage.\n";

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Context ctx("import", kUsage, out, err);
    if (!ctx.parse(args, {{"--csv", true}, {"--create-categories"}})) {
        return kExitUsage;
    }
    auto file = ctx.args().value("--csv");
    if (!file || file->empty()) {
        return ctx.usageError("--csv FILE is required");
    }
    // "-" is standard input, read after the sign-in (whose password may come first on it).
    const bool fromStdin = isStandardStream(*file);
    std::error_code ec;
    std::optional<std::string> csv;
    if (!fromStdin) {
        csv = store::readFile(*file, ec);
        if (!csv) {
            return ctx.failure("cannot read \"" + *file +
                               "\": " + (ec ? ec.message() : std::string("no such file")));
        }
    }
    users::Session* session = ctx.signIn();
    if (session == nullptr) {
        if (csv) {
            store::wipe(*csv);
        }
        return ctx.exitCode();
    }
    if (fromStdin) {
        csv = readStandardInput(ec);
        if (!csv) {
            return ctx.failure("cannot read standard input: " + ec.message());
        }
    }
    records::CsvImport result = records::importCsv(session->user(), session->records(),
                                                   session->installation().categories(), *csv,
                                                   ctx.args().has("--create-categories"));
    store::wipe(*csv);
    for (const auto& refused : result.refused) {
        ctx.note(refused);
    }
    // Messages of the import itself (a file that cannot be parsed, a save that failed).
    ctx.notes(result);
    if (ctx.json()) {
        out << "{\"imported\": " << result.imported << ", \"refused\": [";
        for (size_t i = 0; i < result.refused.size(); ++i) {
            out << (i ? ", " : "") << jsonString(result.refused[i]);
        }
        out << "], \"created_categories\": [";
        for (size_t i = 0; i < result.createdCategories.size(); ++i) {
            out << (i ? ", " : "") << jsonString(result.createdCategories[i]);
        }
        out << "]}\n";
    } else {
        out << "Imported " << result.imported << (result.imported == 1 ? " entry" : " entries");
        if (!result.refused.empty()) {
            out << "; refused " << result.refused.size()
                << (result.refused.size() == 1 ? " row" : " rows");
        }
        out << ".\n";
        for (const auto& name : result.createdCategories) {
            out << "Created the category \"" << name << "\".\n";
        }
    }
    return result.ok ? kExitOk : kExitFailure;
}

const Registration registration{
    Command{"import", "add the entries of a CSV file (KeePassXC layout)", kHelp, &run}};

} // namespace

} // namespace quorvel::cli

// quorvel-cli import --csv FILE | --kdbx FILE: adds the entries of a CSV file (KeePassXC,
// Bitwarden, Chrome/Chromium or Firefox layout) or of a KeePass database.

#include "records/import.hpp"
#include "cli/commands.hpp"
#include "cli/context.hpp"
#include "cli/standard_streams.hpp"
#include "format/kdbx.hpp"
#include "records/csv.hpp"
#include "records/record_book.hpp"
#include "store/files.hpp"
#include "store/secret.hpp"

#include <unistd.h>

namespace quorvel::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: quorvel-cli import (--csv FILE | --kdbx FILE [--key-file F]) -u USER\n"
    "                          [--create-categories] [--skip-existing] [--dry-run] [--json]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli import (--csv FILE | --kdbx FILE [--key-file F]) -u USER\n"
    "                          [--create-categories] [--skip-existing] [--dry-run] [--json]\n\n"
    "Adds the entries of a CSV file or of a KeePass database (KDBX 3.1 or 4.x) to USER's\n"
    "entries. A CSV file is recognised by its header row: KeePassXC (Group, Title, Username,\n"
    "Password, URL, Notes, TOTP), Bitwarden (folder, name, notes, fields, login_uri,\n"
    "login_username, login_password, login_totp), Chrome/Chromium (name, url, username,\n"
    "password, note) or Firefox (url, username, password, ...; the title is the address's host).\n"
    "The database password is asked for after USER's password (with --password-stdin it is\n"
    "the next line of standard input; an empty one with --key-file means none); --key-file F\n"
    "names its key file. Nothing of the database is written anywhere but into USER's entries.\n\n"
    "The user name, password, URL and notes become values 1 to 4. A one-time code becomes an\n"
    "otpauth:// line of the notes, other fields \"name: value\" lines of the notes. The last\n"
    "component of an entry's group (the root group aside) gives the category when it names one\n"
    "(letter case ignored, \"Credit Card\" also gives \"Credit Cards\"); otherwise \"WebSites\", "
    "or\n"
    "with --create-categories a new custom category of that name.\n\n"
    "An entry with an empty title, or with the title of an entry that is there already, is\n"
    "refused; with --skip-existing the latter is skipped instead. A title used by an earlier row\n"
    "of the same file gets a number (\"GitHub (2)\"). --dry-run reports what would be imported\n"
    "and changes nothing. The report lists what was refused, skipped, renamed and left out.\n\n"
    "FILE \"-\" reads the CSV text from standard input (with --password-stdin after the\n"
    "password line).\n\n"
    "  --json  prints {\"imported\": N, \"refused\": [MESSAGE, ...], \"created_categories\":\n"
    "          [NAME, ...], \"skipped\": [...], \"renamed\": [...], \"dropped\": [...],\n"
    "          \"dry_run\": BOOL, \"source\": NAME}\n\n"
    "Exit status: 0 when every entry was added (or skipped), 1 when one was refused or the file\n"
    "cannot be read or stored (the entries reported as added are stored), 2 on wrong usage.\n";

// Writes a JSON array of escaped strings, with "[]" for an empty list.
void printList(std::ostream& out, const std::vector<std::string>& list) {
    out << "[";
    for (size_t i = 0; i < list.size(); ++i) {
        out << (i ? ", " : "") << jsonString(list[i]);
    }
    out << "]";
}

// Picks the noun by count: 1 gives "1 entry", while 0 and 3 give "0 entries" and "3 entries".
std::string count(size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Reads and deciphers the database; nullopt after a printed failure.
std::optional<std::vector<records::ImportRow>> kdbxRows(Context& ctx, const std::string& file,
                                                        records::ImportReport& report) {
    // One error code serves both reads; readFile may return nullopt with it clear, which is then
    // reported as "no such file".
    std::error_code ec;
    std::optional<std::string> keyFile;
    if (auto keyPath = ctx.args().value("--key-file")) {
        keyFile = store::readFile(*keyPath, ec);
        if (!keyFile) {
            ctx.failure("cannot read \"" + *keyPath +
                        "\": " + (ec ? ec.message() : std::string("no such file")));
            return std::nullopt;
        }
    }
    // The destructor wipes the key file's bytes on every return from here on, failures included.
    struct KeyWiper {
        std::optional<std::string>& key;
        ~KeyWiper() {
            if (key) {
                store::wipe(*key);
            }
        }
    } keyWiper{keyFile};
    std::optional<std::string> database = store::readFile(file, ec);
    if (!database) {
        ctx.failure("cannot read \"" + file +
                    "\": " + (ec ? ec.message() : std::string("no such file")));
        return std::nullopt;
    }
    // A missing answer returns nullopt, and run then returns the exit code ctx holds.
    auto password = ctx.secret("Password of the KeePass database: ");
    if (!password) {
        return std::nullopt;
    }
    format::KdbxKey key;
    // An empty password together with a key file means key file only. An empty password without a
    // key file is still passed on as the password. Any non-empty password is always used.
    if (!password->empty() || !keyFile) {
        key.password = password->view();
    }
    if (keyFile) {
        key.keyFile = *keyFile;
    }
    format::KdbxRead read = format::readKdbx(*database, key);
    if (!read.database) {
        ctx.failure("cannot import \"" + file + "\": " + read.error);
        return std::nullopt;
    }
    // For example, major 4 and minor 1 give "KeePass database (KDBX 4.1)".
    report.source = "KeePass database (KDBX " + std::to_string(read.database->major) + "." +
                    std::to_string(read.database->minor) + ")";
    // Entries left out during conversion are named in report.dropped, which the report prints as
    // "Left out".
    return records::kdbxRows(*read.database, report.dropped);
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Context ctx("import", kUsage, out, err);
    // The common options are known to parse; these are the ones only import accepts.
    if (!ctx.parse(args, {{"--csv", true},
                          {"--kdbx", true},
                          {"--key-file", true},
                          {"--create-categories"},
                          {"--skip-existing"},
                          {"--dry-run"}})) {
        return kExitUsage;
    }
    auto csvFile = ctx.args().value("--csv");
    auto kdbxFile = ctx.args().value("--kdbx");
    // Equal has_value results mean both options or neither were given; an empty file name is
    // refused too.
    if (csvFile.has_value() == kdbxFile.has_value() || (csvFile && csvFile->empty()) ||
        (kdbxFile && kdbxFile->empty())) {
        return ctx.usageError("one of --csv FILE and --kdbx FILE is required");
    }
    // A key file only makes sense for a KeePass database.
    if (csvFile && ctx.args().has("--key-file")) {
        return ctx.usageError("--key-file goes with --kdbx");
    }
    records::ImportOptions options;
    options.createCategories = ctx.args().has("--create-categories");
    options.skipExisting = ctx.args().has("--skip-existing");
    options.dryRun = ctx.args().has("--dry-run");
    // A long import tells a person on a terminal how far it is, batch by batch.
    if (::isatty(STDERR_FILENO) != 0) {
        // "\r" rewrites one line, such as "imported 200 of 500", and the newline comes only at
        // stored == total. Without a terminal on standard error, options.progress stays unset.
        options.progress = [&ctx](size_t stored, size_t total) {
            ctx.err() << "\rimported " << stored << " of " << total << (stored == total ? "\n" : "")
                      << std::flush;
            return true;
        };
    }

    // "-" is standard input, read after the sign-in (whose password may come first on it).
    const bool fromStdin = csvFile && isStandardStream(*csvFile);
    std::error_code ec;
    std::optional<std::string> csv;
    // A named CSV file is read before signIn, so an unreadable file fails before any password is
    // asked.
    if (csvFile && !fromStdin) {
        csv = store::readFile(*csvFile, ec);
        if (!csv) {
            return ctx.failure("cannot read \"" + *csvFile +
                               "\": " + (ec ? ec.message() : std::string("no such file")));
        }
    }
    // Wipes the CSV text on every return from here, whether it came from a file or from standard
    // input.
    struct CsvWiper {
        std::optional<std::string>& csv;
        ~CsvWiper() {
            if (csv) {
                store::wipe(*csv);
            }
        }
    } csvWiper{csv};
    users::Session* session = ctx.signIn();
    if (session == nullptr) {
        return ctx.exitCode();
    }
    // Standard input is read only after signIn, because with --password-stdin the password line
    // comes first.
    if (fromStdin) {
        csv = readStandardInput(ec);
        if (!csv) {
            return ctx.failure("cannot read standard input: " + ec.message());
        }
    }
    records::Categories& categories = session->installation().categories();
    records::ImportReport report;
    std::optional<std::vector<records::ImportRow>> rows;
    // csv is set only on the --csv path, so *csvFile is valid in this branch.
    if (csv) {
        std::string error;
        rows = records::csvRows(*csv, categories, report, error);
        if (!rows) {
            return ctx.failure("cannot import \"" + *csvFile + "\": " + error);
        }
    } else {
        // kdbxRows has already printed its failure, so only the exit code is returned.
        rows = kdbxRows(ctx, *kdbxFile, report);
        if (!rows) {
            return ctx.exitCode();
        }
    }
    // The report is moved in so that the source and dropped entries filled while reading survive;
    // importRows returns it with the rest filled in.
    report = records::importRows(session->user(), session->records(), categories, *rows, options,
                                 std::move(report));
    // Each refusal becomes its own note, whatever the output format.
    for (const auto& refused : report.refused) {
        ctx.note(refused);
    }
    // Messages of the import itself (a save that failed).
    ctx.notes(report);
    if (ctx.json()) {
        out << "{\"imported\": " << report.imported << ", \"refused\": ";
        printList(out, report.refused);
        out << ", \"created_categories\": ";
        printList(out, report.createdCategories);
        out << ", \"skipped\": ";
        printList(out, report.skipped);
        out << ", \"renamed\": ";
        printList(out, report.renamed);
        out << ", \"dropped\": ";
        printList(out, report.dropped);
        out << ", \"dry_run\": " << (options.dryRun ? "true" : "false")
            << ", \"source\": " << jsonString(report.source) << "}\n";
    } else {
        const bool dry = options.dryRun;
        // With --dry-run the same counts read as what would happen.
        out << (dry ? "Would import " : "Imported ") << count(report.imported, "entry", "entries");
        if (!report.skipped.empty()) {
            out << "; skipped " << count(report.skipped.size(), "row", "rows");
        }
        if (!report.refused.empty()) {
            out << "; refused " << count(report.refused.size(), "row", "rows");
        }
        out << ".\n";
        for (const auto& name : report.createdCategories) {
            out << (dry ? "Would create" : "Created") << " the category \"" << printable(name)
                << "\".\n";
        }
        for (const auto& line : report.renamed) {
            out << "Renamed: " << printable(line) << ".\n";
        }
        for (const auto& line : report.skipped) {
            out << "Skipped: " << printable(line) << ".\n";
        }
        for (const auto& line : report.dropped) {
            out << "Left out: " << printable(line) << ".\n";
        }
    }
    // The exit status follows report.ok, not the lists: entries already added stay stored even
    // when 1 is returned.
    return report.ok ? kExitOk : kExitFailure;
}

const Registration registration{
    Command{"import", "add the entries of a CSV file or a KeePass database", kHelp, &run}};

} // namespace

} // namespace quorvel::cli

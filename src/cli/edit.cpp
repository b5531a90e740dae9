// quorvel-cli edit TITLE: changes an entry, as "Edit" and "Done" do on the Records tab.

#include "cli/commands.hpp"
#include "cli/context.hpp"
#include "cli/entries.hpp"
#include "records/csv.hpp"
#include "records/record_book.hpp"
#include "store/secret.hpp"

namespace quorvel::cli {

namespace {

// Shown after a usage error; --username, --url and --notes are the aliases of --value1, --value3
// and --value4 in the registration.
constexpr std::string_view kUsage =
    "Usage: quorvel-cli edit TITLE -u USER [--category C] [--username V] [--url V] [--notes V]\n"
    "                        [--password | --generate] [--json]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli edit TITLE -u USER [--category C] [--username V] [--url V] [--notes V]\n"
    "                        [--password | --generate] [--json]\n\n"
    "Changes the entry titled TITLE (letter case ignored). What is not given stays as it is;\n"
    "the title and the labels never change in an edit. Several entries of that title are\n"
    "replaced by the one edited entry, as in the window.\n\n"
    "  --category C              another category (built-in or custom)\n"
    "  --username V, --value1 V  value 1\n"
    "  --url V, --value3 V       value 3\n"
    "  --notes V, --value4 V     value 4\n"
    "  --password                ask for a new value 2 (without echo, or from standard input\n"
    "                            after the sign-in password with --password-stdin)\n"
    "  --generate                value 2 becomes a new random password\n"
    "  --json                    prints {\"title\": T, \"category\": C}\n\n"
    "Exit status: 0 when the entry was changed, 1 when signing in fails, no entry has the\n"
    "title, the category is unknown or the entry cannot be saved, 2 on wrong usage.\n";

// Refused before a password is asked for.
int check(Context& ctx) {
    // Runs before signing in, so an edit that changes nothing, or asks for both --password and
    // --generate, costs no password.
    const Arguments& a = ctx.args();
    if (a.has("--password") && a.has("--generate")) {
        return ctx.usageError("give --password or --generate, not both");
    }
    bool anything = a.has("--password") || a.has("--generate") || a.has("--category");
    // Indices 0, 2 and 3 pick --value1, --value3 and --value4; index 1 holds the empty name of
    // value 2, which only --password or --generate can set.
    for (size_t n : {0, 2, 3}) {
        anything = anything || a.has(kValueOptions[n]);
    }
    if (!anything) {
        return ctx.usageError("nothing to change");
    }
    return kExitOk;
}

// Runs signed in with the entries loaded. It checks the category and the title, reads any new
// value 2, and only then takes the folder lock and finds the entry again, because beginChange may
// reload entries that another front end changed in the meantime.
int act(Context& ctx) {
    std::ostream& out = ctx.out();
    const Arguments& a = ctx.args();
    users::Session* session = ctx.session();
    records::RecordBook& book = session->records();
    std::optional<std::string> category;
    if (auto name = a.value("--category")) {
        category = records::knownCategory(session->installation().categories(), *name);
        if (!category) {
            return ctx.failure("unknown category \"" + *name +
                               "\" (\"quorvel-cli categories\" lists them)");
        }
    }
    // This first lookup only makes a missing title fail before any secret is asked for; its index
    // is not kept.
    if (!findEntry(ctx, book, ctx.positional(0))) {
        return ctx.exitCode();
    }
    std::optional<std::string> password;
    if (a.has("--password") || a.has("--generate")) {
        // k is set, as findEntry has just found this title; the entry's label for value 2 becomes
        // the prompt.
        auto k = book.select(ctx.positional(0));
        password = readPasswordValue(ctx, book.entries()[*k].labels[1]);
        if (!password) {
            return ctx.exitCode();
        }
    }

    // The lock is held until act returns; since beginChange may reload the entries, the index
    // found earlier cannot be reused.
    store::FolderLock lock;
    if (!ctx.beginChange(lock)) {
        return ctx.exitCode();
    }
    // Looked up again after the reload; if the entry has gone meanwhile, this fails with exit 1.
    auto k = findEntry(ctx, book, ctx.positional(0));
    if (!k) {
        return ctx.exitCode();
    }
    const records::Entry& shown = book.entries()[*k];
    // Starts from the entry's current title and values, so only the options actually given change
    // anything.
    records::EntryFields fields{shown.title, shown.values};
    for (size_t n : {0, 2, 3}) {
        if (auto v = a.value(kValueOptions[n])) {
            fields.values[n] = *v;
        }
    }
    if (password) {
        // The moved-from string is wiped as well, whatever it still holds after the move.
        fields.values[1] = std::move(*password);
        store::wipe(*password);
    }
    // The title is copied out first, because fields is wiped right after the edit and the title is
    // still needed for the report.
    const std::string title = fields.title;
    Outcome edited = book.EditPass(session->user(), title, category, fields);
    // Every value is wiped whether or not the edit succeeded, the unchanged ones included.
    for (auto& v : fields.values) {
        store::wipe(v);
    }
    if (!edited.ok) {
        return ctx.failure(edited);
    }
    ctx.notes(edited);
    // The reported category falls back to the requested one, or empty, when the title no longer
    // selects an entry; otherwise it is the category the entry now has, which is the old one when
    // --category was not given.
    std::string stored = category.value_or("");
    if (auto after = book.select(title)) {
        stored = book.entries()[*after].category;
    }
    if (ctx.json()) {
        out << "{\"title\": " << jsonString(title) << ", \"category\": " << jsonString(stored)
            << "}\n";
    } else {
        out << "Changed \"" << title << "\".\n";
    }
    return kExitOk;
}

// UserWithEntries asks for a sign-in with the entries loaded before act; --password and --generate
// are flags that take no value.
const Registration registration{Command{.name = "edit",
                                        .summary = "change an entry",
                                        .help = kHelp,
                                        .usage = kUsage,
                                        .options = {{"--category", true},
                                                    {"--value1", true, false, "--username"},
                                                    {"--value3", true, false, "--url"},
                                                    {"--value4", true, false, "--notes"},
                                                    {"--password"},
                                                    {"--generate"}},
                                        .minArgs = 1,
                                        .maxArgs = 1,
                                        .needs = Needs::UserWithEntries,
                                        .check = &check,
                                        .act = &act}};

} // namespace

} // namespace quorvel::cli

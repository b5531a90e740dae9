// quorvel-cli add: stores a new entry, as "New" and "Done" do on the Records tab.

#include "cli/commands.hpp"
#include "cli/context.hpp"
#include "cli/entries.hpp"
#include "records/csv.hpp"
#include "records/record_book.hpp"
#include "store/secret.hpp"

namespace quorvel::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: quorvel-cli add -u USER --title T [--category C] [--username V] [--url V]\n"
    "                       [--notes V] [--generate] [--json]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli add -u USER --title T [--category C] [--username V] [--url V]\n"
    "                       [--notes V] [--generate] [--json]\n\n"
    "Adds an entry titled T to USER's entries. The title must not be empty or equal to the\n"
    "title of another entry of USER (letter case ignored).\n\n"
    "  --category C            a built-in or custom category (default \"WebSites\"); the entry\n"
    "                          gets the category's labels\n"
    "  --username V, --value1 V  value 1 (\"Username:\", \"Account No:\", \"Card Type:\" ...)\n"
    "  --url V, --value3 V       value 3 (\"Website Address:\", \"Exp Date:\" ...)\n"
    "  --notes V, --value4 V     value 4 (\"Notes:\", \"Points:\" ...)\n"
    "  --generate              value 2 becomes a new random password (20 characters of every\n"
    "                          kind); otherwise value 2 (the password, a card number ...) is\n"
    "                          asked for without echo, or read from standard input after the\n"
    "                          sign-in password with --password-stdin. It is never an argument.\n"
    "  --json                  prints {\"title\": T, \"category\": C}\n\n"
    "Values not given are empty.\n\n"
    "Exit status: 0 when the entry was stored, 1 when signing in fails, the title is refused,\n"
    "the category is unknown or the entry cannot be saved, 2 on wrong usage.\n";

// Refused before a password is asked for.
int check(Context& ctx) {
    // Only the presence of --title is tested here, so a missing title exits with status 2 before
    // any password is asked for.
    if (!ctx.args().value("--title")) {
        return ctx.usageError("--title T is required");
    }
    return kExitOk;
}

int act(Context& ctx) {
    std::ostream& out = ctx.out();
    // Set, since check ran before act; it is dereferenced below without a test.
    auto title = ctx.args().value("--title");
    users::Session* session = ctx.session();
    records::RecordBook& book = session->records();
    records::Categories& categories = session->installation().categories();
    const std::string categoryName =
        ctx.args().value("--category").value_or(std::string(records::kBuiltInCategories[0].name));
    // The entry gets the name knownCategory returns, not the argument as typed; an unknown name
    // fails with status 1 before the password is asked for.
    auto category = records::knownCategory(categories, categoryName);
    if (!category) {
        return ctx.failure("unknown category \"" + categoryName +
                           "\" (\"quorvel-cli categories\" lists them)");
    }
    // Refused before asking for the password, and again under the lock below.
    if (book.titleTaken(*title)) {
        return ctx.failure(records::record_text::kTitleRefused);
    }
    records::Entry entry;
    entry.title = *title;
    entry.category = *category;
    // The labels come from the category, so labels[1] names value 2 in the prompt below.
    entry.labels = records::labelsForNewEntry(categories, entry.category);
    // Values 1, 3 and 4 (indices 0, 2, 3) come from their options and default to empty; index 1 is
    // skipped because the password is never an argument.
    for (size_t n : {0, 2, 3}) {
        entry.values[n] = ctx.args().value(kValueOptions[n]).value_or("");
    }
    // When no value is read, act ends with the exit code the context holds.
    auto password = readPasswordValue(ctx, entry.labels[1]);
    if (!password) {
        return ctx.exitCode();
    }
    entry.values[1] = std::move(*password);
    // The string moved from is wiped as well.
    store::wipe(*password);

    store::FolderLock lock;
    // A title can be taken by another writer between the first test and taking the lock, hence the
    // second test under it.
    if (!ctx.beginChange(lock)) {
        // From here on the entry holds the password, so it is wiped on every exit path: a failed
        // lock, a taken title and after saving.
        records::wipe(entry);
        return ctx.exitCode();
    }
    if (book.titleTaken(entry.title)) {
        records::wipe(entry);
        return ctx.failure(records::record_text::kTitleRefused);
    }
    Outcome saved = book.SavePassword(session->user(), entry);
    records::wipe(entry);
    if (!saved.ok) {
        return ctx.failure(saved);
    }
    // Notes of the outcome are reported even when the save succeeded.
    ctx.notes(saved);
    if (ctx.json()) {
        // The JSON prints the title as given and the category name as knownCategory returned it.
        out << "{\"title\": " << jsonString(*title) << ", \"category\": " << jsonString(*category)
            << "}\n";
    } else {
        out << "Added \"" << *title << "\" (" << *category << ").\n";
    }
    return kExitOk;
}

const Registration registration{Command{.name = "add",
                                        .summary = "add an entry",
                                        .help = kHelp,
                                        .usage = kUsage,
                                        .options = {{"--title", true},
                                                    {"--category", true},
                                                    {"--value1", true, false, "--username"},
                                                    {"--value3", true, false, "--url"},
                                                    {"--value4", true, false, "--notes"},
                                                    {"--generate"}},
                                        .needs = Needs::UserWithEntries,
                                        .check = &check,
                                        .act = &act}};

} // namespace

} // namespace quorvel::cli

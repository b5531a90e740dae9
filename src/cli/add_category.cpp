// quorvel-cli add-category NAME: adds a custom category, as the "Add Category" dialog does.

#include "cli/commands.hpp"
#include "cli/context.hpp"
#include "records/categories.hpp"

namespace quorvel::cli {

namespace {

constexpr std::string_view kUsage = "Usage: quorvel-cli add-category NAME -u USER [--label1 L] "
                                    "[--label2 L] [--label3 L] [--label4 L] [--json]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli add-category NAME -u USER [--label1 L] [--label2 L] [--label3 L]\n"
    "                                [--label4 L] [--json]\n\n"
    "Adds the custom category NAME, shared by every user of the installation, with labels 1\n"
    "to 4 of its entries (a label not given is blank). The name must not be empty, \"All\" or\n"
    "the name of another category (letter case ignored).\n\n"
    "  --json  prints {\"name\": N, \"labels\": [L1, L2, L3, L4]}\n\n"
    "Exit status: 0 when the category was added, 1 when signing in fails or the category is\n"
    "refused or cannot be saved, 2 on wrong usage.\n";

int act(Context& ctx) {
    std::ostream& out = ctx.out();
    users::Session* session = ctx.session();
    records::Labels labels;
    // Array index n reads option --label(n + 1): n = 0 reads --label1; a label not given is empty.
    for (size_t n = 0; n < 4; ++n) {
        labels[n] = ctx.args().value("--label" + std::to_string(n + 1)).value_or("");
    }
    // Exactly one positional argument is present, since the registration sets minArgs and maxArgs
    // to 1.
    const std::string& name = ctx.positional(0);
    records::Categories& categories = session->installation().categories();
    // The category is refused or saved inside addCategory, which gets the folder to write to; a
    // refusal becomes exit status 1 with its messages.
    Outcome added = categories.addCategory(session->installation().folder(), name, labels);
    if (!added.ok) {
        return ctx.failure(added);
    }
    ctx.notes(added);
    if (ctx.json()) {
        // The labels are read back from the categories rather than the arguments, and an empty one
        // is printed as kBlankLabel, not as an empty string.
        const records::Labels stored = categories.labelsFor(name);
        out << "{\"name\": " << jsonString(name) << ", \"labels\": [";
        for (size_t n = 0; n < 4; ++n) {
            // The separator goes before every label but the first.
            out << (n ? ", " : "")
                << jsonString(stored[n].empty() ? std::string(records::kBlankLabel) : stored[n]);
        }
        out << "]}\n";
    } else {
        out << "Added the category \"" << name << "\".\n";
    }
    return kExitOk;
}

// No check step is given: the option table and argument counts cover usage, and Needs::User signs
// in without loading entries.
const Registration registration{Command{
    .name = "add-category",
    .summary = "add a custom category",
    .help = kHelp,
    .usage = kUsage,
    .options = {{"--label1", true}, {"--label2", true}, {"--label3", true}, {"--label4", true}},
    .minArgs = 1,
    .maxArgs = 1,
    .needs = Needs::User,
    .act = &act}};

} // namespace

} // namespace quorvel::cli

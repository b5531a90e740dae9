// quorvel-cli rm-category NAME: removes a custom category, as the "Remove Category" dialog does.

#include "cli/commands.hpp"
#include "cli/context.hpp"
#include "records/categories.hpp"

namespace quorvel::cli {

namespace {

constexpr std::string_view kUsage = "Usage: quorvel-cli rm-category NAME -u USER [--json]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli rm-category NAME -u USER [--json]\n\n"
    "Removes the custom category NAME (letter case ignored) for every user of the\n"
    "installation. Entries of that category keep it as their category name. Built-in\n"
    "categories cannot be removed.\n\n"
    "  --json  prints {\"removed\": N}\n\n"
    "Exit status: 0 when the category was removed, 1 when signing in fails, there is no such\n"
    "custom category or the categories cannot be saved, 2 on wrong usage.\n";

// Removes the category through the installation's category list and saves it into the
// installation's folder, so the change is not limited to the signed-in user.
int act(Context& ctx) {
    std::ostream& out = ctx.out();
    users::Session* session = ctx.session();
    const std::string& name = ctx.positional(0);
    Outcome removed =
        session->installation().categories().removeCategory(session->installation().folder(), name);
    // An unknown or built-in name, or a failed save, comes back as a failed Outcome and exits with
    // 1.
    if (!removed.ok) {
        return ctx.failure(removed);
    }
    ctx.notes(removed);
    if (ctx.json()) {
        // The name is printed as typed, not in the letter case it was stored with.
        out << "{\"removed\": " << jsonString(name) << "}\n";
    } else {
        out << "Removed the category \"" << name << "\".\n";
    }
    return kExitOk;
}

// Exactly one NAME is required; Needs::User goes with act's use of ctx.session() to reach the
// installation.
const Registration registration{Command{.name = "rm-category",
                                        .summary = "remove a custom category",
                                        .help = kHelp,
                                        .usage = kUsage,
                                        .minArgs = 1,
                                        .maxArgs = 1,
                                        .needs = Needs::User,
                                        .act = &act}};

} // namespace

} // namespace quorvel::cli

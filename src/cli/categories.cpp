// quorvel-cli categories: lists the built-in and custom categories with their labels.

#include "records/categories.hpp"
#include "cli/commands.hpp"
#include "cli/context.hpp"
#include "cli/entries.hpp"

namespace quorvel::cli {

namespace {

constexpr std::string_view kUsage = "Usage: quorvel-cli categories [--json]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli categories [--json]\n\n"
    "Lists the categories of the installation in menu order: the five built-in ones, then the\n"
    "custom categories (shared by all users), each with its four labels (\"Blank\" for none).\n"
    "No sign-in is needed: the categories hold no secret.\n\n"
    "  --json  prints [{\"name\": N, \"custom\": true|false, \"labels\": [L1, L2, L3, L4]}, "
    "...]\n\n"
    "Exit status: 0 on success, 1 when the data folder holds no installation, 2 on wrong\n"
    "usage.\n";

// Registered with Needs::Installation, so the installation is loaded before this runs but no user
// is signed in and no password is asked for.
int act(Context& ctx) {
    std::ostream& out = ctx.out();
    users::Session* session = ctx.session();
    const records::Categories& categories = session->installation().categories();
    struct Row {
        std::string name;
        bool custom;
        records::Labels labels;
    };
    std::vector<Row> rows;
    // Rows keep menu order: the built-in categories in the order of kBuiltInCategories, then the
    // custom names in the order customNames returns them.
    for (const auto& c : records::kBuiltInCategories) {
        rows.push_back({std::string(c.name), false, categories.labelsFor(c.name)});
    }
    for (const auto& name : categories.customNames()) {
        records::Labels labels = categories.labelsFor(name);
        // Empty labels of custom categories become kBlankLabel, so both the JSON and the table
        // show a word instead of nothing.
        for (auto& l : labels) {
            if (l.empty()) {
                l = records::kBlankLabel;
            }
        }
        rows.push_back({name, true, labels});
    }
    if (ctx.json()) {
        out << "[";
        // The JSON is written by hand; jsonString quotes and escapes each string, and every row
        // prints exactly four labels.
        for (size_t i = 0; i < rows.size(); ++i) {
            out << (i ? "," : "") << "\n  {\"name\": " << jsonString(rows[i].name)
                << ", \"custom\": " << (rows[i].custom ? "true" : "false") << ", \"labels\": [";
            for (size_t n = 0; n < 4; ++n) {
                out << (n ? ", " : "") << jsonString(rows[i].labels[n]);
            }
            out << "]}";
        }
        out << "\n]\n";
        return kExitOk;
    }
    // Control characters are turned into '?' only for the table, before widths are measured, so
    // the padding matches what the terminal shows.
    for (auto& r : rows) {
        r.name = printable(r.name);
        for (auto& l : r.labels) {
            l = printable(l);
        }
    }
    size_t width = 0;
    for (const auto& r : rows) {
        // 9 is the length of " (custom)". If the widest built-in name is 8 columns and a custom
        // "Pets" needs 4 + 9 = 13, width is 13: "Pets (custom)" gets 2 spaces and the 8-column
        // name gets 7.
        width = std::max(width, displayWidth(r.name) + (r.custom ? 9 : 0));
    }
    for (const auto& r : rows) {
        std::string name = r.name + (r.custom ? " (custom)" : "");
        out << name << std::string(width - displayWidth(name) + 2, ' ');
        for (size_t n = 0; n < 4; ++n) {
            out << (n ? "  " : "") << r.labels[n];
        }
        out << "\n";
    }
    return kExitOk;
}

// Takes no options or positional arguments of its own, so only the global options are accepted.
const Registration registration{Command{.name = "categories",
                                        .summary = "list the categories and their labels",
                                        .help = kHelp,
                                        .usage = kUsage,
                                        .needs = Needs::Installation,
                                        .act = &act}};

} // namespace

} // namespace quorvel::cli

// quorvel-cli users: lists the user names of the installation, in the order of the login popup.

#include "cli/commands.hpp"
#include "cli/context.hpp"
#include "users/session.hpp"

namespace quorvel::cli {

namespace {

constexpr std::string_view kUsage = "Usage: quorvel-cli users [--json]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli users [--json]\n\n"
    "Lists the names of the users of the data folder's installation, one per line, in the order\n"
    "the login list shows them. Nobody signs in and nothing is written.\n\n"
    "With --json prints [NAME, ...].\n\n"
    "Exit status: 0 on success, 1 when the data folder holds no installation or its user list\n"
    "cannot be read, 2 on wrong usage.\n";

// Prints the installation's user list in its stored order; no entry or file is touched.
int act(Context& ctx) {
    std::ostream& out = ctx.out();
    users::Session* session = ctx.session();
    const auto& list = session->installation().users();
    if (ctx.json()) {
        // Names are escaped by jsonString here but printed unchanged, one per line, in the text
        // form. An empty list prints [] or nothing.
        out << "[";
        for (size_t i = 0; i < list.size(); ++i) {
            out << (i == 0 ? "" : ", ") << jsonString(list[i].name);
        }
        out << "]\n";
    } else {
        for (const auto& user : list) {
            out << user.name << "\n";
        }
    }
    return kExitOk;
}

// No positional arguments are declared. Needs::Installation goes with act reaching the
// installation through ctx.session(), and the help says nobody signs in.
const Registration registration{Command{.name = "users",
                                        .summary = "list the users",
                                        .help = kHelp,
                                        .usage = kUsage,
                                        .needs = Needs::Installation,
                                        .act = &act}};

} // namespace

} // namespace quorvel::cli

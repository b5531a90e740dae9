// quorvel-cli passwd -u USER: changes the user's password, as "Change Password" on the Users page
// does: the record file is re-keyed for the new password.

#include "cli/commands.hpp"
#include "cli/context.hpp"
#include "health/strength.hpp"
#include "users/session.hpp"

namespace quorvel::cli {

namespace {

constexpr std::string_view kUsage = "Usage: quorvel-cli passwd -u USER [--password-stdin]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli passwd -u USER [--password-stdin]\n\n"
    "Changes the password of USER. Asks on the terminal, without echo, for the current password,\n"
    "then for the new one twice; with --password-stdin these are the first three lines of\n"
    "standard input. USER's entries are enciphered anew for the new password; from then on only\n"
    "the new password signs in. Passwords are compared exactly (letter case counts).\n\n"
    "With --json prints {\"user\": NAME}.\n\n"
    "Exit status: 0 when the password was changed, 1 when signing in failed, the new passwords\n"
    "differ or are empty, or the files could not be written, 2 on wrong usage.\n";

// The current password is not asked here; act asks only for the new one, twice.
int act(Context& ctx) {
    std::ostream& out = ctx.out();
    users::Session* session = ctx.session();
    auto fresh = ctx.secret("New password: ");
    if (!fresh) {
        return ctx.exitCode();
    }
    auto repeated = ctx.secret("Repeat the new password: ");
    if (!repeated) {
        return ctx.exitCode();
    }
    // Equality is tested before emptiness, so two empty answers match and are then refused as
    // empty.
    if (fresh->view() != repeated->view()) {
        return ctx.failure("the new passwords do not match");
    }
    if (fresh->empty()) {
        return ctx.failure("the new password is empty");
    }
    // NewPass re-keys the records for the new password; its whole result goes to ctx.failure when
    // it fails.
    const users::ChangeResult changed = session->NewPass(fresh->view());
    if (!changed.ok) {
        return ctx.failure(changed);
    }
    // The strength check comes after the change, so a weak password only earns a note and never
    // stops the command.
    const std::string name = session->user()->name();
    // A weak password is the person's choice; they are told, and can change it with "passwd".
    if (const auto strength = health::estimate(fresh->view());
        strength.score < health::kWeakBelow) {
        ctx.note("this password is weak (" + std::string(health::scoreName(strength.score)) +
                 "): " + strength.hint);
    }
    // The name is read from the session's user, not from the -u text.
    if (ctx.json()) {
        out << "{\"user\": " << jsonString(name) << "}\n";
    } else {
        out << "Changed the password of user \"" << name << "\".\n";
    }
    return kExitOk;
}

const Registration registration{Command{.name = "passwd",
                                        .summary = "change a user's password",
                                        .help = kHelp,
                                        .usage = kUsage,
                                        .needs = Needs::User,
                                        .act = &act}};

} // namespace

} // namespace quorvel::cli

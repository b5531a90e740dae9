// quorvel-cli create-user USER: adds a user to the installation, as "Create New User" does in
// the window.

#include "cli/commands.hpp"
#include "cli/context.hpp"
#include "health/strength.hpp"
#include "users/installation.hpp"

namespace quorvel::cli {

namespace {

// The short usage, printed after a usage error; kHelp repeats it as its first line.
constexpr std::string_view kUsage = "Usage: quorvel-cli create-user USER [--password-stdin]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli create-user USER [--password-stdin]\n\n"
    "Adds the user USER to the installation of the data folder (created when missing). The\n"
    "password is asked for twice on the terminal without echo; with --password-stdin the\n"
    "password and its confirmation are the first two lines of standard input. The new user is\n"
    "not signed in.\n\n"
    "Names ignore letter case and must not be taken already; passwords are compared exactly.\n\n"
    "With --json prints {\"user\": NAME}.\n\n"
    "Exit status: 0 when the user was added, 1 when it was refused or could not be saved,\n"
    "2 on wrong usage.\n";

// Called once the dispatcher has counted exactly one positional (minArgs and maxArgs are 1). It
// opens the installation itself rather than signing in, because a new user needs no password of an
// existing one. Every early return passes on the exit code of a failure already printed.
int act(Context& ctx) {
    std::ostream& out = ctx.out();
    const std::string& name = ctx.positional(0);
    // An empty argument ("") still counts as one positional, so it is refused here as wrong usage,
    // exit 2.
    if (name.empty()) {
        return ctx.usageError("the user name is empty");
    }
    // With create set, a missing data folder is made 0700, and a folder without "._code" is not a
    // failure, since this may be the first user.
    users::Session* session = ctx.openInstallation(true);
    if (session == nullptr) {
        return ctx.exitCode();
    }
    users::Installation& installation = session->installation();
    // Refuse a taken or unusable name before asking for a password.
    if (!users::isUsableName(name)) {
        return ctx.failure(users::kBadName);
    }
    if (installation.nameTaken(name)) {
        return ctx.failure(users::kTaken);
    }
    // Both secrets are read before any check of them, so with --password-stdin the first two lines
    // are always taken in order: password, then confirmation.
    auto password = ctx.secret("Password for " + name + ": ");
    if (!password) {
        return ctx.exitCode();
    }
    auto confirm = ctx.secret("Repeat the password: ");
    if (!confirm) {
        return ctx.exitCode();
    }
    // Only the first secret is tested for emptiness; whether the confirmation matches is left to
    // createAccount.
    if (password->empty()) {
        return ctx.failure("the password is empty");
    }
    users::CreateResult created =
        installation.createAccount(name, password->view(), confirm->view());
    // Both ok and the status Created are required: a result that is ok with any other status still
    // ends in exit 1 with its messages printed.
    if (!created.ok || created.status != users::CreateStatus::Created) {
        return ctx.failure(created);
    }
    ctx.notes(created);
    // A weak password is the person's choice; they are told, and can change it with "passwd".
    if (const auto strength = health::estimate(password->view());
        strength.score < health::kWeakBelow) {
        // The note comes after the user is created, so a weak password never changes the exit code
        // from 0.
        ctx.note("this password is weak (" + std::string(health::scoreName(strength.score)) +
                 "): " + strength.hint);
    }
    if (ctx.json()) {
        out << "{\"user\": " << jsonString(name) << "}\n";
    } else {
        out << "Created user \"" << name << "\".\n";
    }
    return kExitOk;
}

// No .needs is given here; act opens the installation on its own, with create set.
const Registration registration{Command{.name = "create-user",
                                        .summary = "add a user to the installation",
                                        .help = kHelp,
                                        .usage = kUsage,
                                        .minArgs = 1,
                                        .maxArgs = 1,
                                        .act = &act}};

} // namespace

} // namespace quorvel::cli

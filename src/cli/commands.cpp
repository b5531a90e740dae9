/*
 * Keeps the registry of subcommands, filled by the static Registration objects of the command
 * files and sorted by name, and turns a command line into one command run. dispatch first checks
 * the global options written before the command name and stores them through setLeadingArguments,
 * where Context::parse picks them up again. It then answers version and help requests, looks the
 * command up and passes the remaining arguments to the command's run, or to runShared. runShared
 * goes through parse, the optional check, then opening the installation or signing in as needs
 * asks, and calls act only if every step passed.
 */
#include "cli/commands.hpp"

#include "about/about.hpp"
#include "cli/context.hpp"

#include <algorithm>

namespace quorvel::cli {

namespace {

// A function-local static is built on first use, so it exists before any Registration in another
// file adds to it, whatever the order of static initialisation.
std::vector<Command>& registry() {
    static std::vector<Command> all;
    return all;
}

bool isVersion(std::string_view arg) {
    return arg == "--version" || arg == "-V";
}

// The bare word "help" counts too, so "quorvel-cli help ls" works like "--help ls".
bool isHelp(std::string_view arg) {
    return arg == "--help" || arg == "-h" || arg == "help";
}

void printUsage(std::ostream& out) {
    out << "Usage: quorvel-cli [GLOBAL OPTIONS] COMMAND [ARGUMENTS]\n"
           "       quorvel-cli --help [COMMAND]\n\n"
           "Global options (also accepted after the command name):\n"
           "  --data-dir DIR     the data folder (QUORVEL_DATA_DIR)\n"
           "  --prefs-dir DIR    the preferences folder (QUORVEL_PREFS_DIR)\n"
           "  --desktop-dir DIR  the desktop folder (QUORVEL_DESKTOP_DIR)\n"
           "  --trash-dir DIR    the trash folder (QUORVEL_TRASH_DIR)\n"
           "  --temp-dir DIR     the folder for temporary files (QUORVEL_TEMP_DIR)\n"
           "  -u, --user USER    the user to sign in as; the password is asked for on the\n"
           "                     terminal without echo\n"
           "  --password-stdin   read the password, and every other secret the command asks\n"
           "                     for, from standard input, one per line in the order asked\n"
           "  --json             output for scripts\n"
           "  -V, --version      print the version and stop\n\n"
           "Exit status: 0 on success, 1 on a failure the message explains, 2 on wrong usage.\n\n"
           "Commands:\n";
    // Names are padded to the longest one plus two spaces: with "backup" (6) and "categories" (10)
    // the width is 10, so "backup" is followed by 6 spaces.
    std::size_t width = 0;
    for (const Command& c : commands()) {
        width = std::max(width, c.name.size());
    }
    for (const Command& c : commands()) {
        out << "  " << c.name << std::string(width - c.name.size() + 2, ' ') << c.summary << "\n";
    }
}

// The shared opening of a command that gives act (see commands.hpp).
int runShared(const Command& c, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err) {
    Context ctx(c.name, c.usage, out, err);
    if (!ctx.parse(args, c.options, c.minArgs, c.maxArgs)) {
        return kExitUsage;
    }
    if (c.check != nullptr) {
        if (int code = c.check(ctx); code != kExitOk) {
            return code;
        }
    }
    // User and UserWithEntries differ only in whether signIn loads the entries; a failed step has
    // already printed its message and recorded the exit code.
    switch (c.needs) {
    case Needs::Arguments:
        break;
    case Needs::Installation:
        if (ctx.openInstallation() == nullptr) {
            return ctx.exitCode();
        }
        break;
    case Needs::User:
    case Needs::UserWithEntries:
        if (ctx.signIn(c.needs == Needs::UserWithEntries) == nullptr) {
            return ctx.exitCode();
        }
        break;
    }
    return c.act(ctx);
}

const Command* find(std::string_view name) {
    for (const Command& c : commands()) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

} // namespace

Registration::Registration(const Command& command) {
    auto& all = registry();
    // lower_bound keeps the vector sorted by name. An equal name is inserted before the existing
    // one, so find returns the command registered last.
    auto at = std::lower_bound(all.begin(), all.end(), command,
                               [](const Command& a, const Command& b) { return a.name < b.name; });
    all.insert(at, command);
}

const std::vector<Command>& commands() {
    return registry();
}

std::string version() {
    return about::programVersion();
}

int dispatch(const std::vector<std::string>& all, std::ostream& out, std::ostream& err) {
    // Global options before the command name are kept for the command's own parsing.
    std::vector<std::string> leading;
    size_t first = 0;
    // Stops at the first argument that is not an option; a lone "-", help or version also ends the
    // leading options.
    while (first < all.size() && all[first].size() > 1 && all[first][0] == '-' &&
           !isHelp(all[first]) && !isVersion(all[first])) {
        std::string_view a = all[first];
        const Option* global = nullptr;
        for (const Option& o : globalOptions()) {
            // Matches the option's name, its alias, or the "--name=value" form for options that
            // take a value.
            if (a == o.name || a == o.alias ||
                (o.takesValue && a.rfind(std::string(o.name) + "=", 0) == 0)) {
                global = &o;
            }
        }
        if (global == nullptr) {
            err << "quorvel-cli: unknown option \"" << a << "\"\n"
                << "Run \"quorvel-cli --help\" for the list of commands.\n";
            return 2;
        }
        leading.push_back(all[first++]);
        // The value is the next argument unless it was given inline: "--data-dir /x ls" stores
        // both words and moves first to 2.
        if (global->takesValue && a.find('=') == std::string_view::npos) {
            if (first == all.size()) {
                err << "quorvel-cli: option " << a << " needs a value\n";
                return 2;
            }
            leading.push_back(all[first++]);
        }
    }
    // Stored even when empty, so Context::parse prepends exactly the options of this command line.
    setLeadingArguments(leading);
    const std::vector<std::string> args(all.begin() + static_cast<std::ptrdiff_t>(first),
                                        all.end());
    if (args.empty()) {
        printUsage(err);
        return 2;
    }
    if (isVersion(args[0])) {
        out << "quorvel-cli " << version() << "\n";
        return 0;
    }
    if (isHelp(args[0])) {
        if (args.size() > 1) {
            if (const Command* c = find(args[1])) {
                out << c->help;
                return 0;
            }
            err << "quorvel-cli: unknown command \"" << args[1] << "\"\n";
            return 2;
        }
        printUsage(out);
        return 0;
    }
    const Command* c = find(args[0]);
    if (c == nullptr) {
        err << "quorvel-cli: unknown command \"" << args[0] << "\"\n"
            << "Run \"quorvel-cli --help\" for the list of commands.\n";
        return 2;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // "--help" anywhere before a "--" asks for the command's help.
    auto end = std::find(rest.begin(), rest.end(), "--");
    if (std::any_of(rest.begin(), end,
                    [](const std::string& a) { return a == "--help" || a == "-h"; })) {
        out << c->help;
        return 0;
    }
    // A command's own run gets the raw remaining arguments and does its own opening.
    return c->run != nullptr ? c->run(rest, out, err) : runShared(*c, rest, out, err);
}

} // namespace quorvel::cli

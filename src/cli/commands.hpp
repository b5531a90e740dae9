#pragma once
// The subcommands of quorvel-cli. Each command lives in its own source file and registers
// itself with a static Registration; main() only dispatches.
//
// Most commands open the same way: parse their options with the global ones, check what must
// be refused before a password is asked for, then open the installation or sign in. A command
// describes that opening (usage, options, number of arguments, what it needs) and gives only
// its own work as `act`; the dispatcher runs the opening for it and stops with the right exit
// code when a step fails:
//
//   int act(Context& ctx) {                       // ctx.session() is signed in here
//       ... core operations with ctx.session()->records() ...
//   }
//   const Registration registration{Command{.name = "ls", .summary = "list entries",
//       .help = kHelp, .usage = kUsage, .options = {{"--category", true}},
//       .needs = Needs::UserWithEntries, .act = &act}};
//
// A command with an opening of its own gives `run`, which receives the raw arguments.

#include "cli/context.hpp"

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::cli {

// What a command needs before its own work.
enum class Needs {
    Arguments,       // only its parsed arguments and the places
    Installation,    // the data folder's installation (the user list, the categories)
    User,            // the user of -u signed in, entries not loaded
    UserWithEntries, // the user of -u signed in with the entries loaded
};

struct Command {
    std::string_view name;
    // One line for the command list.
    std::string_view summary;
    // The full help text of the command.
    std::string_view help;
    // A command with its own opening: runs with its own arguments (the command name excluded)
    // and returns the exit code.
    int (*run)(const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err) = nullptr;

    // The shared opening (used when run is not given).
    // The usage line(s) printed after a usage error.
    std::string_view usage = {};
    // The command's own options (the global ones are always accepted).
    std::vector<Option> options = {};
    // How many positional arguments it takes.
    std::size_t minArgs = 0;
    std::size_t maxArgs = 0;
    Needs needs = Needs::Arguments;
    // Checks of the arguments made before the installation is opened or a password is asked
    // for; kExitOk to go on, otherwise the exit code (the message printed).
    int (*check)(Context& ctx) = nullptr;
    // The command's work once the opening succeeded; returns the exit code.
    int (*act)(Context& ctx) = nullptr;
};

// Adds a command to the program; used as a static object in the command's source file.
struct Registration {
    explicit Registration(const Command& command);
};

const std::vector<Command>& commands();

// The version printed by "quorvel-cli --version".
std::string version();

// Runs the program with its arguments (the program name excluded); returns the exit code.
int dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace quorvel::cli

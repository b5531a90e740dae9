#pragma once
// What every command of quorvel-cli shares: parsing its options (with the global ones: the
// places of the files, the user to sign in, the output form), the exit codes, the wording of
// failures, reading secrets and signing in.
//
// Most commands do not make a Context themselves: they describe their options and what they
// need, and the dispatcher parses, checks and signs in for them (see commands.hpp); their
// work receives the Context ready, session() signed in where asked.
//
// Global options, accepted before the command name and among the command's own options:
//   --data-dir DIR     (QUORVEL_DATA_DIR)     the data files ("._code", the user list, ...)
//   --prefs-dir DIR    (QUORVEL_PREFS_DIR)    the preferences
//   --desktop-dir DIR  (QUORVEL_DESKTOP_DIR)  the desktop folder
//   --trash-dir DIR    (QUORVEL_TRASH_DIR)    the trash (files/ and info/)
//   --temp-dir DIR     (QUORVEL_TEMP_DIR)     temporary files
//   -u USER, --user USER                      the user to sign in as
//   --password-stdin                          read every secret from standard input, one per line
//   --json                                    output for scripts
// An option's value may also follow an "=" ("--data-dir=DIR"); "--" ends the options.

#include "cli/prompt.hpp"
#include "store/folder_lock.hpp"
#include "store/outcome.hpp"
#include "store/places.hpp"
#include "users/session.hpp"

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1; // a failure the message explains
inline constexpr int kExitUsage = 2;   // wrong arguments

// An option of a command.
struct Option {
    std::string_view name;       // "--category"
    bool takesValue = false;     // "--category C"
    bool repeatable = false;     // may be given more than once (values() gives them all)
    std::string_view alias = {}; // another spelling ("-c")
};

// The parsed arguments of a command.
class Arguments {
public:
    // True when the option (by its main name) was given.
    bool has(std::string_view name) const { return values_.count(std::string(name)) != 0; }
    // The value of an option (the last one given), or nullopt.
    std::optional<std::string> value(std::string_view name) const;
    // Every value of a repeatable option, in order.
    std::vector<std::string> values(std::string_view name) const;
    // The arguments that are not options, in order.
    const std::vector<std::string>& positionals() const { return positionals_; }

    // Parses args against the options; on a usage error returns its message.
    std::optional<std::string> parse(const std::vector<std::string>& args,
                                     const std::vector<Option>& options);

private:
    std::map<std::string, std::vector<std::string>, std::less<>> values_;
    std::vector<std::string> positionals_;
};

// Options that are global to the tool (accepted by every command that uses a Context).
const std::vector<Option>& globalOptions();

// Global options given before the command name; the dispatcher records them.
void setLeadingArguments(std::vector<std::string> args);
const std::vector<std::string>& leadingArguments();

// A stored text as it may reach a terminal: control characters (which could move the cursor or
// send escape sequences, say from an imported file) become "?"; with keepLineBreaks a "\n"
// stays.
std::string printable(std::string_view text, bool keepLineBreaks = false);

// Writes text as a JSON string (quotes included), escaping what JSON requires.
std::string jsonString(std::string_view text);

class Context {
public:
    // name: the command ("ls"); usage: its usage line(s), printed after a usage error.
    Context(std::string_view name, std::string_view usage, std::ostream& out, std::ostream& err);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Parses the leading global options and the command's arguments with its own options and
    // the global ones, and resolves the places from them and the environment. The number of
    // positional arguments must lie between minPositionals and maxPositionals. False after a
    // usage error, which has been printed (then return kExitUsage).
    bool parse(const std::vector<std::string>& args, std::initializer_list<Option> options = {},
               size_t minPositionals = 0, size_t maxPositionals = 0);
    bool parse(const std::vector<std::string>& args, const std::vector<Option>& options,
               size_t minPositionals, size_t maxPositionals);

    const std::string& name() const { return name_; }
    const Arguments& args() const { return args_; }
    const std::string& positional(size_t i) const { return args_.positionals().at(i); }
    const store::Places& places() const { return places_; }
    bool json() const { return args_.has("--json"); }
    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }

    // Prints "quorvel-cli NAME: message", the usage and a hint to --help on standard error;
    // returns kExitUsage.
    int usageError(std::string_view message);
    // Prints "quorvel-cli NAME: message" on standard error; returns kExitFailure.
    int failure(std::string_view message);
    // Prints every message of a failed operation (or a general one when it has none); returns
    // kExitFailure.
    int failure(const Outcome& outcome);
    // Prints a message of an operation that went on ("quorvel-cli NAME: message").
    void note(std::string_view message);
    // Prints the messages of an outcome as notes.
    void notes(const Outcome& outcome);

    // The exit code of the last failure printed by a step that returned false or nullptr.
    int exitCode() const { return exitCode_; }

    // Reads the next secret (see Prompter). nullptr-like nullopt after a printed failure.
    std::optional<store::SecretText> secret(std::string_view prompt);
    // Asks a yes/no question on the terminal; nullopt after a printed failure (no terminal).
    std::optional<bool> confirm(std::string_view question, std::string_view withoutTerminal);

    // Opens the installation of the data folder: the user list and the custom categories. The
    // folder must exist (with create, it and its missing parents are created 0700). Without
    // "._code" in it there are no users yet: unless create is set, that is a failure and no file
    // is written. nullptr after a printed failure.
    users::Session* openInstallation(bool create = false);

    // Opens the installation and signs in the user of -u with a password read by secret()
    // (one key derivation). With loadRecords the user's entries are loaded as at a sign-in of
    // the window. nullptr after a printed failure.
    users::Session* signIn(bool loadRecords = true);

    // For a change made of several steps (read, check, write): takes the data folder's lock and,
    // when signed in, reads the entries again if another front end changed them since. False
    // after a printed failure.
    bool beginChange(store::FolderLock& lock);

    // The session of openInstallation/signIn (nullptr before).
    users::Session* session() { return session_.get(); }

private:
    std::string name_;
    std::string usage_;
    std::ostream& out_;
    std::ostream& err_;
    Arguments args_;
    store::Places places_;
    std::unique_ptr<Prompter> prompter_;
    std::unique_ptr<users::Session> session_;
    int exitCode_ = kExitOk;
};

} // namespace quorvel::cli

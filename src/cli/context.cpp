/*
 * Gives every command its shared tools: option parsing into Arguments, the global option table,
 * the stored leading global options, JSON escaping and the filtering of control characters for
 * terminal output. A Context is created per command; parse must run first, since it merges the
 * leading and global options, checks the positional count, resolves the places and creates the
 * prompter. openInstallation and signIn then fill the session the command works on, and
 * beginChange takes the write lock. Each error helper prints its message and records the exit
 * code, so callers that get nullptr or nullopt can simply return exitCode().
 */
#include "cli/context.hpp"

#include "vault/change.hpp"

#include "records/record_book.hpp"
#include "store/files.hpp"
#include "users/installation.hpp"

#include <cstdio>
#include <system_error>

namespace quorvel::cli {

namespace {

std::vector<std::string>& leading() {
    static std::vector<std::string> args;
    return args;
}

// The first match wins. A command's own options come before the global ones in the list, so a
// command option with a global's name would shadow it.
const Option* findOption(const std::vector<Option>& options, std::string_view name) {
    for (const Option& o : options) {
        if (o.name == name || (!o.alias.empty() && o.alias == name)) {
            return &o;
        }
    }
    return nullptr;
}

} // namespace

// Returns the last value given. A flag stores an empty string, so value of a flag that is present
// gives "" rather than nullopt.
std::optional<std::string> Arguments::value(std::string_view name) const {
    auto it = values_.find(name);
    if (it == values_.end() || it->second.empty()) {
        return std::nullopt;
    }
    return it->second.back();
}

std::vector<std::string> Arguments::values(std::string_view name) const {
    auto it = values_.find(name);
    return it == values_.end() ? std::vector<std::string>{} : it->second;
}

// Anything shorter than two characters or not starting with '-' is positional, so "-" alone is
// one; after "--" every argument is positional.
std::optional<std::string> Arguments::parse(const std::vector<std::string>& args,
                                            const std::vector<Option>& options) {
    values_.clear();
    positionals_.clear();
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            positionals_.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view name = a;
        std::optional<std::string> inlineValue;
        // Only long options take an inline value: "--to=/x" splits at the '=', while "-u=bob" is
        // looked up whole and rejected as unknown.
        if (size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = std::string_view(a).substr(0, eq);
            inlineValue = a.substr(eq + 1);
        }
        const Option* o = findOption(options, name);
        if (o == nullptr) {
            return "unknown option \"" + std::string(name) + "\"";
        }
        // The slot is keyed by the option's canonical name, so "-u a --user b" counts as the same
        // option given twice.
        auto& slot = values_[std::string(o->name)];
        if (!slot.empty() && !o->repeatable) {
            // Global options may come both before the command name and after it; the later
            // one counts. A command's own option given twice is an error.
            bool global = findOption(globalOptions(), o->name) != nullptr;
            if (!global) {
                return "option " + std::string(o->name) + " given more than once";
            }
            // For a global option the earlier values are dropped: a leading "--user a" followed by
            // "--user b" after the command gives "b".
            slot.clear();
        }
        if (o->takesValue) {
            if (inlineValue) {
                slot.push_back(*inlineValue);
            } else if (i + 1 < args.size()) {
                slot.push_back(args[++i]);
            } else {
                return "option " + std::string(name) + " needs a value";
            }
        } else {
            if (inlineValue) {
                return "option " + std::string(name) + " takes no value";
            }
            // A flag records its presence as an empty string.
            slot.emplace_back();
        }
    }
    return std::nullopt;
}

const std::vector<Option>& globalOptions() {
    // "-u" is the short form of --user, which takes a value; --password-stdin and --json are plain
    // flags.
    static const std::vector<Option> options{
        {store::kCurrentOption.option, true},
        {store::kDataOption.option, true},
        {store::kDesktopOption.option, true},
        {store::kTrashOption.option, true},
        {store::kTempOption.option, true},
        {"--user", true, false, "-u"},
        {"--password-stdin"},
        {"--json"},
    };
    return options;
}

void setLeadingArguments(std::vector<std::string> args) {
    leading() = std::move(args);
}

const std::vector<std::string>& leadingArguments() {
    return leading();
}

std::string jsonString(std::string_view text) {
    std::string s = "\"";
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            s += "\\\"";
            break;
        case '\\':
            s += "\\\\";
            break;
        case '\n':
            s += "\\n";
            break;
        case '\r':
            s += "\\r";
            break;
        case '\t':
            s += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                s += buf;
            } else {
                s += ch;
            }
        }
    }
    s += '"';
    return s;
}

std::string printable(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' && keepLineBreaks) {
            out += '\n';
        } else if (c == '\r' && keepLineBreaks && i + 1 < text.size() && text[i + 1] == '\n') {
            // "\r\n" shows as one line break
        } else if (c < 0x20 || c == 0x7f) {
            out += '?';
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            out += '?'; // a C1 control character (U+0080 to U+009F)
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The observer lambda captures this and keeps its own flag, so each Context prints the waiting
// message at most once.
Context::Context(std::string_view name, std::string_view usage, std::ostream& out,
                 std::ostream& err)
    : name_(name), usage_(usage), out_(out), err_(err) {
    // Another program writing the data folder makes this one wait; say so once.
    store::setLockWaitObserver([this, told = false](const store::LockWait& wait) mutable {
        if (wait.kind == store::LockWait::Kind::Started && !told) {
            told = true;
            err_ << "waiting for another Quorvel program..." << std::endl;
        }
    });
}

// Removes the observer because it captures this and must not be called after the Context is gone.
Context::~Context() {
    store::setLockWaitObserver(nullptr);
}

bool Context::parse(const std::vector<std::string>& args, std::initializer_list<Option> options,
                    size_t minPositionals, size_t maxPositionals) {
    return parse(args, std::vector<Option>(options), minPositionals, maxPositionals);
}

bool Context::parse(const std::vector<std::string>& args, const std::vector<Option>& options,
                    size_t minPositionals, size_t maxPositionals) {
    // The command's options and the global ones are parsed together over the leading arguments
    // followed by the command's own.
    std::vector<Option> all(options);
    all.insert(all.end(), globalOptions().begin(), globalOptions().end());
    std::vector<std::string> full = leadingArguments();
    full.insert(full.end(), args.begin(), args.end());
    if (auto problem = args_.parse(full, all)) {
        usageError(*problem);
        return false;
    }
    size_t n = args_.positionals().size();
    if (n < minPositionals) {
        // The message is singular only for commands that take exactly one argument.
        usageError(minPositionals == 1 && maxPositionals == 1 ? "missing argument"
                                                              : "missing arguments");
        return false;
    }
    if (n > maxPositionals) {
        // Names the first surplus argument: with maxPositionals 1 and "ls a b", "b" is quoted.
        usageError("unexpected argument \"" + args_.positionals()[maxPositionals] + "\"");
        return false;
    }
    // The places read the options in the "--option DIR" form; the values parsed above are the
    // ones that count (the last given).
    std::vector<std::string> placeArgs;
    // Only the last value of each folder option is handed to resolvePlaces, together with the
    // process environment.
    for (const auto* opt : {&store::kCurrentOption, &store::kDataOption, &store::kDesktopOption,
                            &store::kTrashOption, &store::kTempOption}) {
        if (auto v = args_.value(opt->option)) {
            placeArgs.emplace_back(opt->option);
            placeArgs.push_back(*v);
        }
    }
    places_ = store::resolvePlaces(placeArgs, store::processEnvironment());
    // --password-stdin decides whether secrets come from standard input; secret and confirm build
    // a terminal-only prompter if parse never ran.
    prompter_ = std::make_unique<Prompter>(args_.has("--password-stdin"));
    return true;
}

int Context::usageError(std::string_view message) {
    err_ << "quorvel-cli " << name_ << ": " << message << "\n"
         << usage_ << (usage_.empty() || usage_.back() == '\n' ? "" : "\n") << "Run \"quorvel-cli "
         << name_ << " --help\" for more.\n";
    exitCode_ = kExitUsage;
    return kExitUsage;
}

int Context::failure(std::string_view message) {
    // Writes through note, so the message gets the same "quorvel-cli NAME: " prefix and
    // control-character filtering, and records exit code 1.
    note(message);
    exitCode_ = kExitFailure;
    return kExitFailure;
}

// An outcome without messages still prints a generic line, so a failure never goes unexplained.
int Context::failure(const Outcome& outcome) {
    if (outcome.messages.empty()) {
        return failure("the operation failed");
    }
    notes(outcome);
    exitCode_ = kExitFailure;
    return kExitFailure;
}

void Context::note(std::string_view message) {
    // Messages may quote titles and values of imported files: no control character passes.
    err_ << "quorvel-cli " << name_ << ": " << printable(message, true) << "\n";
}

void Context::notes(const Outcome& outcome) {
    for (const std::string& m : outcome.messages) {
        note(m);
    }
}

std::optional<store::SecretText> Context::secret(std::string_view prompt) {
    if (!prompter_) {
        prompter_ = std::make_unique<Prompter>(false);
    }
    auto s = prompter_->secret(prompt);
    if (!s) {
        // A missing terminal is a usage error (exit 2) with a hint to use --password-stdin; ended
        // input or an empty answer is a failure (exit 1).
        if (prompter_->error() == PromptError::NoTerminal) {
            usageError("no terminal to read the password from; give --password-stdin to read "
                       "it from standard input");
        } else {
            failure(args_.has("--password-stdin")
                        ? "standard input ended before the password was read"
                        : "no password was entered");
        }
    }
    return s;
}

std::optional<bool> Context::confirm(std::string_view question, std::string_view withoutTerminal) {
    if (!prompter_) {
        prompter_ = std::make_unique<Prompter>(false);
    }
    auto answer = prompter_->confirm(question);
    if (!answer) {
        if (prompter_->error() == PromptError::NoTerminal) {
            usageError(withoutTerminal);
        } else {
            failure("no answer was given");
        }
    }
    return answer;
}

// With create the folder is made first; without it the users' code file must already exist, so an
// empty folder gives a hint to create a user instead of an empty installation.
users::Session* Context::openInstallation(bool create) {
    const store::fs::path& folder = places_.current;
    std::error_code ec;
    if (create) {
        if (auto made = store::makeFolders(folder)) {
            failure("cannot create the data folder \"" + folder.string() + "\": " + made.message());
            return nullptr;
        }
    }
    if (!store::fs::is_directory(folder, ec)) {
        failure("the data folder \"" + folder.string() + "\" does not exist");
        return nullptr;
    }
    if (!create && !store::exists(folder / users::kCodeFile)) {
        failure("there are no users in the data folder \"" + folder.string() +
                "\" (create one with \"quorvel-cli create-user USER\")");
        return nullptr;
    }
    session_ = std::make_unique<users::Session>(store::Folder(folder));
    session_->installation().AddedCustomUpdate();
    Outcome loaded = session_->installation().LoadQuorvel();
    if (!loaded.ok) {
        failure(loaded);
        // On a failed load the session is dropped, so no half-loaded installation stays in the
        // Context.
        session_.reset();
        return nullptr;
    }
    // A list that loaded with lines it could not decipher still lists the users it could.
    notes(loaded);
    return session_.get();
}

// Checks the user name before opening the installation and the user's existence before prompting,
// so nobody is asked for a password that cannot succeed.
users::Session* Context::signIn(bool loadRecords) {
    auto name = args_.value("--user");
    if (!name || name->empty()) {
        usageError("-u USER is required");
        return nullptr;
    }
    users::Session* session = openInstallation();
    if (session == nullptr) {
        return nullptr;
    }
    if (!session->installation().find(*name)) {
        failure("there is no user \"" + *name + "\"");
        return nullptr;
    }
    auto password = secret("Password for " + *name + ": ");
    if (!password) {
        return nullptr;
    }
    if (!session->login(*name, password->view())) {
        failure("wrong password for user \"" + *name + "\"");
        return nullptr;
    }
    // The password is cleared as soon as login has used it.
    password->clear();
    if (loadRecords) {
        // Entries are indexed first, then loaded; either failure ends the sign-in with its
        // messages and exit code 1.
        Outcome indexed = session->records().IndexData(session->user());
        if (!indexed.ok) {
            failure(indexed);
            return nullptr;
        }
        // A one-time migration of older data asks the window to restart; this program starts
        // anew for every command, so it reads the moved entries at once.
        Outcome loaded = session->records().LoadPassword(session->user());
        if (!loaded.ok) {
            failure(loaded);
            return nullptr;
        }
        notes(loaded);
    }
    return session;
}

// On success the caller holds the write lock in lock. A signed-in session reloads its entries if
// they changed on disk, so the change is made on current data; a busy folder gives the kFolderBusy
// message.
bool Context::beginChange(store::FolderLock& lock) {
    std::error_code ec;
    lock = vault::lockForWriting(store::Folder(places_.current), ec);
    if (!lock.held()) {
        failure(ec == vault::Errc::Busy ? std::string(kFolderBusy)
                                        : "cannot lock the data folder: " + ec.message());
        return false;
    }
    if (session_ && session_->signedIn()) {
        Outcome reloaded = session_->records().reloadIfChanged(session_->user());
        if (!reloaded.ok) {
            failure(reloaded);
            return false;
        }
    }
    return true;
}

} // namespace quorvel::cli

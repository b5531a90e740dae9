/*
 * Reads secrets and yes/no answers from the controlling terminal, which is opened afresh for each
 * question. In --password-stdin mode, secrets come instead from file descriptor 0 or from a stream
 * set by tests. Both sources read one line at a time, byte by byte. Terminal::readLine publishes
 * the descriptor and the saved settings in file-scope state that restoreTerminalAndDie reads, so a
 * signal during hidden entry turns the echo back on before the program ends.
 */
#include "cli/prompt.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace quorvel::cli {

namespace {

// When set, readInputLine reads from this stream with std::getline instead of file descriptor 0;
// setInputForTests sets or clears it.
std::istream* testInput = nullptr;

// The terminal settings to put back when a signal ends the program while the echo is off.
std::atomic<int> echoOffFd{-1};
termios savedTermios{};

// Handler for SIGINT, SIGTERM and SIGHUP while the echo is off. When a descriptor is published, it
// puts the saved settings back and writes a line end. It then restores the default action and
// raises the signal again, so the program ends as that signal alone would end it.
extern "C" void restoreTerminalAndDie(int sig) {
    int fd = echoOffFd.load();
    if (fd >= 0) {
        ::tcsetattr(fd, TCSAFLUSH, &savedTermios);
        ::write(fd, "\n", 1);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Reads one line from a file descriptor byte by byte, so that nothing after the line is taken
// from the input (later prompts read the following lines) and no library buffer holds a copy.
// False at the end of the input before any byte.
bool readLine(int fd, std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        char c;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        any = true;
        if (c == '\n') {
            break;
        }
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // A lone line end gives true and an empty line. "abc" at the end of the input with no line end
    // gives true and abc.
    return any;
}

bool readInputLine(std::string& line) {
    if (testInput != nullptr) {
        if (!std::getline(*testInput, line)) {
            return false;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return true;
    }
    return readLine(STDIN_FILENO, line);
}

class Terminal {
public:
    // Opens the controlling terminal directly, so prompts and answers bypass redirected standard
    // streams; fd_ is -1 when there is none.
    Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~Terminal() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool open() const { return fd_ >= 0; }
    void write(std::string_view text) {
        while (!text.empty()) {
            ssize_t n = ::write(fd_, text.data(), text.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;
            }
            text.remove_prefix(static_cast<size_t>(n));
        }
    }
    bool readLine(std::string& line, bool echo) {
        termios old{};
        bool changed = false;
        using Handler = void (*)(int);
        Handler oldInt = SIG_DFL, oldTerm = SIG_DFL, oldHup = SIG_DFL;
        // The settings are saved and the handlers installed before the echo goes off. This way a
        // signal arriving at any point after the change finds what to restore.
        if (!echo && ::tcgetattr(fd_, &old) == 0) {
            termios quiet = old;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
            // ECHONL keeps the line end echoed, so Enter still moves to the next line while the
            // typed characters stay hidden.
            quiet.c_lflag |= ECHONL;
            savedTermios = old;
            echoOffFd.store(fd_);
            oldInt = std::signal(SIGINT, restoreTerminalAndDie);
            oldTerm = std::signal(SIGTERM, restoreTerminalAndDie);
            oldHup = std::signal(SIGHUP, restoreTerminalAndDie);
            changed = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
        }
        bool got = cli::readLine(fd_, line);
        if (changed || !echo) {
            if (changed) {
                ::tcsetattr(fd_, TCSAFLUSH, &old);
            }
            echoOffFd.store(-1);
            std::signal(SIGINT, oldInt);
            std::signal(SIGTERM, oldTerm);
            std::signal(SIGHUP, oldHup);
        }
        return got;
    }

private:
    int fd_;
};

} // namespace

void setInputForTests(std::istream* in) {
    testInput = in;
}

std::optional<store::SecretText> Prompter::secret(std::string_view prompt) {
    std::string line;
    bool got = false;
    if (fromStdin_) {
        got = readInputLine(line);
    } else {
        Terminal tty;
        if (!tty.open()) {
            error_ = PromptError::NoTerminal;
            return std::nullopt;
        }
        tty.write(prompt);
        got = tty.readLine(line, false);
    }
    if (!got) {
        store::wipe(line);
        error_ = PromptError::EndOfInput;
        return std::nullopt;
    }
    // The plain copy in line is wiped once SecretText holds the value.
    store::SecretText secret(line);
    store::wipe(line);
    error_ = PromptError::None;
    return secret;
}

std::optional<bool> Prompter::confirm(std::string_view question) {
    // Confirmation always uses the terminal, also in standard-input mode, so piped secret lines
    // are never taken as answers.
    Terminal tty;
    if (!tty.open()) {
        error_ = PromptError::NoTerminal;
        return std::nullopt;
    }
    tty.write(question);
    tty.write(" [y/N] ");
    std::string line;
    if (!tty.readLine(line, true)) {
        error_ = PromptError::EndOfInput;
        return std::nullopt;
    }
    error_ = PromptError::None;
    // Only ASCII letters are lowered and nothing is trimmed. So "YES" is yes, but " y" and an
    // empty line (the N default) are no.
    for (char& c : line) {
        c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    }
    return line == "y" || line == "yes";
}

} // namespace quorvel::cli

#pragma once
// Runs the built quorvel-cli as a user runs it: a child process in its own session (so it has no
// terminal: secrets come from standard input with --password-stdin), with fresh temporary
// folders for every place it uses, HOME pointing into them, and the given standard input.
// Gives the exit code and everything written on standard output and standard error.
//
// The tool run is quorvel-cli-test, the tests' build of it, told to derive keys with the cheap
// limits of the tests (support/key_limits.hpp), so that users made by the test program and by
// the tool sign in on either side. Test programs that use it get QUORVEL_CLI_PATH and
// QUORVEL_PRODUCTION_CLI_PATH (the installed build) from tests/CMakeLists.txt.

#include "support/key_limits.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <poll.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quorvel::test {

struct CliResult {
    int code = -1; // exit code; 128 + signal number when a signal ended the program
    std::string out;
    std::string err;
};

inline std::ostream& operator<<(std::ostream& os, const CliResult& r) {
    return os << "exit " << r.code << "\n--- stdout ---\n" << r.out << "--- stderr ---\n" << r.err;
}

class CliRunner {
public:
    // Creates data/, prefs/, desktop/, trash/, temp/ and home/ below a fresh temporary folder.
    CliRunner() {
        for (const char* name : {"data", "prefs", "desktop", "trash", "temp", "home"}) {
            std::filesystem::create_directories(root_ / name);
        }
    }

    const std::filesystem::path& root() const { return root_.path(); }
    std::filesystem::path dataDir() const { return root_ / "data"; }
    std::filesystem::path prefsDir() const { return root_ / "prefs"; }
    std::filesystem::path desktopDir() const { return root_ / "desktop"; }
    std::filesystem::path trashDir() const { return root_ / "trash"; }
    std::filesystem::path tempDir() const { return root_ / "temp"; }
    std::filesystem::path operator/(std::string_view name) const { return root_ / name; }

    // Sets (or, with an empty value, unsets) an environment variable of the child besides the
    // QUORVEL_*_DIR variables, which point at the folders above unless overridden here.
    void setEnv(std::string name, std::string value) {
        env_.emplace_back(std::move(name), std::move(value));
    }

    // Runs the installed build of quorvel-cli from now on, which has no test switches.
    void runProductionBuild() { program_ = QUORVEL_PRODUCTION_CLI_PATH; }

    // Runs quorvel-cli with args; input is written to its standard input, which is then
    // closed.
    CliResult run(const std::vector<std::string>& args, std::string_view input = {}) const {
        CliResult result;
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
            ::pipe2(err, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return result;
        }
        std::vector<std::string> argStrings{program_};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argStrings) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<std::pair<std::string, std::string>> env{
            {"QUORVEL_DATA_DIR", dataDir()},
            {"QUORVEL_PREFS_DIR", prefsDir()},
            {"QUORVEL_DESKTOP_DIR", desktopDir()},
            {"QUORVEL_TRASH_DIR", trashDir()},
            {"QUORVEL_TEMP_DIR", tempDir()},
            {"HOME", root_ / "home"},
            {"XDG_DATA_HOME", root_ / "home"},
            {"XDG_CONFIG_HOME", root_ / "home"},
            {"LC_ALL", "C.UTF-8"},
            {kCheapKeyDerivationVariable, "1"},
        };
        env.insert(env.end(), env_.begin(), env_.end());
        // The child's environment is made here: after fork() a threaded test program may only
        // call async-signal-safe functions.
        std::vector<std::string> envStrings;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            const std::string_view name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const auto& [n, v] : env) {
                replaced = replaced || n == name;
            }
            if (!replaced) {
                envStrings.emplace_back(entry);
            }
        }
        // The last setting of a name counts (setEnv overrides the folders above).
        for (size_t i = 0; i < env.size(); ++i) {
            bool overridden = false;
            for (size_t j = i + 1; j < env.size(); ++j) {
                overridden = overridden || env[j].first == env[i].first;
            }
            if (!overridden && !env[i].second.empty()) {
                envStrings.push_back(env[i].first + "=" + env[i].second);
            }
        }
        std::vector<char*> envp;
        for (auto& e : envStrings) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);

        pid_t pid = ::fork();
        if (pid < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
            return result;
        }
        if (pid == 0) {
            // Child: no controlling terminal, the pipes as its standard streams.
            ::setsid();
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        ::signal(SIGPIPE, SIG_IGN);

        size_t written = 0;
        int inFd = in[1];
        if (input.empty()) {
            ::close(inFd);
            inFd = -1;
        }
        int outFd = out[0], errFd = err[0];
        while (outFd >= 0 || errFd >= 0) {
            pollfd fds[3];
            nfds_t n = 0;
            if (inFd >= 0) {
                fds[n++] = {inFd, POLLOUT, 0};
            }
            if (outFd >= 0) {
                fds[n++] = {outFd, POLLIN, 0};
            }
            if (errFd >= 0) {
                fds[n++] = {errFd, POLLIN, 0};
            }
            if (::poll(fds, n, 60000) <= 0) {
                ADD_FAILURE() << "quorvel-cli did not finish";
                ::kill(pid, SIGKILL);
                break;
            }
            for (nfds_t i = 0; i < n; ++i) {
                if (fds[i].revents == 0) {
                    continue;
                }
                if (fds[i].fd == inFd) {
                    ssize_t w = ::write(inFd, input.data() + written, input.size() - written);
                    if (w > 0) {
                        written += static_cast<size_t>(w);
                    }
                    if (w < 0 || written == input.size()) {
                        ::close(inFd);
                        inFd = -1;
                    }
                    continue;
                }
                char buf[4096];
                ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
                std::string& sink = fds[i].fd == outFd ? result.out : result.err;
                if (r > 0) {
                    sink.append(buf, static_cast<size_t>(r));
                } else {
                    ::close(fds[i].fd);
                    (fds[i].fd == outFd ? outFd : errFd) = -1;
                }
            }
        }
        if (inFd >= 0) {
            ::close(inFd);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
    }

    // Creates a user through the tool (password and confirmation on standard input).
    void createUser(const std::string& name, const std::string& password) const {
        CliResult r =
            run({"create-user", name, "--password-stdin"}, password + "\n" + password + "\n");
        ASSERT_EQ(r.code, 0) << r;
    }

    // Runs a command signed in as user with password (the password is the first line of
    // standard input, before more).
    CliResult as(const std::string& user, const std::string& password,
                 std::vector<std::string> args, std::string_view more = {}) const {
        args.insert(args.end(), {"-u", user, "--password-stdin"});
        return run(args, password + "\n" + std::string(more));
    }

private:
    TempDir root_;
    std::string program_ = QUORVEL_CLI_PATH;
    std::vector<std::pair<std::string, std::string>> env_;
};

} // namespace quorvel::test

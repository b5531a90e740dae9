#pragma once
// Kills a worker (kill_worker.cpp) at random moments and checks, after each kill, that the
// folder holds exactly what was committed: every committed entry with its exact values and its
// own labels, nothing garbled, duplicated or mislabelled, 7 record lines and 4 index rows per
// entry, every user able to sign in, no temporary file left once the folder is loaded. The
// operation under way at the kill may have landed or not, but wholly.

#include "records/record_book.hpp"
#include "store/cipher.hpp"
#include "store/files.hpp"
#include "text/text.hpp"
#include "users/session.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::test::kill {

struct Figures {
    size_t kills = 0;
    size_t committed = 0;      // operations the worker reported done
    size_t landedInFlight = 0; // operations under way at a kill that were found done
    size_t entriesChecked = 0;
    size_t usersChecked = 0;
    size_t lost = 0; // committed entries missing or changed (must stay 0)
    double seconds = 0;
};

struct Expected {
    std::string category;
    std::array<std::string, 4> values;
    records::Labels labels;
    bool operator==(const Expected&) const = default;
};
using State = std::map<std::string, Expected>;

struct Replay {
    State entries;
    std::map<std::string, std::string> users;
    std::optional<std::vector<std::string>> pending;
    size_t committed = 0;
    // The labels of an add that a kill cut short after its index rows: a load ignores such rows
    // beyond the last entry until the next write of the index cuts them away.
    std::optional<std::vector<std::string>> strayRows;
};

inline std::string unhex(std::string_view h) {
    if (h == "-") {
        return {};
    }
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) {
        out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    }
    return out;
}

inline std::string hexOf(std::string_view s) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out.empty() ? "-" : out;
}

inline std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= line.size()) {
        const size_t end = std::min(line.find(' ', start), line.size());
        out.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

inline void apply(Replay& r, const std::vector<std::string>& f, State& entries) {
    if (f[1] == "A") {
        Expected e{unhex(f[3]),
                   {unhex(f[4]), unhex(f[5]), unhex(f[6]), unhex(f[7])},
                   {unhex(f[8]), unhex(f[9]), unhex(f[10]), unhex(f[11])}};
        entries[unhex(f[2])] = e;
    } else if (f[1] == "E") {
        auto it = entries.find(unhex(f[2]));
        Expected e = it->second;
        entries.erase(it);
        e.values = {unhex(f[4]), unhex(f[5]), unhex(f[6]), unhex(f[7])};
        entries[unhex(f[3])] = e;
    } else if (f[1] == "R") {
        entries.erase(unhex(f[2]));
    } else if (f[1] == "U") {
        r.users[unhex(f[2])] = unhex(f[3]);
    }
}

inline Replay replay(const std::filesystem::path& side) {
    Replay r;
    const auto content = store::readFile(side).value_or("");
    for (const std::string& line : text::splitLines(content, true)) {
        if (line == "C") {
            apply(r, *r.pending, r.entries);
            if ((*r.pending)[1] != "U") {
                r.strayRows.reset();
            }
            r.pending.reset();
            ++r.committed;
        } else if (line.rfind("X", 0) == 0) {
            // Settled by the checker: it did not land; the index rows it found beyond the last
            // entry follow.
            const auto f = fieldsOf(line);
            if (f.size() == 5) {
                r.strayRows =
                    std::vector<std::string>{unhex(f[1]), unhex(f[2]), unhex(f[3]), unhex(f[4])};
            }
            r.pending.reset();
        } else if (line.rfind("I ", 0) == 0) {
            r.pending = fieldsOf(line);
        }
    }
    return r;
}

// Checks the folder against what was committed; "" when it holds, else what is wrong.
// *landed tells whether the operation under way at the kill was found done.
inline std::string check(const std::filesystem::path& folder, const Replay& r, Figures& fig,
                         bool* landedOut, std::string* strayOut) {
    *landedOut = false;
    strayOut->clear();
    users::Session session{store::Folder(folder)};
    if (!session.installation().LoadQuorvel().ok) {
        return "the user list does not load";
    }
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(store::kTempPrefix, 0) == 0 &&
            name.rfind(std::string(store::kTempPrefix) + "pair-", 0) != 0) {
            return "a temporary file survived the load: " + name;
        }
    }
    std::map<std::string, std::string> users = r.users;
    if (r.pending && (*r.pending)[1] == "U") {
        const std::string name = unhex((*r.pending)[2]);
        if (session.installation().find(name)) {
            users[name] = unhex((*r.pending)[3]);
            *landedOut = true;
        }
    }
    if (session.installation().users().size() != users.size()) {
        return "the list holds " + std::to_string(session.installation().users().size()) +
               " users, expected " + std::to_string(users.size());
    }
    for (const auto& [name, password] : users) {
        if (!session.login(name, password)) {
            return "user " + name + " cannot sign in";
        }
        ++fig.usersChecked;
    }
    if (!users.count("Keeper")) {
        return {};
    }
    session.login("Keeper", users["Keeper"]);
    auto& book = session.records();
    if (!book.LoadPassword(session.user()).ok) {
        return "the records do not load";
    }
    State actual;
    for (const auto& e : book.entries()) {
        if (e.damaged) {
            return "a damaged entry: " + e.title;
        }
        if (!actual.emplace(e.title, Expected{e.category, e.values, e.labels}).second) {
            return "a duplicated entry: " + e.title;
        }
    }
    bool landed = false;
    if (actual != r.entries) {
        State after = r.entries;
        Replay scratch;
        if (r.pending) {
            apply(scratch, *r.pending, after);
        }
        if (!r.pending || actual != after) {
            for (const auto& [title, e] : r.entries) {
                const auto it = actual.find(title);
                fig.lost += it == actual.end() || !(it->second == e) ? 1 : 0;
            }
            std::string detail;
            for (const auto& [title, e] : r.entries) {
                const auto it = actual.find(title);
                if (it == actual.end()) {
                    detail += " missing " + title + ";";
                } else if (!(it->second == e)) {
                    detail += " changed " + title + " (category " + it->second.category +
                              " expected " + e.category + ", label 1 " + it->second.labels[0] +
                              " expected " + e.labels[0] + ");";
                }
            }
            for (const auto& [title, e] : actual) {
                if (!r.entries.count(title)) {
                    detail += " extra " + title + ";";
                }
            }
            return "the entries differ from what was committed:" + detail +
                   (r.pending ? " (in flight: " + (*r.pending)[1] + ")" : "");
        }
        landed = true;
        *landedOut = true;
    }
    fig.entriesChecked += actual.size();
    const size_t n = actual.size();
    const auto record = store::readFile(folder / "._pass.accKeeper").value_or("");
    const auto index = store::readFile(folder / "._catIndexKeeper").value_or("");
    if (text::splitLines(record, true).size() != 7 * n) {
        return "the record file does not hold 7 lines per entry";
    }
    const auto rows = text::splitLines(index, true);
    // Rows beyond the last entry may be those of an add cut short earlier, or of the add under
    // way (killed between its two writes).
    std::vector<std::vector<std::string>> strays;
    if (r.strayRows && !(landed && (*r.pending)[1] != "U")) {
        strays.push_back(*r.strayRows);
    }
    if (r.pending && (*r.pending)[1] == "A" && !landed) {
        const auto& f = *r.pending;
        strays.push_back({unhex(f[8]), unhex(f[9]), unhex(f[10]), unhex(f[11])});
    }
    const bool strayTail =
        rows.size() == 4 * n + 4 && std::any_of(strays.begin(), strays.end(), [&](const auto& s) {
            return std::equal(s.begin(), s.end(), rows.end() - 4);
        });
    if (strayTail) {
        for (size_t i = rows.size() - 4; i < rows.size(); ++i) {
            *strayOut += " " + hexOf(rows[i]);
        }
    }
    if (rows.size() != 4 * n && !strayTail) {
        std::string last;
        for (size_t i = rows.size() >= 8 ? rows.size() - 8 : 0; i < rows.size(); ++i) {
            last += rows[i] + "|";
        }
        std::string expected;
        for (const auto& s : strays) {
            for (const auto& x : s) {
                expected += x + "|";
            }
        }
        return "the index holds " + std::to_string(rows.size()) + " rows for " + std::to_string(n) +
               " entries (in flight: " + (r.pending ? (*r.pending)[1] : std::string("none")) +
               (landed ? ", landed" : "") + "; last rows " + last + " stray expected " + expected +
               ")";
    }
    return {};
}

// Runs kills rounds: start the worker, let it work for a random while, kill it, check.
inline std::string run(const std::filesystem::path& worker, const std::filesystem::path& folder,
                       size_t kills, std::uint64_t seed, Figures& fig) {
    const auto start = std::chrono::steady_clock::now();
    const std::filesystem::path side =
        folder.parent_path() / (folder.filename().string() + ".side");
    std::filesystem::create_directories(folder);
    std::mt19937_64 rng(seed);
    for (size_t k = 0; k < kills; ++k) {
        const std::string workerSeed = std::to_string(seed * 100000 + k);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(worker.c_str(), worker.c_str(), folder.c_str(), side.c_str(),
                    workerSeed.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(5000 + rng() % 145000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFSIGNALED(status)) {
            return "the worker ended by itself with status " + std::to_string(WEXITSTATUS(status));
        }
        ++fig.kills;
        const Replay r = replay(side);
        fig.committed = r.committed;
        bool landed = false;
        std::string stray;
        if (std::string failure = check(folder, r, fig, &landed, &stray); !failure.empty()) {
            return "after kill " + std::to_string(k) + ": " + failure;
        }
        if (r.pending) {
            // Settle the operation under way, so that the next worker's lines follow it.
            fig.landedInFlight += landed ? 1 : 0;
            const std::string mark = landed ? "C\n" : "X" + stray + "\n";
            if (store::appendDurable(side, mark)) {
                return "the side file cannot be written";
            }
        }
    }
    fig.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {};
}

} // namespace quorvel::test::kill

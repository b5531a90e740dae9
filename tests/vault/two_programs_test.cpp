// Two programs on one data folder at once, as the window and quorvel-cli are: a writer runs one
// kind of operation while another program runs another, both on user ann. Every operation
// reported as done must be on disk with its exact values, no entry may be duplicated, and every
// refused one must say why. The writers pause at every step of a commit, so that the other
// program meets each step.

#include "backup/backup.hpp"
#include "records/record_book.hpp"
#include "store/cipher.hpp"
#include "support/temp_dir.hpp"
#include "users/session.hpp"
#include "vault/change.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace quorvel;
namespace fs = std::filesystem;
using records::Entry;

// Ann's two possible names and passwords; rename and passwd switch between them, so sign-in tries
// all four pairs.
constexpr const char* kNames[] = {"ann", "anna"};
constexpr const char* kPasswords[] = {"a1", "a2"};
// Labels of the four values; values[1] is the one the log records and the final check compares.
const records::Labels kLabels{"Username:", "Password:", "Website Address:", "Notes:"};

// Both forked programs read the same monotonic clock, so start and end times from the two logs can
// be ordered against each other.
std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Only the title and the second value vary; the other values are fixed.
Entry entry(const std::string& title, const std::string& value) {
    return Entry{title, "WebSites", {"user", value, "www.example.org", "note"}, kLabels};
}

// One line per operation: "ok|refused KIND TITLE VALUE START END [reason]".
struct Log {
    std::ofstream out;
    void write(bool ok, const std::string& kind, const std::string& title, const std::string& value,
               std::int64_t start, const Outcome& outcome) {
        // An empty value is written as "-" so the whitespace-separated fields keep their places
        // when readLog parses them.
        out << (ok ? "ok" : "refused") << ' ' << kind << ' ' << title << ' '
            << (value.empty() ? "-" : value) << ' ' << start << ' ' << now() << ' '
            << (outcome.messages.empty() ? std::string("-") : outcome.messages.front()) << '\n';
        // Each line reaches the file at once, because the child ends with _exit, which runs no
        // ofstream destructor.
        out.flush();
    }
};

// One parsed log line.
struct Done {
    bool ok;
    std::string kind, title, value;
    std::int64_t start, end;
    std::string reason;
};

std::vector<Done> readLog(const fs::path& path) {
    std::vector<Done> done;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Done d;
        std::string status;
        s >> status >> d.kind >> d.title >> d.value >> d.start >> d.end;
        // The reason is the rest of the line, including its leading space, so an absent reason
        // reads " -".
        std::getline(s, d.reason);
        d.ok = status == "ok";
        done.push_back(std::move(d));
    }
    return done;
}

// A program of the pair: signs in as ann (whatever she is called now) and runs its operation.
class Program {
public:
    // location_ is the data folder's parent, passed to restoreArchive; the seed drives the pauses
    // between reloads.
    Program(const fs::path& data, const fs::path& log, const fs::path& archive, unsigned seed)
        : session_(store::Folder(data)), archive_(archive), location_(data.parent_path()),
          random_(seed) {
        log_.out.open(log);
    }

    // Runs count operations of kind; returns the exit status for the parent.
    int run(const std::string& kind, int count) {
        // Operations such as rename sign out, so every iteration signs in again first; once ann
        // cannot sign in, a program that does not restore stops, still reporting success.
        for (int i = 0; i < count; ++i) {
            if (!signIn() && kind != "restore") {
                return 0; // ann is gone (removed by the writer): nothing left to do
            }
            step(kind, i);
        }
        return 0;
    }

private:
    // The user list is reloaded first, so a name or password another program changed is picked up;
    // a pair is tried only when find locates a user whose stored name equals the name exactly.
    // Reload and record load results are ignored.
    bool signIn() {
        if (session_.signedIn()) {
            return true;
        }
        (void)session_.installation().LoadQuorvel();
        for (const char* name : kNames) {
            for (const char* pw : kPasswords) {
                if (session_.installation().find(name) &&
                    session_.installation().users()[*session_.installation().find(name)].name ==
                        name &&
                    session_.login(name, pw)) {
                    password_ = pw;
                    (void)session_.records().LoadPassword(session_.user());
                    return true;
                }
            }
        }
        return false;
    }

    // Process id plus index keeps titles and values unique across both programs: pid 4321 and i 7
    // give "4321-7", so an add is titled "A4321-7".
    std::string tag(int i) const { return std::to_string(::getpid()) + "-" + std::to_string(i); }

    // When an outcome asks for sign-out, the next run iteration signs in again from scratch.
    void after(const Outcome& out) {
        if (out.signOutRequested) {
            session_.signOut();
        }
    }

    void step(const std::string& kind, int i) {
        auto& book = session_.records();
        const auto* user = session_.user();
        const std::int64_t start = now();
        if (kind == "reload") {
            // As the window's filter change and "Done" do.
            const Outcome out = book.reloadIfChanged(user);
            (void)book.filter("All");
            log_.write(out.ok, kind, "-", "", start, out);
            std::this_thread::sleep_for(std::chrono::milliseconds(random_() % 5));
        } else if (kind == "add") {
            const std::string title = "A" + tag(i);
            const Outcome out = book.SavePassword(user, entry(title, "v" + tag(i)));
            log_.write(out.ok, kind, title, "v" + tag(i), start, out);
            after(out);
        } else if (kind == "import") {
            std::vector<Entry> batch;
            for (int k = 0; k < 4; ++k) {
                batch.push_back(entry("I" + tag(i) + "-" + std::to_string(k), "i" + tag(i)));
            }
            const Outcome out = book.SavePasswords(user, batch);
            for (const Entry& e : batch) {
                log_.write(out.ok, "add", e.title, e.values[1], start, out);
            }
            after(out);
        } else if (kind == "edit") {
            // E0 to E2 exist from SetUp; i % 3 cycles through them, so each title is edited
            // several times by this program.
            const std::string title = "E" + std::to_string(i % 3);
            const std::string value = "e" + tag(i);
            const Outcome out = book.EditPass(user, title, std::nullopt,
                                              {title, {"user", value, "www.example.org", "note"}});
            log_.write(out.ok, kind, title, value, start, out);
            after(out);
        } else if (kind == "remove") {
            // R0 to R11 exist from SetUp, and a program makes at most 12 removes, so each remove
            // names a different entry.
            const std::string title = "R" + std::to_string(i);
            const Outcome out = book.RemovePassword(user, title);
            log_.write(out.ok, kind, title, "", start, out);
            after(out);
        } else if (kind == "passwd") {
            // Switches between a1 and a2; password_ changes only on success, because a later
            // rename must give the password that is actually in force.
            const std::string next = password_ == kPasswords[0] ? kPasswords[1] : kPasswords[0];
            const auto out = session_.NewPass(next);
            if (out.ok) {
                password_ = next;
            }
            log_.write(out.ok, kind, "-", "", start, out);
            after(out);
        } else if (kind == "rename") {
            const std::string name = user->name();
            const std::string next = name == kNames[0] ? kNames[1] : kNames[0];
            const auto out = session_.renameUser(name, password_, next);
            log_.write(out.ok, kind, "-", "", start, out);
            session_.signOut(); // the window signs out after a renaming
        } else if (kind == "removeuser") {
            const auto out = session_.RemoveUser(user->name(), password_);
            log_.write(out.ok, kind, "-", "", start, out);
            session_.signOut();
        } else if (kind == "restore") {
            // Signs out before replacing the folder with the archive made in SetUp; run lets
            // restore proceed even when ann cannot sign in.
            session_.signOut();
            const auto out =
                backup::restoreArchive(session_.installation().folder(), archive_, location_);
            log_.write(out.ok, kind, "-", "", start, out);
        }
    }

    users::Session session_;
    fs::path archive_;
    fs::path location_;
    std::mt19937 random_;
    Log log_;
    // The password last used to sign in or last set by passwd.
    std::string password_;
};

struct Pairing {
    const char* writer;
    const char* other;
};

class TwoPrograms : public ::testing::TestWithParam<Pairing> {
protected:
    // Creates ann and bob, gives ann E0 to E2 and R0 to R11 with value "initial", then backs up
    // the folder; archive_ is set before any fork, so both children inherit it.
    void SetUp() override {
        fs::create_directories(data());
        users::Session setup{store::Folder(data())};
        ASSERT_TRUE(setup.installation().LoadQuorvel().ok);
        ASSERT_EQ(setup.installation().createAccount("ann", "a1", "a1").status,
                  users::CreateStatus::Created);
        ASSERT_EQ(setup.installation().createAccount("bob", "b1", "b1").status,
                  users::CreateStatus::Created);
        ASSERT_TRUE(setup.login("ann", "a1"));
        std::vector<Entry> initial;
        for (int i = 0; i < 3; ++i) {
            initial.push_back(entry("E" + std::to_string(i), "initial"));
        }
        for (int i = 0; i < 12; ++i) {
            initial.push_back(entry("R" + std::to_string(i), "initial"));
        }
        ASSERT_TRUE(setup.records().SavePasswords(setup.user(), initial).ok);
        setup.signOut();
        const auto made = backup::makeBackup(store::Folder(data()), dir.path());
        ASSERT_TRUE(made.ok);
        archive_ = made.archive;
    }

    fs::path data() const { return dir / "data"; }

    // The child pauses 0 to 2999 microseconds at every commit step and leaves through _exit with
    // run's result; the parent gets the pid to wait on.
    pid_t start(const std::string& kind, int count, const std::string& log, unsigned seed) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Each step of a commit waits a little, so that the other program runs in between.
            std::mt19937 random(seed);
            vault::setStepHook([&random](std::string_view) {
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            });
            Program program(data(), dir / log, archive_, seed);
            ::_exit(program.run(kind, count));
        }
        return pid;
    }

    test::TempDir dir;
    fs::path archive_;
};

TEST_P(TwoPrograms, NothingReportedDoneIsLost) {
    const Pairing p = GetParam();
    const std::string writer = p.writer;
    // One removeuser ends ann, three restores give each other operation several windows to fall
    // in, and other kinds make twelve writes.
    const int writes = writer == "removeuser" ? 1 : writer == "restore" ? 3 : 12;
    const pid_t w = start(writer, writes, "writer.log", 1);
    // Reloads are quick, so that program makes 60 of them to keep meeting the writer's steps.
    const pid_t o = start(p.other, std::string(p.other) == "reload" ? 60 : 10, "other.log", 2);
    for (pid_t pid : {w, o}) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<Done> log = readLog(dir / "writer.log");
    const auto other = readLog(dir / "other.log");
    log.insert(log.end(), other.begin(), other.end());
    ASSERT_FALSE(log.empty());

    // Every refusal says why; nothing is left of a change in progress.
    for (const Done& d : log) {
        if (!d.ok) {
            // " -" is an empty reason as readLog keeps it, leading space included.
            EXPECT_NE(d.reason, " -") << d.kind << " " << d.title;
        }
    }
    // No journal may be left by either program once both have exited.
    EXPECT_FALSE(vault::needsRecovery(store::Folder(data())));

    // What ann's entries are now, under whatever name and password she has.
    users::Session check{store::Folder(data())};
    ASSERT_TRUE(check.installation().LoadQuorvel().ok);
    bool signedIn = false;
    for (const char* name : kNames) {
        for (const char* pw : kPasswords) {
            const auto found = check.installation().find(name);
            if (!signedIn && found && check.installation().users()[*found].name == name &&
                check.login(name, pw)) {
                signedIn = true;
            }
        }
    }
    // After a successful removeuser, ann must not sign in under any name, and no record file for
    // either of her names may remain.
    const bool removed = std::any_of(log.begin(), log.end(),
                                     [](const Done& d) { return d.ok && d.kind == "removeuser"; });
    if (removed) {
        EXPECT_FALSE(signedIn);
        // No file of ann's is left behind under any of her names.
        for (const auto& item : fs::directory_iterator(data())) {
            const std::string name = item.path().filename().string();
            for (const char* n : kNames) {
                EXPECT_NE(name, "._pass.acc" + std::string(n));
            }
        }
        return;
    }
    ASSERT_TRUE(signedIn);
    ASSERT_TRUE(check.records().LoadPassword(check.user()).ok);
    std::map<std::string, std::string> onDisk;
    for (const Entry& e : check.records().entries()) {
        EXPECT_FALSE(e.damaged) << e.title;
        // emplace fails on a title already seen, which marks a duplicated entry.
        EXPECT_TRUE(onDisk.emplace(e.title, e.values[1]).second) << "duplicated: " << e.title;
    }

    // A restore puts the archive's entries back: what was done before it began is gone, what
    // began after it ended must be there; what overlapped it may be either.
    std::vector<std::pair<std::int64_t, std::int64_t>> restores;
    for (const Done& d : log) {
        if (d.ok && d.kind == "restore") {
            restores.emplace_back(d.start, d.end);
        }
    }
    // Decides only operations that started after every successful restore ended. With a restore
    // over [100,200]: [150,250] overlapped, [50,90] was undone, [210,260] is decided. With no
    // restore, everything is decided.
    const auto decided = [&](const Done& d) {
        for (const auto& [start, end] : restores) {
            if (d.end >= start) {
                if (d.start <= end) {
                    return false; // overlapped a restore
                }
            } else {
                return false; // a restore came after it
            }
        }
        return true;
    };
    // Keeps, for each title, the successful decided edit that ended last.
    std::map<std::string, const Done*> lastEdit;
    for (const Done& d : log) {
        if (!d.ok || !decided(d)) {
            continue;
        }
        if (d.kind == "add") {
            ASSERT_TRUE(onDisk.count(d.title)) << "lost: " << d.title;
            EXPECT_EQ(onDisk[d.title], d.value) << d.title;
        } else if (d.kind == "remove") {
            EXPECT_FALSE(onDisk.count(d.title)) << "came back: " << d.title;
        } else if (d.kind == "edit") {
            if (!lastEdit.count(d.title) || lastEdit[d.title]->end < d.end) {
                lastEdit[d.title] = &d;
            }
        }
    }
    // Edits of one title come from one program, in order: the last one stands.
    for (const auto& [title, d] : lastEdit) {
        ASSERT_TRUE(onDisk.count(title)) << "lost: " << title;
        EXPECT_EQ(onDisk[title], d->value) << title;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, TwoPrograms,
    ::testing::Values(
        Pairing{"add", "reload"}, Pairing{"add", "add"}, Pairing{"add", "passwd"},
        Pairing{"add", "rename"}, Pairing{"add", "restore"}, Pairing{"edit", "reload"},
        Pairing{"edit", "add"}, Pairing{"edit", "passwd"}, Pairing{"edit", "rename"},
        Pairing{"remove", "reload"}, Pairing{"remove", "add"}, Pairing{"remove", "passwd"},
        Pairing{"import", "reload"}, Pairing{"import", "add"}, Pairing{"import", "rename"},
        Pairing{"import", "restore"}, Pairing{"passwd", "reload"}, Pairing{"passwd", "add"},
        Pairing{"passwd", "rename"}, Pairing{"rename", "reload"}, Pairing{"rename", "add"},
        Pairing{"rename", "passwd"}, Pairing{"removeuser", "add"}, Pairing{"removeuser", "reload"},
        Pairing{"restore", "reload"}, Pairing{"restore", "add"}, Pairing{"restore", "passwd"}),
    [](const ::testing::TestParamInfo<Pairing>& info) {
        // Names each instance writer_other, such as "add_reload".
        return std::string(info.param.writer) + "_" + info.param.other;
    });

} // namespace

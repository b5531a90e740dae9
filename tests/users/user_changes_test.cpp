#include "users/session.hpp"

#include "records/record_book.hpp"
#include "records/record_file.hpp"
#include "store/cipher.hpp"
#include "store/files.hpp"
#include "support/temp_dir.hpp"
#include "support/three_users.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace quorvel;
using quorvel::test::TempDir;
using users::ChangeStatus;
using users::Session;

namespace fs = std::filesystem;

namespace {

struct FaultGuard {
    explicit FaultGuard(store::FaultHook hook) { store::setFaultHook(std::move(hook)); }
    ~FaultGuard() { store::setFaultHook(nullptr); }
};

// Thrown by the fault hook: the program dies at that step, nothing after it runs.
struct Killed {};

std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// The three users of support/three_users.hpp (bob listed before anna, carl after her), anna and
// bob with entries.
class UserChanges : public ::testing::Test, protected test::ThreeUsers {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(make(dir.path())); }

    // Signs in with the first of the passwords that works; the titles and values 1 the user then
    // sees, or nullopt when none works.
    static std::optional<std::vector<std::string>>
    seen(const fs::path& folder, const std::string& name, std::vector<std::string> passwords) {
        Session s{store::Folder(folder)};
        if (!s.installation().LoadQuorvel().ok) {
            return std::nullopt;
        }
        for (const auto& pw : passwords) {
            if (s.login(name, pw)) {
                const auto loaded = s.records().LoadPassword(s.user());
                EXPECT_TRUE(loaded.messages.empty()) << loaded.messages.front();
                std::vector<std::string> out;
                for (const auto& e : s.records().entries()) {
                    out.push_back(e.title + "=" + e.values[0]);
                }
                return out;
            }
        }
        return std::nullopt;
    }

    TempDir dir;
};

} // namespace

TEST_F(UserChanges, PasswordChangeRekeysOnlyTheSignedInUser) {
    const std::string bobRecord = dir.read("._pass.accbob");
    Session s{store::Folder(dir.path())};
    ASSERT_TRUE(s.installation().LoadQuorvel().ok);
    ASSERT_TRUE(s.login("anna", "pw-anna"));
    ASSERT_TRUE(s.records().LoadPassword(s.user()).ok);

    auto r = s.NewPass("New Secret");
    EXPECT_EQ(r.status, ChangeStatus::Done);
    EXPECT_EQ(r.messages, (Messages{"Password Changed..."}));
    // The session goes on with the new key: an entry added now is readable with it.
    ASSERT_TRUE(s.records().SavePassword(s.user(), entry("Later", "x")).ok);

    EXPECT_EQ(seen(dir.path(), "anna", {"pw-anna"}), std::nullopt);
    EXPECT_EQ(seen(dir.path(), "anna", {"new secret"}), std::nullopt); // letter case counts
    EXPECT_EQ(seen(dir.path(), "anna", {"New Secret"}),
              (std::vector<std::string>{"Mail=anna", "Bank=a-1", "Later=x"}));
    EXPECT_EQ(dir.read("._pass.accbob"), bobRecord);
    EXPECT_EQ(seen(dir.path(), "bob", {"pw-bob"}), bobSees);
    EXPECT_EQ(filesIn(dir.path()).count("._userchange"), 0u);

    EXPECT_EQ(s.NewPass("").status, ChangeStatus::EmptyPassword);
    s.signOut();
    EXPECT_EQ(s.NewPass("x").status, ChangeStatus::NotSignedIn);
}

TEST_F(UserChanges, RenameKeepsRecordsIndexAndPlace) {
    const std::string index = dir.read("._catIndexanna");
    Session s{store::Folder(dir.path())};
    ASSERT_TRUE(s.installation().LoadQuorvel().ok);
    ASSERT_TRUE(s.login("bob", "pw-bob")); // renaming another user leaves bob's key alone

    auto r = s.renameUser("anna", "pw-anna", "Anne Marie");
    ASSERT_EQ(r.status, ChangeStatus::Done);
    std::vector<std::string> names;
    for (const auto& u : s.installation().users()) {
        names.push_back(u.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"bob", "Anne Marie", "carl"}));
    EXPECT_EQ(dir.read("._catIndexAnne Marie"), index);
    const auto files = filesIn(dir.path());
    EXPECT_EQ(files.count("._pass.accanna") + files.count("._catIndexanna"), 0u);
    EXPECT_EQ(seen(dir.path(), "Anne Marie", {"pw-anna"}), annaSees);
    EXPECT_EQ(seen(dir.path(), "anna", {"pw-anna"}), std::nullopt);
    EXPECT_EQ(seen(dir.path(), "bob", {"pw-bob"}), bobSees);
    ASSERT_TRUE(s.records().LoadPassword(s.user()).ok);
    EXPECT_EQ(s.records().entryCount(), 1u);
}

TEST_F(UserChanges, RenameRefusals) {
    Session s{store::Folder(dir.path())};
    ASSERT_TRUE(s.installation().LoadQuorvel().ok);
    const struct {
        const char* name;
        const char* password;
        const char* newName;
        ChangeStatus status;
        const char* message;
    } cases[] = {
        {"anna", "pw-bob", "x", ChangeStatus::WrongPassword,
         "Incorrect password!! Please try again"},
        {"anna", "PW-ANNA", "x", ChangeStatus::WrongPassword,
         "Incorrect password!! Please try again"},
        {"anna", "pw-anna", "", ChangeStatus::BadName,
         "This name can not be used, please choose another."},
        {"anna", "pw-anna", "a/b", ChangeStatus::BadName,
         "This name can not be used, please choose another."},
        {"anna", "pw-anna", "BOB", ChangeStatus::Taken, "Name has already been taken."},
        {"anna", "pw-anna", "Anna", ChangeStatus::Taken, "Name has already been taken."},
        {"anna", "pw-anna", "select user", ChangeStatus::Taken, "Name has already been taken."},
        {"nobody", "pw", "x", ChangeStatus::WrongPassword, "Incorrect password!! Please try again"},
    };
    const auto before = filesIn(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newName);
        auto r = s.renameUser(c.name, c.password, c.newName);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.messages, (Messages{c.message}));
    }
    EXPECT_EQ(filesIn(dir.path()), before);
}

TEST_F(UserChanges, RemovalOfOthersSelfAndTheLast) {
    Session s{store::Folder(dir.path())};
    ASSERT_TRUE(s.installation().LoadQuorvel().ok);
    ASSERT_TRUE(s.login("anna", "pw-anna"));
    const std::string annaRecord = dir.read("._pass.accanna");

    EXPECT_EQ(s.RemoveUser("bob", "pw-anna").status, ChangeStatus::WrongPassword);
    auto r = s.RemoveUser("bob", "pw-bob"); // listed before the signed-in user
    EXPECT_EQ(r.status, ChangeStatus::Done);
    EXPECT_FALSE(r.signOutNeeded);
    auto files = filesIn(dir.path());
    EXPECT_EQ(files.count("._pass.accbob") + files.count("._catIndexbob"), 0u);
    EXPECT_EQ(dir.read("._pass.accanna"), annaRecord);
    // The session still works on anna's files.
    ASSERT_TRUE(s.records().SavePassword(s.user(), entry("After", "z")).ok);
    EXPECT_EQ(s.installation().find("anna"), std::optional<size_t>(0));

    r = s.RemoveUser("anna", "pw-anna");
    EXPECT_TRUE(r.signOutNeeded);
    s.signOut();
    const std::string code = dir.read("._code");
    r = s.RemoveUser("carl", "pw-carl");
    EXPECT_TRUE(r.signOutNeeded); // the last user
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"._Quorvel.enc"}));
    ASSERT_TRUE(s.installation().LoadQuorvel().ok);
    EXPECT_TRUE(s.installation().users().empty());
    EXPECT_EQ(dir.read("._code").size(), 7u); // a new code and its line end
    (void)code;
}

TEST_F(UserChanges, AChangeKeepsAUserAnotherProgramAddedMeanwhile) {
    Session window{store::Folder(dir.path())};
    ASSERT_TRUE(window.installation().LoadQuorvel().ok);
    ASSERT_TRUE(window.login("anna", "pw-anna"));
    {
        Session tool{store::Folder(dir.path())};
        ASSERT_TRUE(tool.installation().LoadQuorvel().ok);
        ASSERT_EQ(tool.installation().createAccount("dora", "pw-dora", "pw-dora").status,
                  users::CreateStatus::Created);
    }
    ASSERT_EQ(window.RemoveUser("carl", "pw-carl").status, ChangeStatus::Done);
    Session later{store::Folder(dir.path())};
    ASSERT_TRUE(later.installation().LoadQuorvel().ok);
    std::vector<std::string> names;
    for (const auto& u : later.installation().users()) {
        names.push_back(u.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"bob", "anna", "dora"}));
}

// A kill (or a failed write) at each step of a change leaves every user able to sign in, with
// the old or the new password and name, and see all their records; the next load leaves no
// remnant of the change.
class ChangeFaults : public UserChanges,
                     public ::testing::WithParamInterface<std::tuple<std::string, bool>> {
protected:
    // Users, keys and verifiers are slow to make: they are made once and copied for each step.
    static void SetUpTestSuite() {
        snapshot_ = new TempDir;
        ASSERT_NO_FATAL_FAILURE(make(snapshot_->path()));
        users::Installation list{store::Folder(snapshot_->path())};
        ASSERT_TRUE(list.LoadQuorvel().ok);
        verifiers_ = new std::vector<std::string>;
        for (const auto& u : list.users()) {
            verifiers_->push_back(u.verifier);
        }
        keys_ = new std::map<std::string, store::Key>;
        store::Key newKey;
        verifiers_->push_back(store::UserSecret::create("pw-new", list.encryptCode(), newKey));
        (*keys_)["pw-new"] = std::move(newKey);
        for (const char* name : {"anna", "bob", "carl"}) {
            const std::string pw = std::string("pw-") + name;
            (*keys_)[pw] = list.keyFor(*list.find(name), pw);
        }
    }
    static void TearDownTestSuite() {
        delete snapshot_;
        delete verifiers_;
        delete keys_;
    }
    void SetUp() override {}

    // Runs the change of kind on a fresh copy of the users, with a fault at that step (none
    // when step is -1). Returns the number of steps the hook was asked about.
    int run(const std::string& kind, int step, bool kill, const fs::path& target) {
        fs::copy(snapshot_->path(), target, fs::copy_options::recursive);
        // The installation's operations themselves, with the keys made once (the session adds
        // only the password checks).
        users::Installation list{store::Folder(target)};
        EXPECT_TRUE(list.LoadQuorvel().ok);
        const users::User anna("anna", list.folder(), key("pw-anna"));
        int count = 0;
        FaultGuard guard([&](std::string_view, const fs::path&) {
            if (count++ != step) {
                return false;
            }
            if (kill) {
                throw Killed{};
            }
            return true;
        });
        try {
            if (kind == "password") {
                list.changePassword(anna, users::User("anna", list.folder(), key("pw-new")),
                                    verifiers_->back());
            } else if (kind == "rename") {
                list.renameUser(anna, *anna.withName("anne"));
            } else {
                list.removeUser(users::User("bob", list.folder(), store::Key()));
            }
        } catch (const Killed&) {
        }
        return count;
    }

    // What a user of one of the names sees after signing in with one of the passwords (the
    // first whose verifier matches), or nullopt when nobody of those names can sign in.
    std::optional<std::vector<std::string>> seenIn(const fs::path& folder,
                                                   std::vector<std::string> names,
                                                   std::vector<std::string> passwords) {
        users::Installation list{store::Folder(folder)};
        EXPECT_TRUE(list.LoadQuorvel().ok);
        for (const auto& name : names) {
            const auto found = list.find(name);
            if (!found) {
                continue;
            }
            const std::string& verifier = list.users()[*found].verifier;
            for (const auto& pw : passwords) {
                const auto known = std::find(verifiers_->begin(), verifiers_->end(), verifier);
                if (known != verifiers_->end()
                        ? static_cast<size_t>(known - verifiers_->begin()) != indexOf(pw)
                        : !store::checkPasswordVerifier(verifier, pw)) {
                    continue;
                }
                users::User user(list.users()[*found].name, store::Folder(folder), key(pw));
                records::RecordBook book(list.categories());
                const auto loaded = book.LoadPassword(&user);
                EXPECT_TRUE(loaded.messages.empty());
                std::vector<std::string> out;
                for (const auto& e : book.entries()) {
                    out.push_back(e.title + "=" + e.values[0]);
                }
                return out;
            }
        }
        return std::nullopt;
    }
    static store::Key key(const std::string& pw) {
        return store::Key::fromBytes(keys_->at(pw).data());
    }
    // Where the suite's verifier of a first password stands (users bob, anna, carl).
    static size_t indexOf(const std::string& pw) {
        return pw == "pw-bob" ? 0 : pw == "pw-anna" ? 1 : pw == "pw-carl" ? 2 : 3;
    }

    static TempDir* snapshot_;
    static std::vector<std::string>* verifiers_;
    static std::map<std::string, store::Key>* keys_;
};

TempDir* ChangeFaults::snapshot_ = nullptr;
std::vector<std::string>* ChangeFaults::verifiers_ = nullptr;
std::map<std::string, store::Key>* ChangeFaults::keys_ = nullptr;

TEST_P(ChangeFaults, EveryUserKeepsTheirRecords) {
    const auto& [kind, kill] = GetParam();
    int steps = 0;
    {
        TempDir clean;
        steps = run(kind, -1, false, clean / "data");
    }
    ASSERT_GT(steps, 5);
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE(kind + " step " + std::to_string(step) + " of " + std::to_string(steps));
        TempDir target;
        const fs::path f = target / "data";
        run(kind, step, kill, f);
        // What a kill leaves of atomic replaces (temporaries) may be cleaned away by anyone
        // before the next load: the change must not depend on them.
        for (const auto& name : filesIn(f)) {
            if (name.rfind(store::kTempPrefix, 0) == 0 &&
                name.rfind(std::string(store::kTempPrefix) + "pair-", 0) != 0) {
                fs::remove(f / name);
            }
        }
        EXPECT_EQ(seenIn(f, {"anna", "anne"}, {"pw-anna", "pw-new"}), annaSees);
        const auto bob = seenIn(f, {"bob"}, {"pw-bob"});
        if (kind == "remove" && !bob) {
            EXPECT_EQ(filesIn(f).count("._pass.accbob"), 0u);
        } else {
            EXPECT_EQ(bob, bobSees);
        }
        EXPECT_EQ(seenIn(f, {"carl"}, {"pw-carl"}), std::vector<std::string>{});
        // Exactly one of the names, never both or none.
        users::Installation list{store::Folder(f)};
        ASSERT_TRUE(list.LoadQuorvel().ok);
        EXPECT_EQ(list.users().size(), kind == "remove" && !bob ? 2u : 3u);
        for (const auto& name : filesIn(f)) {
            EXPECT_NE(name.rfind("._userchange", 0), 0u) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, ChangeFaults,
                         ::testing::Combine(::testing::Values("password", "rename", "remove"),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::get<0>(info.param) +
                                    (std::get<1>(info.param) ? "_kill" : "_failure");
                         });

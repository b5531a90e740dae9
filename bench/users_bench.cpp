// User list speed: start-up load of 50 users, sign-in (verifier check plus one data-key
// derivation), and the file work of a password change and a renaming for a user with n entries
// (the key derivations, timed by the sign-in, are made once outside the loop).

#include "records/record_file.hpp"
#include "store/cipher.hpp"
#include "users/session.hpp"
#include "users/user.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

using namespace quorvel;

namespace {

// A folder in the system's temporary folder, removed afterwards.
class BenchFolder {
public:
    // Creates a uniquely named folder or throws. Callers then build an installation or session in
    // it.
    BenchFolder() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = templ;
    }
    // Uses the error_code overload so that a failed removal does not throw from the destructor.
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes n users straight to the file (creating 50 verifiers through createAccount would only
// time Argon2id).
void writeUsers(users::Installation& installation, int n) {
    // Each user takes two enciphered lines, the name and then the verifier. The one verifier is
    // made once and shared by all n users, so only enciphering and the single atomic write are
    // paid for each user.
    installation.LoadQuorvel();
    const std::string verifier = store::makePasswordVerifier("password");
    std::string content;
    for (int i = 0; i < n; ++i) {
        content += installation.encryptPass("User number " + std::to_string(i)) + "\n";
        content += installation.encryptPass(verifier) + "\n";
    }
    store::replaceAtomically(*installation.folder().fileByName(users::kUserFile), content);
}

// Each iteration reloads the same 50 users from the file. The count is checked once, after the
// loop.
void BM_LoadFiftyUsers(benchmark::State& state) {
    BenchFolder folder;
    users::Installation installation{store::Folder(folder.path())};
    writeUsers(installation, 50);
    for (auto _ : state) {
        installation.LoadQuorvel();
    }
    if (installation.users().size() != 50) {
        state.SkipWithError("users not loaded");
    }
}

void BM_SignIn(benchmark::State& state) {
    BenchFolder folder;
    users::Session session{store::Folder(folder.path())};
    session.installation().LoadQuorvel();
    session.installation().createAccount("Ann", "Ann's password", "Ann's password");
    // Sign-out is paused out of the timing so that each iteration times one sign-in only. The loop
    // stops at the first refusal.
    for (auto _ : state) {
        if (!session.login("Ann", "Ann's password")) {
            state.SkipWithError("sign-in refused");
            break;
        }
        state.PauseTiming();
        session.signOut();
        state.ResumeTiming();
    }
}

void BM_RefusedSignIn(benchmark::State& state) {
    BenchFolder folder;
    users::Session session{store::Folder(folder.path())};
    session.installation().LoadQuorvel();
    session.installation().createAccount("Ann", "Ann's password", "Ann's password");
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.login("Ann", "wrong password"));
    }
}

// Two users, the first with n entries of seven lines.
struct ChangeFixture {
    // installation is built from folder.path() in the initializer list. This works only because
    // folder is declared before installation, so reordering the fields would pass a path that does
    // not exist yet.
    explicit ChangeFixture(int n) : installation(store::Folder(folder.path())) {
        installation.LoadQuorvel();
        installation.createAccount("Ann", "Ann's password", "Ann's password");
        installation.createAccount("Bob", "Bob's password", "Bob's password");
        // Both keys use the installation's encryptCode. verifierA is Ann's stored verifier, since
        // users()[0] is the first account created.
        keyA = users::User::deriveKey("Ann's password", installation.encryptCode());
        keyB = users::User::deriveKey("a new password", installation.encryptCode());
        verifierA = installation.users()[0].verifier;
        verifierB = store::makePasswordVerifier("a new password");
        std::vector<std::string> lines;
        // Makes n entries of seven lines each, so n = 1000 writes 7,000 lines for Ann under keyA.
        for (int i = 0; i < n; ++i) {
            const std::string k = std::to_string(i);
            lines.insert(lines.end(), {"Ann", "WebSites", "user" + k, "password " + k,
                                       "www.example" + k + ".org", "Title " + k, "Notes " + k});
        }
        records::EncryptUserData(ann(keyA), lines);
    }
    // Each call builds a separate User with its own copy of the key bytes, under the given name.
    // Ann is the default.
    users::User ann(const store::Key& key, const char* name = "Ann") const {
        return users::User(name, installation.folder(), store::Key::fromBytes(key.data()));
    }

    BenchFolder folder;
    users::Installation installation;
    store::Key keyA, keyB;
    std::string verifierA, verifierB;
};

// Changes from keyA to keyB and then back again, flipping after each success. The file's current
// key then always matches from, and on a failure the loop stops before flipping.
void BM_PasswordChange(benchmark::State& state) {
    ChangeFixture f(static_cast<int>(state.range(0)));
    bool toB = true;
    for (auto _ : state) {
        const auto& from = toB ? f.keyA : f.keyB;
        const auto& to = toB ? f.keyB : f.keyA;
        const auto out =
            f.installation.changePassword(f.ann(from), f.ann(to), toB ? f.verifierB : f.verifierA);
        if (out.error) {
            state.SkipWithError("password change failed");
            break;
        }
        toB = !toB;
    }
}

// Renames Ann to Annie and back again with the same key. withName gives the renamed User, which is
// dereferenced.
void BM_Rename(benchmark::State& state) {
    ChangeFixture f(static_cast<int>(state.range(0)));
    bool toNew = true;
    for (auto _ : state) {
        const auto from = f.ann(f.keyA, toNew ? "Ann" : "Annie");
        const auto out = f.installation.renameUser(from, *from.withName(toNew ? "Annie" : "Ann"));
        if (out.error) {
            state.SkipWithError("rename failed");
            break;
        }
        toNew = !toNew;
    }
}

} // namespace

// The password change and the renaming each run with 1,000 and 10,000 entries for Ann.
BENCHMARK(BM_PasswordChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rename)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFiftyUsers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignIn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefusedSignIn)->Unit(benchmark::kMillisecond);

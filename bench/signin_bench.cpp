// Sign-in cost: one Argon2id derivation (128 MiB, 3 passes) serves the check of the password and
// the user-data key. A refused sign-in costs the same single derivation. The target is at most
// 0.4 s per sign-in here.

#include "store/cipher.hpp"
#include "users/session.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace quorvel;

namespace {

struct Folder {
    Folder() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path = templ;
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

void signIn(benchmark::State& state, bool rightPassword) {
    Folder folder;
    users::Session session{store::Folder(folder.path)};
    session.installation().LoadQuorvel();
    session.installation().createAccount("Ann", "correct horse", "correct horse");
    for (auto _ : state) {
        const bool in = session.login("Ann", rightPassword ? "correct horse" : "wrong horse");
        if (in != rightPassword) {
            state.SkipWithError("unexpected sign-in result");
        }
    }
}

void BM_SignIn(benchmark::State& state) {
    signIn(state, true);
}
void BM_RefusedSignIn(benchmark::State& state) {
    signIn(state, false);
}

// A user of an earlier release: check, old key, new derivation and the record file enciphered
// anew, once.
void BM_EarlierUserUpgrade(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Folder folder;
        users::Session session{store::Folder(folder.path)};
        session.installation().LoadQuorvel();
        auto& list = session.installation();
        std::string content = list.encryptPass("Ann") + "\n" +
                              list.encryptPass(store::makePasswordVerifier("pw")) + "\n";
        std::ofstream(folder.path / "._Quorvel.enc") << content;
        list.LoadQuorvel();
        state.ResumeTiming();
        if (!session.login("Ann", "pw")) {
            state.SkipWithError("upgrade failed");
        }
    }
}

} // namespace

BENCHMARK(BM_SignIn)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RefusedSignIn)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EarlierUserUpgrade)->Unit(benchmark::kMillisecond)->Iterations(5);

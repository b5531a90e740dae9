// The data folder shared by two programs: a CSV import of 1,000 and 10,000 rows (batched
// commits), how long another program waits to list a user's entries while an import of 100,000
// rows runs, and an edit at 10,000 entries alone and while another program reloads the entries
// over and over (as the window's filter change does). Every folder is written by the program
// itself: users made by account creation, entries stored by the import.

#include "records/csv.hpp"
#include "records/record_book.hpp"
#include "store/cipher.hpp"
#include "users/session.hpp"
#include "vault/change.hpp"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// The key derivation is not what is measured here: cheap limits, as the tests use.
struct CheapDerivation {
    CheapDerivation() { store::UserSecret::setLimitsForTests(1, 8u << 20); }
};
const CheapDerivation cheap;

fs::path freshFolder() {
    std::string templ = (fs::temp_directory_path() / "quorvel-vault-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
        std::abort();
    }
    return templ;
}

std::string csvOf(int rows, int from = 0) {
    std::string csv = "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\r\n";
    for (int i = from; i < from + rows; ++i) {
        const std::string n = std::to_string(i);
        csv += "\"Root/WebSites\",\"Entry " + n + "\",\"user" + n + "\",\"pass-" + n +
               "-x7!\",\"https://site" + n + ".example\",\"note " + n + "\"\r\n";
    }
    return csv;
}

// A folder with users ann and bob; ann signed in on the session.
struct Folder {
    fs::path root = freshFolder();
    users::Session session{store::Folder(root)};
    Folder() {
        (void)session.installation().LoadQuorvel();
        (void)session.installation().createAccount("ann", "pw", "pw");
        (void)session.installation().createAccount("bob", "pw", "pw");
        (void)session.login("ann", "pw");
        (void)session.records().LoadPassword(session.user());
    }
    ~Folder() {
        session.signOut();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    records::ImportReport import(const std::string& csv) {
        return records::importCsv(session.user(), session.records(),
                                  session.installation().categories(), csv, {});
    }
};

void BM_ImportCsv(benchmark::State& state) {
    const std::string csv = csvOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<Folder>();
        state.ResumeTiming();
        const auto report = folder->import(csv);
        if (report.imported != static_cast<size_t>(state.range(0))) {
            state.SkipWithError("not every row was imported");
        }
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportCsv)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Another program lists bob's entries (signing in, as quorvel-cli ls does, less the key
// derivation) while ann imports 100,000 rows: the time from asking to having the list.
void BM_ListWhileImporting(benchmark::State& state) {
    Folder folder;
    const std::string csv = csvOf(100000);
    const pid_t importer = ::fork();
    if (importer == 0) {
        (void)folder.import(csv);
        ::_exit(0);
    }
    users::Session other{store::Folder(folder.root)};
    (void)other.installation().LoadQuorvel();
    (void)other.login("bob", "pw");
    for (auto _ : state) {
        (void)other.records().LoadPassword(other.user());
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.ResumeTiming();
    }
    ::kill(importer, SIGKILL);
    ::waitpid(importer, nullptr, 0);
}
BENCHMARK(BM_ListWhileImporting)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// An edit at 10,000 entries, alone (0) and while another program reloads every 0-50 ms (1).
void BM_EditAt10k(benchmark::State& state) {
    Folder folder;
    (void)folder.import(csvOf(10000));
    pid_t reloader = -1;
    if (state.range(0) == 1) {
        reloader = ::fork();
        if (reloader == 0) {
            users::Session other{store::Folder(folder.root)};
            (void)other.installation().LoadQuorvel();
            (void)other.login("ann", "pw");
            for (unsigned i = 0;; ++i) {
                (void)other.records().reloadIfChanged(other.user());
                std::this_thread::sleep_for(std::chrono::milliseconds((i * 7919) % 51));
            }
        }
    }
    auto& book = folder.session.records();
    int n = 0;
    for (auto _ : state) {
        const std::string value = "changed " + std::to_string(n);
        const std::string title = "Entry " + std::to_string(n++ % 100);
        const Outcome out = book.EditPass(folder.session.user(), title, std::nullopt,
                                          {title, {"user", value, "https://x.example", "n"}});
        if (!out.ok) {
            state.SkipWithError("the edit failed");
        }
    }
    if (reloader > 0) {
        ::kill(reloader, SIGKILL);
        ::waitpid(reloader, nullptr, 0);
    }
}
BENCHMARK(BM_EditAt10k)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

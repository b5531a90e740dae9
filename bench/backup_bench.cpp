// Backup and restore speed: one user's entries (a size parameter), stored as the program stores
// them (seven enciphered lines each, four label lines each in the index), plus the user list.
// Target: backing up 10,000 entries takes at most 1 s.

#include "backup/backup.hpp"
#include "records/record_file.hpp"
#include "store/cipher.hpp"
#include "store/files.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

class Folders {
public:
    Folders() {
        std::string templ = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so templ becomes the path of the folder
        // it created; without that folder no benchmark here can run, hence the abort.
        if (::mkdtemp(templ.data()) == nullptr) {
            std::abort();
        }
        root_ = templ;
        fs::create_directories(data());
        fs::create_directories(location());
        fs::create_directories(empty());
    }
    // The error_code overload of remove_all reports failure instead of throwing, so a failed
    // cleanup cannot throw out of the destructor.
    ~Folders() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path data() const { return root_ / "data"; }
    fs::path location() const { return root_ / "location"; }
    fs::path empty() const { return root_ / "empty"; }

private:
    fs::path root_;
};

// Writes the data files of an installation with one user who has n entries.
void writeInstallation(const fs::path& folder, int n) {
    // One key enciphers the user list and every record line, so the backup reads data in the same
    // form the program writes.
    const store::Key key = store::Key::forUserData("bench password", "123456");
    std::string records, index;
    // Each entry adds seven enciphered lines to the record file and four label lines to the index;
    // for n = 10,000 that is 70,000 and 40,000 lines.
    for (int k = 0; k < n; ++k) {
        const std::string number = std::to_string(k);
        for (const std::string& value :
             {std::string("Ann"), std::string("WebSites"), "user" + number + "@example.org",
              "pass-" + number + "-word", "https://www.example.org/login/" + number,
              "Entry title " + number, "A note about entry " + number}) {
            records += store::encryptLine(key, value) + "\n";
        }
        index += "UserName:\nPassword:\nWebsite Address:\nNotes:\n";
    }
    // The same "123456" that went into the key above.
    store::replaceAtomically(folder / "._code", "123456\n");
    store::replaceAtomically(folder / "._Quorvel.enc", store::encryptLine(key, "Ann") + "\n" +
                                                           store::encryptLine(key, "verifier") +
                                                           "\n");
    store::replaceAtomically(folder / records::recordFileName("Ann"), records);
    store::replaceAtomically(folder / records::indexFileName("Ann"), index);
}

void BM_Backup(benchmark::State& state) {
    Folders folders;
    writeInstallation(folders.data(), static_cast<int>(state.range(0)));
    const store::Folder folder(folders.data());
    std::uintmax_t archiveBytes = 0;
    // Only makeBackup is timed; reading the archive size and deleting the archive are paused, so
    // every iteration starts with no archive in the location folder.
    for (auto _ : state) {
        auto made = backup::makeBackup(folder, folders.location());
        if (!made.ok) {
            state.SkipWithError(made.messages.front().c_str());
            break;
        }
        state.PauseTiming();
        archiveBytes = fs::file_size(made.archive);
        fs::remove(made.archive);
        state.ResumeTiming();
    }
    // The size of the last archive, reported beside data_bytes (the record file alone) so the two
    // can be set against each other.
    state.counters["archive_bytes"] = static_cast<double>(archiveBytes);
    state.counters["data_bytes"] =
        static_cast<double>(fs::file_size(folders.data() / records::recordFileName("Ann")));
}

void BM_Restore(benchmark::State& state) {
    Folders folders;
    writeInstallation(folders.data(), static_cast<int>(state.range(0)));
    // The archive is made once, before the timed loop; every iteration restores that same file.
    auto made = backup::makeBackup(store::Folder(folders.data()), folders.location());
    if (!made.ok) {
        state.SkipWithError(made.messages.front().c_str());
        return;
    }
    // Into a folder that holds the same set: the current files are backed up first.
    for (auto _ : state) {
        auto restored =
            backup::restoreArchive(store::Folder(folders.data()), made.archive, folders.location());
        if (!restored.ok) {
            state.SkipWithError(restored.messages.front().c_str());
            break;
        }
        state.PauseTiming();
        // Deleting the copy of the current files outside the timing keeps the location folder from
        // growing with each iteration.
        fs::remove(restored.previous);
        state.ResumeTiming();
    }
}

} // namespace

// Entry counts of 1,000, 10,000 and 100,000; the 10,000 case is the one the one-second target
// applies to.
BENCHMARK(BM_Backup)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

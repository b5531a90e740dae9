// Importing a KeePass database of 10,000 entries: reading it (deciphering, checking, parsing),
// and the whole import into a user's empty records. The database is made once by keepassxc-cli
// (KDBX 3.1, AES-KDF calibrated to its minimum of 100 ms); the read of a database of one entry
// made the same way measures the key derivation alone, to subtract. The dry run is the import
// without its writing.

#include "format/kdbx.hpp"
#include "records/import.hpp"
#include "records/record_book.hpp"
#include "store/cipher.hpp"
#include "store/files.hpp"
#include "users/user.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace quorvel;

namespace {

const char* kPassword = "bench";

// Made once and never destroyed: the cleanup at exit still needs it.
const std::filesystem::path& benchFolder() {
    static const std::filesystem::path* folder = [] {
        std::string templ =
            (std::filesystem::temp_directory_path() / "quorvel-kdbx-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            std::abort();
        }
        return new std::filesystem::path(templ);
    }();
    static const bool cleaned = [] {
        std::atexit([] { std::filesystem::remove_all(*folder); });
        return true;
    }();
    (void)cleaned;
    return *folder;
}

// A database of n entries in 20 groups (keepassxc-cli import of a KeePass XML document).
std::string database(int n) {
    const auto xmlPath = benchFolder() / ("db" + std::to_string(n) + ".xml");
    const auto dbPath = benchFolder() / ("db" + std::to_string(n) + ".kdbx");
    if (!std::filesystem::exists(dbPath)) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Meta>"
                          "</Meta><Root><Group><UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID>"
                          "<Name>Root</Name>";
        for (int g = 0; g < 20; ++g) {
            xml += "<Group><Name>Group " + std::to_string(g) + "</Name>";
            for (int i = g; i < n; i += 20) {
                const std::string k = std::to_string(i);
                xml += "<Entry><String><Key>Title</Key><Value>Entry " + k +
                       "</Value></String><String><Key>UserName</Key><Value>user" + k +
                       "@example.org</Value></String><String><Key>Password</Key><Value "
                       "ProtectInMemory=\"True\">pass-" +
                       k + "-x7!Q</Value></String><String><Key>URL</Key><Value>https://site" + k +
                       ".example.org/login</Value></String><String><Key>Notes</Key><Value>"
                       "note for entry " +
                       k + "</Value></String><String><Key>Account</Key><Value>" + k +
                       "</Value></String></Entry>";
            }
            xml += "</Group>";
        }
        xml += "</Group></Root></KeePassFile>\n";
        std::ofstream(xmlPath) << xml;
        const std::string command = "keepassxc-cli import -q -p -t 100 '" + xmlPath.string() +
                                    "' '" + dbPath.string() + "' >/dev/null 2>&1";
        FILE* pipe = ::popen(command.c_str(), "w");
        if (pipe == nullptr) {
            std::abort();
        }
        std::fprintf(pipe, "%s\n%s\n", kPassword, kPassword);
        if (::pclose(pipe) != 0) {
            std::fprintf(stderr, "keepassxc-cli could not make the database\n");
            std::abort();
        }
    }
    std::ifstream in(dbPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void BM_ReadKdbx(benchmark::State& state) {
    const std::string file = database(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        format::KdbxRead read = format::readKdbx(file, {kPassword, std::nullopt});
        if (!read.database) {
            state.SkipWithError(read.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(read.database->entries.size());
    }
}
BENCHMARK(BM_ReadKdbx)->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond);

store::Key benchKey() {
    unsigned char bytes[store::Key::kSize];
    for (size_t i = 0; i < sizeof bytes; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 3 + 5);
    }
    return store::Key::fromBytes(bytes);
}

// The whole import: read, map, store into a user with no entries. dryRun: all but the writing.
void importKdbx(benchmark::State& state, bool dryRun) {
    const std::string file = database(static_cast<int>(state.range(0)));
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto folder = benchFolder() / ("user" + std::to_string(run++));
        std::filesystem::create_directories(folder);
        records::Categories categories;
        records::RecordBook book(categories);
        users::User user("anna", store::Folder(folder), benchKey());
        state.ResumeTiming();
        format::KdbxRead read = format::readKdbx(file, {kPassword, std::nullopt});
        records::ImportReport report;
        std::vector<records::ImportRow> rows = records::kdbxRows(*read.database, report.dropped);
        records::ImportOptions options;
        options.dryRun = dryRun;
        report = records::importRows(&user, book, categories, rows, options, std::move(report));
        if (report.imported != static_cast<size_t>(state.range(0))) {
            state.SkipWithError("not every entry was imported");
            return;
        }
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
}
void BM_ImportKdbxDryRun(benchmark::State& state) {
    importKdbx(state, true);
}
BENCHMARK(BM_ImportKdbxDryRun)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
// One SavePassword per entry, each flushed: the write loop that batched commits will replace.
void BM_ImportKdbx(benchmark::State& state) {
    importKdbx(state, false);
}
BENCHMARK(BM_ImportKdbx)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// Records of 1,000, 10,000 and 100,000 entries with the key already derived: loading, appending
// one entry, an edit and a removal (both files replaced together), and a filter change with its
// sort (the files are read again only when another writer changed them).

#include "bench_support.hpp"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

using namespace quorvel;
using namespace quorvel::records;

namespace {

// A user's two files with a given number of entries, in a folder of the temporary folder.
class Fixture : public bench::UserFiles {
public:
    using UserFiles::UserFiles;
    Categories categories;
};

Fixture& fixture(int entries) {
    static std::map<int, std::unique_ptr<Fixture>> made;
    auto& f = made[entries];
    if (!f) {
        f = std::make_unique<Fixture>(entries);
    }
    f->reset();
    return *f;
}

void BM_Load(benchmark::State& state) {
    auto& f = fixture(static_cast<int>(state.range(0)));
    RecordBook book(f.categories);
    for (auto _ : state) {
        book.LoadPassword(f.user.get());
        benchmark::DoNotOptimize(book.entries().data());
    }
    state.counters["entries"] = static_cast<double>(book.entryCount());
}

void BM_AppendOneEntry(benchmark::State& state) {
    auto& f = fixture(static_cast<int>(state.range(0)));
    RecordBook book(f.categories);
    book.LoadPassword(f.user.get());
    int i = 0;
    for (auto _ : state) {
        const Entry entry{"New " + std::to_string(i++),
                          "WebSites",
                          {"new user", "new password", "www.example.org", "a note"},
                          {"Username:", "Password:", "Website Address:", "Notes:"}};
        if (!book.SavePassword(f.user.get(), entry).ok) {
            state.SkipWithError("save failed");
        }
    }
    f.reset();
}

void BM_Edit(benchmark::State& state) {
    auto& f = fixture(static_cast<int>(state.range(0)));
    RecordBook book(f.categories);
    book.LoadPassword(f.user.get());
    int i = 0;
    for (auto _ : state) {
        // Each edit moves one entry to the end; the file keeps its number of entries.
        const std::string title = Fixture::title((i++ * 37) % f.entries());
        const EntryFields fields{title, {"edited", "pw", "www.example.org", "edited note"}};
        if (!book.EditPass(f.user.get(), title, std::nullopt, fields).ok) {
            state.SkipWithError("edit failed");
        }
    }
    f.reset();
}

void BM_Remove(benchmark::State& state) {
    auto& f = fixture(static_cast<int>(state.range(0)));
    RecordBook book(f.categories);
    book.LoadPassword(f.user.get());
    int i = 0;
    const size_t floor = static_cast<size_t>(f.entries()) * 9 / 10;
    for (auto _ : state) {
        if (!book.RemovePassword(f.user.get(), Fixture::title(i++ % f.entries())).ok) {
            state.SkipWithError("removal failed");
        }
        if (book.entryCount() < floor) {
            state.PauseTiming();
            f.reset();
            book.LoadPassword(f.user.get());
            state.ResumeTiming();
        }
    }
    f.reset();
}

void BM_FilterAndSort(benchmark::State& state) {
    auto& f = fixture(10000);
    RecordBook book(f.categories);
    book.LoadPassword(f.user.get());
    const char* rows[] = {"All", "Credit Cards"};
    for (auto _ : state) {
        auto listed = book.filter(rows[state.range(0)]);
        benchmark::DoNotOptimize(listed.data());
    }
}

// A filter change in the Records tab: the files are looked at, then the list narrowed and
// sorted.
void BM_FilterChange(benchmark::State& state) {
    auto& f = fixture(static_cast<int>(state.range(0)));
    RecordBook book(f.categories);
    book.LoadPassword(f.user.get());
    for (auto _ : state) {
        book.reloadIfChanged(f.user.get());
        auto listed = book.filter("All");
        benchmark::DoNotOptimize(listed.data());
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000);
}

} // namespace

BENCHMARK(BM_Load)->Apply(sizes)->MeasureProcessCPUTime()->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_AppendOneEntry)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edit)->Apply(sizes)->MeasureProcessCPUTime()->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Remove)->Apply(sizes)->MeasureProcessCPUTime()->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_FilterAndSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterChange)->Apply(sizes)->Unit(benchmark::kMillisecond);

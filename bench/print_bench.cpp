// Composing the print text of 1,000, 10,000 and 100,000 listed entries (the "All" filter, so
// every entry is listed), as "Print" does before any dialog appears; and the page loop on a
// counting printer for the same text.

#include "bench_support.hpp"
#include "platform/scripted.hpp"
#include "print/page_loop.hpp"
#include "print/print_text.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

// A signed-in user's entries, loaded from files written once per size.
class Fixture {
public:
    explicit Fixture(int entries) : files(entries), book(categories) {
        if (!book.LoadPassword(files.user.get()).ok || book.entryCount() != size_t(entries)) {
            std::abort();
        }
        rows = print::listedRows(book, "All");
        start = print::firstShown(book, categories, rows);
    }
    ~Fixture() { book.clear(); }

    bench::UserFiles files;
    records::Categories categories;
    records::RecordBook book;
    std::vector<print::ListedRow> rows;
    print::Shown start;
};

Fixture& fixture(int entries) {
    static std::map<int, std::unique_ptr<Fixture>> made;
    auto& f = made[entries];
    if (!f) {
        f = std::make_unique<Fixture>(entries);
    }
    return *f;
}

// Composing in the steps the window takes (64 rows, then a turn of the event loop).
void BM_ComposePrintText(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        print::PrintComposer composer(f.book, f.categories, f.rows, f.start);
        while (!composer.done()) {
            composer.compose(64);
        }
        bytes = composer.text().size();
        benchmark::DoNotOptimize(composer.text().data());
    }
    state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ComposePrintText)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PageLoopOnCountingPrinter(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    const std::string text = print::composePrintText(f.book, f.categories, f.rows, f.start);
    for (auto _ : state) {
        platform::ScriptedServices services;
        services.printerSetup.height = 60;
        auto printer = services.newPrinter();
        print::DoPrinting(*printer, text, [] { return true; });
        benchmark::DoNotOptimize(services.printLog->blocksDrawn);
    }
}
BENCHMARK(BM_PageLoopOnCountingPrinter)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

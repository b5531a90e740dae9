// Composing the print text of 1,000, 10,000 and 100,000 listed entries (the "All" filter, so
// every entry is listed), as "Print" does before any dialog appears; and the page loop on a
// counting printer for the same text.

#include "platform/scripted.hpp"
#include "print/page_loop.hpp"
#include "print/print_text.hpp"
#include "records/record_book.hpp"
#include "store/files.hpp"
#include "text/text.hpp"
#include "users/user.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

const std::string kUser = "anna";

store::Key benchKey() {
    unsigned char bytes[store::Key::kSize];
    for (size_t i = 0; i < sizeof bytes; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 5 + 3);
    }
    return store::Key::fromBytes(bytes);
}

// A signed-in user's entries, loaded from files written once per size.
class Fixture {
public:
    explicit Fixture(int entries) : book(categories) {
        std::string templ =
            (std::filesystem::temp_directory_path() / "quorvel-print-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            std::abort();
        }
        root_ = templ;
        user = std::make_unique<users::User>(kUser, store::Folder(root_), benchKey());
        const char* names[] = {"WebSites", "Bank Accounts", "Credit Cards", "Serial Numbers",
                               "Frequent Flyers"};
        std::string record;
        std::vector<std::string> index;
        for (int i = 0; i < entries; ++i) {
            const std::string n = std::to_string(i);
            const char* category = names[i % 5];
            for (const std::string& v :
                 {kUser, std::string(category), "user" + n, "pass-" + n + "-x7!",
                  "www.site" + n + ".org", "Title " + std::to_string((i * 7919) % entries),
                  "note for entry " + n}) {
                record += user->encrypt(v) + "\n";
            }
            for (const auto& l : records::findBuiltIn(category)->labels) {
                index.emplace_back(l);
            }
        }
        store::replaceAtomically(root_ / records::recordFileName(kUser), record);
        store::replaceAtomically(root_ / records::indexFileName(kUser), text::joinLines(index));
        if (!book.LoadPassword(user.get()).ok || book.entryCount() != size_t(entries)) {
            std::abort();
        }
        rows = print::listedRows(book, "All");
        start = print::firstShown(book, categories, rows);
    }
    ~Fixture() {
        book.clear();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    records::Categories categories;
    records::RecordBook book;
    std::unique_ptr<users::User> user;
    std::vector<print::ListedRow> rows;
    print::Shown start;

private:
    std::filesystem::path root_;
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

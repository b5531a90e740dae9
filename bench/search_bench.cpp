// Finding entries by typed text among 1,000, 10,000 and 100,000 entries: one keystroke over the
// folded texts (what the window's search line does per keystroke, on top of the category
// filter), building the folded texts (once per refill of the list), and a search without them
// (quorvel-cli ls --search).

#include "records/categories.hpp"
#include "records/entry.hpp"
#include "records/search.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace quorvel::records;

namespace {

const char* kNames[] = {"Élodie", "Søren", "Zoë", "Ana", "Bob", "ÇA", "Mariá", "Straße"};

std::vector<Entry> makeEntries(int count) {
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        const std::string name = kNames[i % 8];
        Entry e;
        e.title = "Compte " + name + " " + n;
        e.category = std::string(kBuiltInCategories[static_cast<size_t>(i % 5)].name);
        e.values = {name + ".user" + n + "@example.org", "pass-" + n,
                    "https://www.site" + n + ".example/" + name, "note " + n};
        const auto& labels = kBuiltInCategories[static_cast<size_t>(i % 5)].labels;
        e.labels = {std::string(labels[0]), std::string(labels[1]), std::string(labels[2]),
                    std::string(labels[3])};
        entries.push_back(std::move(e));
    }
    return entries;
}

// The keystrokes of typing "élodie.user12" one letter at a time.
const std::vector<std::string>& keystrokes() {
    static const std::vector<std::string> typed = [] {
        const std::string word = "élodie.user12";
        std::vector<std::string> prefixes;
        for (size_t i = 1; i <= word.size(); ++i) {
            if ((static_cast<unsigned char>(word[i - 1]) & 0xC0) == 0xC0) {
                continue; // within a UTF-8 sequence
            }
            prefixes.push_back(word.substr(0, i));
        }
        return prefixes;
    }();
    return typed;
}

void BM_SearchKeystroke(benchmark::State& state) {
    const auto entries = makeEntries(static_cast<int>(state.range(0)));
    const SearchIndex index(entries);
    std::vector<size_t> all(entries.size());
    for (size_t k = 0; k < all.size(); ++k) {
        all[k] = k;
    }
    size_t next = 0;
    for (auto _ : state) {
        const EntrySearch search(keystrokes()[next++ % keystrokes().size()]);
        benchmark::DoNotOptimize(index.narrow(all, search));
    }
}

void BM_SearchIndexBuild(benchmark::State& state) {
    const auto entries = makeEntries(static_cast<int>(state.range(0)));
    SearchIndex index;
    for (auto _ : state) {
        index.rebuild(entries);
        benchmark::DoNotOptimize(index.size());
    }
}

void BM_SearchWithoutIndex(benchmark::State& state) {
    const auto entries = makeEntries(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const EntrySearch search("élodie.user12");
        size_t found = 0;
        for (const Entry& e : entries) {
            found += search.matches(e) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

BENCHMARK(BM_SearchKeystroke)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchIndexBuild)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchWithoutIndex)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

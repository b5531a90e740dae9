// The long kill run: 5,000 kills at random moments of a process that adds, edits and removes
// entries and creates users (see tests/safety/kill_harness.hpp); prints what was checked.
//   kill_bench [--benchmark_filter=...]     (QUORVEL_KILLS overrides the count)

#include "../tests/safety/kill_harness.hpp"
#include "../tests/support/key_limits.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>

using namespace quorvel;

namespace {

void BM_Kills(benchmark::State& state) {
    test::useCheapKeyDerivation(); // as the worker derives
    const char* count = std::getenv("QUORVEL_KILLS");
    const size_t kills = count != nullptr ? std::strtoul(count, nullptr, 10) : 5000;
    for (auto _ : state) {
        std::string templ =
            (std::filesystem::temp_directory_path() / "quorvel-kill-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        test::kill::Figures fig;
        const std::string failure = test::kill::run(
            QUORVEL_KILL_WORKER, std::filesystem::path(templ) / "data", kills, 2026, fig);
        std::filesystem::remove_all(templ);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
        }
        state.counters["kills"] = static_cast<double>(fig.kills);
        state.counters["committed"] = static_cast<double>(fig.committed);
        state.counters["landed_in_flight"] = static_cast<double>(fig.landedInFlight);
        state.counters["entries_checked"] = static_cast<double>(fig.entriesChecked);
        state.counters["signins_checked"] = static_cast<double>(fig.usersChecked);
        state.counters["lost"] = static_cast<double>(fig.lost);
    }
}

} // namespace

BENCHMARK(BM_Kills)->Unit(benchmark::kSecond)->Iterations(1);

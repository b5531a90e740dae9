// 200 kills at random moments (fixed seed) of a process that adds, edits and removes entries and
// creates users; nothing committed may be lost, nothing may be garbled. bench/kill_bench runs
// 5,000.

#include "kill_harness.hpp"
#include "safety_support.hpp"

#include <chrono>

using namespace quorvel;

TEST(Kill, TwoHundredKillsLoseNothing) {
    // The checks sign in with the worker's limits: the cheap ones of every test program.
    test::TempDir dir;
    test::kill::Figures fig;
    const std::string failure = test::kill::run(QUORVEL_KILL_WORKER, dir / "data", 200, 14, fig);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(fig.lost, 0u);
    EXPECT_EQ(fig.kills, 200u);
    EXPECT_GT(fig.committed, 200u); // the kills fell among real work
    EXPECT_LT(fig.seconds, 480.0);  // also under the sanitizers on a busy machine
    std::printf("kills %zu, operations committed %zu, in flight and landed %zu, entries checked "
                "%zu, sign-ins checked %zu, lost %zu, %.1f s\n",
                fig.kills, fig.committed, fig.landedInFlight, fig.entriesChecked, fig.usersChecked,
                fig.lost, fig.seconds);
}

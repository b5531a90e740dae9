#pragma once
// The suite's one switch for key derivation. The program derives every user's key with Argon2id
// at 128 MiB and 3 passes; tests create and sign in users by the hundred, so every test program
// derives with the cheap limits below instead (installed by tests/support/test_main.cpp and
// gui_main.cpp before each test). A test that checks the program's own limits holds a
// ProductionKeyDerivation while it runs.
//
// Verifiers carry their limits and are accepted only under the limits in force: a user made
// under one set of limits signs in only under the same set. The processes the tests start derive
// with the same cheap limits: kill_worker always, quorvel-cli-test (the tests' build of
// quorvel-cli) when kCheapKeyDerivationVariable is "1" in its environment, which
// tests/support/cli_runner.hpp sets. The installed quorvel-cli has no such switch.

#include "store/cipher.hpp"

#include <cstddef>

namespace quorvel::test {

inline constexpr unsigned long long kCheapOpsLimit = 1;
inline constexpr size_t kCheapMemLimit = size_t{8} << 20; // 8 MiB
inline constexpr const char* kCheapKeyDerivationVariable = "QUORVEL_TEST_CHEAP_KDF";

inline void useCheapKeyDerivation() {
    store::UserSecret::setLimitsForTests(kCheapOpsLimit, kCheapMemLimit);
}

// The program's own limits while it lives; the cheap ones again after.
struct ProductionKeyDerivation {
    ProductionKeyDerivation() { store::UserSecret::setLimitsForTests(0, 0); }
    ~ProductionKeyDerivation() { useCheapKeyDerivation(); }
    ProductionKeyDerivation(const ProductionKeyDerivation&) = delete;
    ProductionKeyDerivation& operator=(const ProductionKeyDerivation&) = delete;
};

} // namespace quorvel::test

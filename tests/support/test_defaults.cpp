/*
 * Installs cheap key derivation once, then registers a listener that sets it again when the
 * program starts and before every test.
 */
#include "support/test_defaults.hpp"

#include "support/key_limits.hpp"

#include <gtest/gtest.h>

namespace quorvel::test {

namespace {

class CheapKeyDerivation : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override { useCheapKeyDerivation(); }
    // Restores the cheap limits, in case a previous test held ProductionKeyDerivation or changed
    // them.
    void OnTestStart(const ::testing::TestInfo&) override { useCheapKeyDerivation(); }
};

} // namespace

void installTestDefaults() {
    useCheapKeyDerivation();
    ::testing::UnitTest::GetInstance()->listeners().Append(new CheapKeyDerivation);
}

} // namespace quorvel::test

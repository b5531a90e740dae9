// main() of the test programs without a window.

#include "support/test_defaults.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    quorvel::test::installTestDefaults();
    return RUN_ALL_TESTS();
}

// quorvel-cli: command-line tools of Quorvel Pro. Every subcommand is its own source file in
// this folder (see commands.hpp).

#include "cli/commands.hpp"

#include <iostream>
#include <string>
#include <vector>

#ifdef QUORVEL_TEST_SWITCHES
// Only in quorvel-cli-test, the build the tests run (tests/CMakeLists.txt): with
// QUORVEL_TEST_CHEAP_KDF=1 keys are derived with the tests' cheap limits, so that the users the
// tests make in their own process and through this tool are one and the same.
#include "support/key_limits.hpp"

#include <cstdlib>
#include <string_view>
#endif

int main(int argc, char** argv) {
#ifdef QUORVEL_TEST_SWITCHES
    if (const char* cheap = std::getenv(quorvel::test::kCheapKeyDerivationVariable);
        cheap != nullptr && std::string_view(cheap) == "1") {
        quorvel::test::useCheapKeyDerivation();
    }
#endif
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    int code = quorvel::cli::dispatch(args, std::cout, std::cerr);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "quorvel-cli: could not write the output\n";
        return 1;
    }
    return code;
}

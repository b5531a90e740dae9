// quorvel-cli generate as a user runs it.

#include "support/cli_runner.hpp"

#include <gtest/gtest.h>

namespace {

using quorvel::test::CliResult;
using quorvel::test::CliRunner;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

TEST(CliGenerate, PasswordsAndPassphrases) {
    CliRunner cli;
    struct Case {
        std::vector<std::string> args;
        const char* pattern; // the whole standard output
    };
    // The default is 20 characters from "!" to "~", the 94 printable ASCII characters.
    const Case cases[] = {
        {{"generate"}, "[!-~]{20}\n"},
        {{"generate", "--length", "8", "--no-symbols", "--no-upper"}, "[a-z0-9]{8}\n"},
        {{"generate", "--length=128", "--no-lower", "--no-upper", "--no-symbols"}, "[0-9]{128}\n"},
        {{"generate", "--exclude-look-alike", "--no-symbols", "--length", "64"},
         "[a-km-np-zA-HJ-NP-Z2-9]{64}\n"},
        {{"generate", "--passphrase"}, "[a-z-]{19,59}\n"},
        {{"generate", "--words", "3", "--separator", " "}, "[a-z-]{3,9}( [a-z-]{3,9}){2}\n"},
        {{"generate", "--json", "--no-symbols"},
         "\\{\"password\": \"[a-zA-Z0-9]{20}\", \"entropy_bits\": 11[0-9]\\.[0-9]\\}\n"},
    };
    for (const Case& c : cases) {
        CliResult r = cli.run(c.args);
        EXPECT_EQ(r.code, 0) << r;
        EXPECT_THAT(r.out, MatchesRegex(c.pattern)) << r;
    }
    // The estimate goes to standard error, so standard output holds only the password; 20 × log2
    // 94 ≈ 131.1 bits is printed as 130 or 131.
    EXPECT_THAT(cli.run({"generate"}).err, MatchesRegex("Estimated entropy: 13[01] bits\n"));
    // Two runs must give different passwords.
    EXPECT_NE(cli.run({"generate"}).out, cli.run({"generate"}).out);
}

TEST(CliGenerate, UsageErrors) {
    CliRunner cli;
    // Each is refused with exit 2, usage on standard error and nothing on standard output: lengths
    // outside 8 to 128 or not a number, no character kind left, fewer than 3 words, a length with
    // --passphrase, and an extra argument.
    for (auto args : std::vector<std::vector<std::string>>{
             {"generate", "--length", "7"},
             {"generate", "--length", "129"},
             {"generate", "--length", "ten"},
             {"generate", "--no-lower", "--no-upper", "--no-digits", "--no-symbols"},
             {"generate", "--words", "2"},
             {"generate", "--passphrase", "--length", "20"},
             {"generate", "extra"}}) {
        CliResult r = cli.run(args);
        EXPECT_EQ(r.code, 2) << r;
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr("Usage: quorvel-cli generate"));
    }
}

} // namespace

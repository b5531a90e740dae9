// The password generator: lengths and classes, look-alikes, the distribution of characters,
// passphrases and the entropy figures.

#include "generate/generator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace quorvel::generate;

TEST(Generator, LengthAndEveryChosenClassAsATable) {
    struct Case {
        PasswordOptions options;
        std::string_view allowed;
    };
    const std::string all =
        std::string(kLower) + std::string(kUpper) + std::string(kDigits) + std::string(kSymbols);
    const Case cases[] = {
        {{}, all},
        {{8, true, true, true, true, false}, all},
        {{128, true, true, true, true, false}, all},
        {{8, false, false, true, false, false}, kDigits},
        {{12, true, false, false, false, false}, kLower},
        {{9, false, true, false, true, false},
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
        {{8, true, true, true, false, true},
         "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"},
    };
    for (const Case& c : cases) {
        const auto classes = classesOf(c.options);
        for (int round = 0; round < 200; ++round) {
            const std::string pw = password(c.options).text;
            ASSERT_EQ(pw.size(), static_cast<size_t>(c.options.length));
            ASSERT_EQ(pw.find_first_not_of(c.allowed), std::string::npos) << pw;
            for (const auto& chars : classes) {
                ASSERT_NE(pw.find_first_of(chars), std::string::npos) << pw << " lacks " << chars;
            }
        }
    }
}

TEST(Generator, RefusesOptionsOutOfRange) {
    EXPECT_TRUE(checkOptions(PasswordOptions{7}));
    EXPECT_TRUE(checkOptions(PasswordOptions{129}));
    EXPECT_TRUE(checkOptions(PasswordOptions{20, false, false, false, false, false}));
    EXPECT_FALSE(checkOptions(PasswordOptions{8}));
    EXPECT_FALSE(checkOptions(PasswordOptions{128}));
    EXPECT_THROW(password(PasswordOptions{7}), std::invalid_argument);
    EXPECT_TRUE(checkOptions(PassphraseOptions{2}));
    EXPECT_TRUE(checkOptions(PassphraseOptions{41}));
    EXPECT_THROW(passphrase(PassphraseOptions{2}), std::invalid_argument);
}

// At length 128 a password lacks a class so rarely that the kept draws are uniform over the 94
// characters; a chi-square test with 93 degrees of freedom stays below 150 but for one run in
// about ten thousand.
TEST(Generator, CharactersAreUniformlyDistributed) {
    std::map<char, int> counts;
    const int passwords = 400;
    for (int i = 0; i < passwords; ++i) {
        for (char c : password(PasswordOptions{128}).text) {
            ++counts[c];
        }
    }
    ASSERT_EQ(counts.size(), 94u);
    const double expected = passwords * 128.0 / 94.0;
    double chi2 = 0;
    for (const auto& [c, n] : counts) {
        chi2 += (n - expected) * (n - expected) / expected;
    }
    EXPECT_LT(chi2, 150.0);
    // A generator stuck on a few characters would be far above.
    EXPECT_GT(chi2, 40.0);
}

TEST(Generator, EntropyCountsThePasswordsThatHoldEveryClass) {
    // One class: length times log2 of its size.
    EXPECT_NEAR(passwordEntropy({8, true, false, false, false, false}), 8 * std::log2(26.0), 1e-9);
    // Two classes of 10 and 26 at length 8: 36^8 - 26^8 - 10^8 passwords.
    const double two = std::log2(std::pow(36.0, 8) - std::pow(26.0, 8) - std::pow(10.0, 8));
    EXPECT_NEAR(passwordEntropy({8, true, false, true, false, false}), two, 1e-9);
    // The default: a little below 20 * log2(94) = 131.1.
    const double full = passwordEntropy({});
    EXPECT_LT(full, 20 * std::log2(94.0));
    EXPECT_GT(full, 130.0);
    EXPECT_EQ(password({}).entropyBits, full);
}

// The EFF long word list, the same on every build: 7,776 distinct words (five dice), sorted.
TEST(Generator, PassphrasesFromTheEffLongWordList) {
    const auto& words = wordList();
    ASSERT_EQ(words.size(), 7776u);
    EXPECT_EQ(words.front(), "abacus");
    EXPECT_EQ(words.back(), "zoom");
    EXPECT_TRUE(std::binary_search(words.begin(), words.end(), "t-shirt"));
    EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
    std::set<std::string_view> seen;
    for (std::string_view w : words) {
        ASSERT_GE(w.size(), 3u) << w;
        ASSERT_LE(w.size(), 9u) << w;
        ASSERT_EQ(w.find_first_not_of(std::string(kLower) + "-"), std::string_view::npos) << w;
        ASSERT_TRUE(seen.insert(w).second) << "duplicate " << w;
    }
    Generated phrase = passphrase({});
    EXPECT_NEAR(phrase.entropyBits, 6 * std::log2(7776.0), 1e-9);
    EXPECT_EQ(phrase.text.find(' '), std::string::npos);
    const std::string spaced = passphrase({4, " "}).text;
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t gap; (gap = spaced.find(' ', start)) != std::string::npos; start = gap + 1) {
        parts.push_back(spaced.substr(start, gap - start));
    }
    parts.push_back(spaced.substr(start));
    ASSERT_EQ(parts.size(), 4u) << spaced;
    for (const auto& p : parts) {
        EXPECT_TRUE(seen.count(p)) << p;
    }
}

} // namespace

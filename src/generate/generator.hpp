#pragma once
// The password generator: random passwords from chosen character classes, and passphrases of
// words from a word list, with their estimated entropy. Every random choice comes from
// libsodium's random source (randombytes_uniform, no modulo bias).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::generate {

inline constexpr int kMinLength = 8;
inline constexpr int kMaxLength = 128;
inline constexpr int kDefaultLength = 20;
inline constexpr int kMinWords = 3;
inline constexpr int kMaxWords = 40;
inline constexpr int kDefaultWords = 6;

// The character classes.
inline constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr std::string_view kDigits = "0123456789";
inline constexpr std::string_view kSymbols = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
// Characters that are easily taken for one another, left out on request.
inline constexpr std::string_view kLookAlike = "0OoIl1|";

struct PasswordOptions {
    int length = kDefaultLength;
    bool lower = true;
    bool upper = true;
    bool digits = true;
    bool symbols = true;
    bool excludeLookAlike = false;
};

struct PassphraseOptions {
    int words = kDefaultWords;
    std::string separator = "-";
};

struct Generated {
    std::string text;
    // The base-2 logarithm of the number of equally likely results the options allow.
    double entropyBits = 0;
};

// Why the options cannot be used (length out of range, no class chosen), or nullopt.
std::optional<std::string> checkOptions(const PasswordOptions& options);
std::optional<std::string> checkOptions(const PassphraseOptions& options);

// The chosen classes, each without the look-alike characters when those are left out.
std::vector<std::string> classesOf(const PasswordOptions& options);

// A password of the options' length with at least one character of every chosen class, chosen
// uniformly among all such passwords. Throws std::invalid_argument for options that
// checkOptions refuses.
Generated password(const PasswordOptions& options);

// Words chosen uniformly and independently from wordList(), joined by the separator.
Generated passphrase(const PassphraseOptions& options);

// The entropy of password(options): log2 of the number of passwords of that length over the
// union of the classes that contain every class (counted by inclusion and exclusion).
double passwordEntropy(const PasswordOptions& options);

// The word list: lower-case words of 3 to 9 letters, sorted, without duplicates.
const std::vector<std::string_view>& wordList();

} // namespace quorvel::generate

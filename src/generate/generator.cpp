/*
 * Generates random passwords and passphrases and computes their entropy. checkOptions validates
 * options, and password and passphrase call it first and throw std::invalid_argument when it
 * refuses. classesOf builds the character classes that both password and passwordEntropy use, so
 * the drawn alphabet and the counted one always agree. password draws whole candidates until one
 * holds every class, and passwordEntropy counts exactly those passwords by inclusion and
 * exclusion. Every random draw goes through uniform, which calls store::ensureSodium before
 * randombytes_uniform; passphrase draws from wordList, which splits the external word data once.
 */
#include "generate/generator.hpp"

#include "store/secret.hpp"

#include <sodium.h>

#include <cmath>
#include <stdexcept>

namespace quorvel::generate {

namespace detail {
extern const char kWordListData[];
extern const std::size_t kWordListCount;
} // namespace detail

namespace {

// Copies chars in order, dropping each character found in left; with an empty left the result is
// chars unchanged, e.g. without(kDigits, kLookAlike) gives "23456789".
std::string without(std::string_view chars, std::string_view left) {
    std::string kept;
    for (char c : chars) {
        if (left.find(c) == std::string_view::npos) {
            kept.push_back(c);
        }
    }
    return kept;
}

// Returns a value in [0, upperBound) without modulo bias; callers pass an alphabet size (at most
// 94 characters) or the word list's size.
uint32_t uniform(size_t upperBound) {
    store::ensureSodium();
    return randombytes_uniform(static_cast<uint32_t>(upperBound));
}

} // namespace

std::optional<std::string> checkOptions(const PasswordOptions& options) {
    if (options.length < kMinLength || options.length > kMaxLength) {
        return "the length must be from " + std::to_string(kMinLength) + " to " +
               std::to_string(kMaxLength);
    }
    if (!options.lower && !options.upper && !options.digits && !options.symbols) {
        return std::string("choose at least one kind of character");
    }
    return std::nullopt;
}

std::optional<std::string> checkOptions(const PassphraseOptions& options) {
    if (options.words < kMinWords || options.words > kMaxWords) {
        return "the number of words must be from " + std::to_string(kMinWords) + " to " +
               std::to_string(kMaxWords);
    }
    return std::nullopt;
}

// Classes come out in the fixed order lower, upper, digits, symbols, skipping unchosen ones; with
// excludeLookAlike lower loses o and l, upper O and I, digits 0 and 1, and symbols |, giving sizes
// 24, 24, 8 and 31.
std::vector<std::string> classesOf(const PasswordOptions& options) {
    std::vector<std::string> classes;
    const std::string_view drop = options.excludeLookAlike ? kLookAlike : std::string_view();
    for (auto [chosen, chars] :
         {std::pair{options.lower, kLower}, std::pair{options.upper, kUpper},
          std::pair{options.digits, kDigits}, std::pair{options.symbols, kSymbols}}) {
        if (chosen) {
            classes.push_back(without(chars, drop));
        }
    }
    return classes;
}

double passwordEntropy(const PasswordOptions& options) {
    const std::vector<std::string> classes = classesOf(options);
    const size_t n = classes.size();
    // Passwords over the union that miss no class: the sum over every set S of classes left
    // out of (-1)^|S| (size of the union less S)^length.
    long double total = 0;
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
        size_t size = 0;
        int left = 0;
        for (size_t i = 0; i < n; ++i) {
            if (mask & (1u << i)) {
                ++left;
            } else {
                size += classes[i].size();
            }
        }
        // Bit i of mask set means class i is left out. For lower and digits at length 8, this adds
        // 36^8, subtracts 10^8 (lower out) and 26^8 (digits out), and adds 0^8 (both out).
        long double term = std::pow(static_cast<long double>(size), options.length);
        total += (left % 2 == 0) ? term : -term;
    }
    // With no class chosen the only term is 0^length, so total is 0 and the entropy is reported as
    // 0.
    return total > 0 ? static_cast<double>(std::log2(total)) : 0.0;
}

Generated password(const PasswordOptions& options) {
    if (auto problem = checkOptions(options)) {
        throw std::invalid_argument(*problem);
    }
    const std::vector<std::string> classes = classesOf(options);
    std::string alphabet;
    for (const auto& c : classes) {
        alphabet += c;
    }
    Generated result;
    result.entropyBits = passwordEntropy(options);
    std::string& text = result.text;
    // Sized once; each round of the loop below overwrites every character, so a rejected draw
    // leaves nothing behind in the result.
    text.resize(static_cast<size_t>(options.length));
    // Draw whole passwords until one holds every class: each such password is then equally
    // likely. At the shortest length with four classes about one draw in four is kept.
    for (;;) {
        for (char& c : text) {
            c = alphabet[uniform(alphabet.size())];
        }
        bool every = true;
        for (const auto& chars : classes) {
            if (text.find_first_of(chars) == std::string::npos) {
                every = false;
                break;
            }
        }
        if (every) {
            return result;
        }
    }
}

Generated passphrase(const PassphraseOptions& options) {
    if (auto problem = checkOptions(options)) {
        throw std::invalid_argument(*problem);
    }
    const auto& words = wordList();
    Generated result;
    for (int i = 0; i < options.words; ++i) {
        if (i > 0) {
            result.text += options.separator;
        }
        // A separator goes only between words, so three words get two separators.
        result.text += words[uniform(words.size())];
    }
    result.entropyBits = options.words * std::log2(static_cast<double>(words.size()));
    return result;
}

// Built once on first call, by splitting the data at each newline; the views point into
// kWordListData, which has static storage. A trailing newline adds no empty word, because the loop
// stops as soon as data is empty.
const std::vector<std::string_view>& wordList() {
    static const std::vector<std::string_view> words = [] {
        std::vector<std::string_view> list;
        list.reserve(detail::kWordListCount);
        std::string_view data(detail::kWordListData);
        while (!data.empty()) {
            size_t end = data.find('\n');
            list.push_back(data.substr(0, end));
            data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
        }
        return list;
    }();
    return words;
}

} // namespace quorvel::generate

/*
 * Turns a password into a score 0 to 4, zxcvbn's entropy in bits, and a hint for weak ones.
 * estimate runs the matcher on a terminated copy, picks the match with the fewest bits per
 * character for hintFor, maps the bits to a score and frees the match list.
 */
#include "health/strength.hpp"

#include "store/secret.hpp"

#include <zxcvbn.h>

#include <cmath>

namespace quorvel::health {

namespace {

std::string hintFor(ZxcTypeMatch_t type, size_t length) {
    // MULTIPLE_MATCH is masked off so a part matched several times falls under its base kind.
    switch (static_cast<int>(type) & ~MULTIPLE_MATCH) {
    case DICTIONARY_MATCH:
        return "It contains a common word or password.";
    case DICT_LEET_MATCH:
        return "Replacing letters by look-alike digits or symbols (\"@\" for \"a\") does not help "
               "much.";
    case USER_MATCH:
    case USER_LEET_MATCH:
        return "It contains your name or another word of the entry.";
    case REPEATS_MATCH:
        return "Repeated characters like \"aaa\" or \"abcabc\" are easy to guess.";
    case SEQUENCE_MATCH:
        return "Sequences like \"abc\" or \"6543\" are easy to guess.";
    case SPATIAL_MATCH:
        return "Straight rows or patterns of keys are easy to guess.";
    case DATE_MATCH:
    case YEAR_MATCH:
        return "Dates and years are easy to guess.";
    default:
        break;
    }
    // Kinds without their own text get the length advice only below 12 characters; estimate fills
    // in that advice anyway when this is empty.
    return length < 12 ? "Add more characters: a longer password is harder to guess."
                       : std::string();
}

} // namespace

Strength estimate(std::string_view password) {
    Strength s;
    // Empty input gives score 0, bits 0 and this hint without calling zxcvbn.
    if (password.empty()) {
        s.hint = "It is empty.";
        return s;
    }
    std::string copy(password); // zxcvbn wants a terminated string
    ZxcMatch_t* info = nullptr;
    s.bits = ZxcvbnMatch(copy.c_str(), nullptr, &info);
    // The weakest part: the one that adds the fewest bits per character.
    const ZxcMatch_t* weakest = nullptr;
    double weakestRate = 0;
    for (const ZxcMatch_t* m = info; m != nullptr; m = m->Next) {
        // Zero-length matches are skipped, which also keeps the division below from dividing by
        // zero.
        if (m->Length <= 0) {
            continue;
        }
        const double rate = m->Entrpy / m->Length;
        if (weakest == nullptr || rate < weakestRate) {
            weakest = m;
            weakestRate = rate;
        }
    }
    // zxcvbn's score: guesses below 10^3, 10^6, 10^8, 10^10 (plus its margin of 5) give 0 to 3.
    const double log10Guesses = s.bits * std::log10(2.0);
    s.score = log10Guesses < 3    ? 0
              : log10Guesses < 6  ? 1
              : log10Guesses < 8  ? 2
              : log10Guesses < 10 ? 3
                                  : 4;
    if (s.score < kWeakBelow) {
        // With no match at all the brute-force kind is used, which ends in the length advice.
        s.hint = hintFor(weakest != nullptr ? weakest->Type : BRUTE_MATCH, password.size());
        if (s.hint.empty()) {
            s.hint = "Add more characters: a longer password is harder to guess.";
        }
    }
    ZxcvbnFreeInfo(info);
    store::wipe(copy);
    return s;
}

std::string_view scoreName(int score) {
    switch (score) {
    case 0:
        return "Very weak";
    case 1:
        return "Weak";
    case 2:
        return "Fair";
    case 3:
        return "Strong";
    default:
        break;
    }
    return "Very strong";
}

} // namespace quorvel::health

#pragma once
// How hard a password is to guess, estimated with zxcvbn (the estimator KeePassXC uses; Debian's
// libzxcvbn is its C port). The port gives the entropy in bits and the parts it recognised, not
// zxcvbn's score and advice: the score is derived from the entropy with zxcvbn's own guess
// thresholds (10^3, 10^6, 10^8, 10^10 guesses), the hint from the kind of the weakest part.

#include <string>
#include <string_view>

namespace quorvel::health {

struct Strength {
    // 0 (too guessable) to 4 (very unguessable), as zxcvbn scores.
    int score = 0;
    // log2 of the estimated guesses.
    double bits = 0;
    // What makes it guessable; empty when nothing stands out.
    std::string hint;
};

// Below this score a password counts as weak.
inline constexpr int kWeakBelow = 3;

Strength estimate(std::string_view password);

// "Very weak", "Weak", "Fair", "Strong", "Very strong" for scores 0 to 4.
std::string_view scoreName(int score);

} // namespace quorvel::health

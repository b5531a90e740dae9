#pragma once
// The password health of the signed-in user's entries: which passwords are weak (with the
// estimator's score and hint), which are used by other entries too (naming them), and which
// are empty. Only values that are passwords count: the value labelled "Password:" or, in a
// custom category, value 2. The report lives in memory only; nothing of it is written.

#include "health/strength.hpp"
#include "records/entry.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvel::health {

// Which value of the entry is its password (0 to 3): the first labelled "Password:" (letter
// case ignored), else value 2 for a category that is not built in; nullopt for an entry without
// one (a card number, a serial number).
std::optional<size_t> passwordValue(const records::Entry& entry);

struct Finding {
    size_t entry = 0; // entry number in file order
    std::string title;
    std::string category;
    bool empty = false;
    // Set when the password is weak.
    std::optional<Strength> weak;
    // Titles of the other entries with the same password, sorted.
    std::vector<std::string> reusedWith;
};

struct HealthReport {
    // The entries with a problem, sorted by title (letter case ignored).
    std::vector<Finding> findings;
    // How many entries have a password value.
    size_t checked = 0;
    size_t weakCount = 0;
    size_t reusedCount = 0;
    size_t emptyCount = 0;
};

// Checks every entry with a password value; damaged entries are left out (their values may be
// missing). Each distinct password is estimated once.
HealthReport checkHealth(std::span<const records::Entry> entries);

} // namespace quorvel::health

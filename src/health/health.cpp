/*
 * Finds, among undamaged entries that have a password value, those whose password is weak, shared
 * with another entry, or empty, and builds a report sorted by title. checkHealth groups entries by
 * password text, estimates each distinct non-empty password once, then adds findings for weak or
 * shared passwords and, in a second pass, for empty ones.
 */
#include "health/health.hpp"

#include "records/categories.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace quorvel::health {

namespace {
constexpr std::string_view kPasswordLabel = "Password:";

// Sorts items by the case-folded text of each (a stable sort: equal texts keep their order).
template <class T, class Key> void sortByFolded(std::vector<T>& items, Key key) {
    // Each key is folded once and paired with its item's index; sorting the pairs and then moving
    // the items in that order avoids folding inside every comparison.
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        keys.emplace_back(text::foldCase(key(items[i])), i);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const auto& [folded, i] : keys) {
        sorted.push_back(std::move(items[i]));
    }
    items = std::move(sorted);
}
} // namespace

std::optional<size_t> passwordValue(const records::Entry& entry) {
    for (size_t n = 0; n < entry.labels.size(); ++n) {
        if (text::equalsIgnoreCase(entry.labels[n], kPasswordLabel)) {
            return n;
        }
    }
    if (records::findBuiltIn(entry.category) == nullptr) {
        // Index 1, the second value, for a category findBuiltIn does not know; a built-in category
        // without a "Password:" label has no password value.
        return 1;
    }
    return std::nullopt;
}

HealthReport checkHealth(std::span<const records::Entry> entries) {
    HealthReport report;
    // Entries of each distinct password, in file order.
    std::unordered_map<std::string_view, std::vector<size_t>> byPassword;
    std::vector<size_t> withPassword;
    for (size_t k = 0; k < entries.size(); ++k) {
        const records::Entry& e = entries[k];
        if (e.damaged) {
            continue;
        }
        const auto n = passwordValue(e);
        if (!n) {
            continue;
        }
        ++report.checked;
        withPassword.push_back(k);
        if (!e.values[*n].empty()) {
            byPassword[e.values[*n]].push_back(k);
        }
    }
    for (const auto& [password, users] : byPassword) {
        const Strength strength = estimate(password);
        const bool weak = strength.score < kWeakBelow;
        // Example: three entries sharing a weak password each get one finding with weak set and
        // the two other titles, adding 3 to both weakCount and reusedCount; a strong password held
        // by one entry adds nothing.
        if (!weak && users.size() < 2) {
            continue;
        }
        for (const size_t k : users) {
            Finding f;
            f.entry = k;
            f.title = entries[k].title;
            f.category = entries[k].category;
            if (weak) {
                f.weak = strength;
                ++report.weakCount;
            }
            if (users.size() > 1) {
                ++report.reusedCount;
                for (const size_t other : users) {
                    if (other != k) {
                        f.reusedWith.push_back(entries[other].title);
                    }
                }
                sortByFolded(f.reusedWith,
                             [](const std::string& t) -> const std::string& { return t; });
            }
            report.findings.push_back(std::move(f));
        }
    }
    for (const size_t k : withPassword) {
        const records::Entry& e = entries[k];
        // passwordValue is known to return an index here, since withPassword holds only entries
        // for which it did.
        if (e.values[*passwordValue(e)].empty()) {
            Finding f;
            f.entry = k;
            f.title = e.title;
            f.category = e.category;
            f.empty = true;
            ++report.emptyCount;
            report.findings.push_back(std::move(f));
        }
    }
    // The unordered map yields findings in no set order, so this sort alone fixes the report's
    // order.
    sortByFolded(report.findings, [](const Finding& f) -> const std::string& { return f.title; });
    return report;
}

} // namespace quorvel::health

/*
 * EntrySearch folds the typed text once and tests a folded haystack with a plain substring find.
 * SearchIndex keeps one folded text per entry, built by foldedTexts, so narrow and the indexed
 * matches only scan stored strings. EntrySearch::matches instead folds a single entry on the spot
 * and wipes that temporary afterwards. Both the joined and the folded copies are wiped after use,
 * because they hold entry values.
 */
#include "records/search.hpp"

#include "store/secret.hpp"
#include "text/text.hpp"

#include <algorithm>

namespace quorvel::records {

std::string_view webAddressOf(const Entry& entry) {
    // Only the third label decides. Any other label gives an empty view, so foldedTexts then adds
    // nothing after the second line feed.
    return text::equalsIgnoreCase(entry.labels[2], kWebAddressLabel)
               ? std::string_view(entry.values[2])
               : std::string_view();
}

EntrySearch::EntrySearch(std::string_view text) {
    // A line break cannot be typed into the one-line search field; dropping any keeps a search
    // within one of the joined texts.
    std::string oneLine;
    for (char c : text) {
        if (c != '\n' && c != '\r') {
            oneLine.push_back(c);
        }
    }
    folded_ = text::foldCase(oneLine);
}

bool EntrySearch::matchesFolded(std::string_view foldedHaystack) const {
    // An empty search text matches everything. Otherwise this is a byte substring search on folded
    // texts; for example, "ÉLO" folded finds its match inside the folded "Title\nÉlodie\n".
    return folded_.empty() || foldedHaystack.find(folded_) != std::string_view::npos;
}

bool EntrySearch::matches(const Entry& entry) const {
    if (empty()) {
        return true;
    }
    std::string texts = SearchIndex::foldedTexts(entry);
    bool found = matchesFolded(texts);
    store::wipe(texts);
    return found;
}

std::string SearchIndex::foldedTexts(const Entry& entry) {
    std::string joined = entry.title;
    joined += '\n';
    joined += entry.values[0];
    joined += '\n';
    joined += webAddressOf(entry);
    std::string folded = text::foldCase(joined);
    store::wipe(joined);
    return folded;
}

std::vector<size_t> SearchIndex::narrow(const std::vector<size_t>& entries,
                                        const EntrySearch& search) const {
    if (search.empty()) {
        return entries;
    }
    std::vector<size_t> kept;
    kept.reserve(entries.size());
    // Keeps the matching entry numbers in their given order.
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(kept),
                 [&](size_t k) { return matches(k, search); });
    return kept;
}

void SearchIndex::clear() {
    // Each folded text is wiped before the vector is emptied.
    for (auto& s : folded_) {
        store::wipe(s);
    }
    folded_.clear();
}

} // namespace quorvel::records

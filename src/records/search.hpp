#pragma once
// Finding entries by typed text: the text is looked for in an entry's title, value 1 and web
// address (value 3 when its label is "Website Address:"), letter case ignored by Unicode case
// folding ("ÉLO" finds "élodie").

#include "records/entry.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::records {

inline constexpr std::string_view kWebAddressLabel = "Website Address:";

// The web address of an entry, or "" when its value 3 is something else.
std::string_view webAddressOf(const Entry& entry);

class EntrySearch {
public:
    explicit EntrySearch(std::string_view text);
    // True when the search text is empty (every entry matches).
    bool empty() const { return folded_.empty(); }
    bool matches(const Entry& entry) const;
    // Matches against texts folded beforehand (see SearchIndex).
    bool matchesFolded(std::string_view foldedHaystack) const;

private:
    std::string folded_;
};

// The searched texts of a list of entries, folded once, so that each keystroke only scans.
class SearchIndex {
public:
    SearchIndex() = default;
    template <typename Entries> explicit SearchIndex(const Entries& entries) { rebuild(entries); }

    template <typename Entries> void rebuild(const Entries& entries) {
        folded_.clear();
        folded_.reserve(entries.size());
        for (const Entry& e : entries) {
            folded_.push_back(foldedTexts(e));
        }
    }
    size_t size() const { return folded_.size(); }
    bool matches(size_t entry, const EntrySearch& search) const {
        return search.empty() || (entry < folded_.size() && search.matchesFolded(folded_[entry]));
    }
    // Narrows entry numbers to those that match.
    std::vector<size_t> narrow(const std::vector<size_t>& entries, const EntrySearch& search) const;
    void clear();

    // The title, value 1 and web address, folded, separated by a line feed (which no folded
    // search text crosses, as a search text never holds one).
    static std::string foldedTexts(const Entry& entry);

private:
    std::vector<std::string> folded_;
};

} // namespace quorvel::records

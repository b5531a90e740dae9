#include "cli/entries.hpp"

#include "cli/context.hpp"

#include <algorithm>

namespace quorvel::cli {

size_t displayWidth(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

void printEntryList(std::ostream& out, std::span<const records::Entry> entries,
                    const std::vector<size_t>& rows, bool json) {
    if (json) {
        out << "[";
        const char* sep = "";
        for (size_t k : rows) {
            out << sep << "\n  {\"title\": " << jsonString(entries[k].title)
                << ", \"category\": " << jsonString(entries[k].category) << "}";
            sep = ",";
        }
        out << (rows.empty() ? "]\n" : "\n]\n");
        return;
    }
    size_t width = 0;
    for (size_t k : rows) {
        width = std::max(width, displayWidth(entries[k].title));
    }
    for (size_t k : rows) {
        const records::Entry& e = entries[k];
        out << e.title << std::string(width - displayWidth(e.title) + 2, ' ') << e.category << "\n";
    }
}

} // namespace quorvel::cli

#include "cli/entries.hpp"

#include "cli/context.hpp"
#include "generate/generator.hpp"
#include "records/record_book.hpp"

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
        width = std::max(width, displayWidth(printable(entries[k].title)));
    }
    for (size_t k : rows) {
        const std::string title = printable(entries[k].title);
        out << title << std::string(width - displayWidth(title) + 2, ' ')
            << printable(entries[k].category) << "\n";
    }
}

} // namespace quorvel::cli

namespace quorvel::cli {

std::optional<size_t> findEntry(Context& ctx, const records::RecordBook& book,
                                std::string_view title) {
    auto k = book.select(title);
    if (!k) {
        ctx.failure("no entry titled \"" + std::string(title) + "\"");
    }
    return k;
}

std::optional<std::string> readPasswordValue(Context& ctx, std::string_view label) {
    if (ctx.args().has("--generate")) {
        return generate::password(generate::PasswordOptions{}).text;
    }
    std::string prompt = label.empty() ? std::string("Value 2:") : std::string(label);
    auto secret = ctx.secret(prompt + " ");
    if (!secret) {
        return std::nullopt;
    }
    return std::string(secret->view());
}

} // namespace quorvel::cli

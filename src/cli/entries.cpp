/*
 * Helpers the entry commands share: finding an entry by title and one of its values by label or by
 * a fixed name, reading value 2 as a generated password or as a secret, and printing a list of
 * entries with columns aligned by terminal width. Failures are printed through the Context and
 * reported as nullopt, so callers return ctx.exitCode().
 */
#include "cli/entries.hpp"

#include "cli/context.hpp"
#include "generate/generator.hpp"
#include "records/record_book.hpp"

#include "text/text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

namespace quorvel::cli {

// Walks the text one code point at a time with U8_NEXT, which moves i past malformed bytes and
// gives a negative c for them.
size_t displayWidth(std::string_view text) {
    size_t width = 0;
    int32_t i = 0;
    const auto length = static_cast<int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            ++width; // a byte that is no UTF-8 shows as one replacement character
            continue;
        }
        const auto category = u_charType(c);
        // Marks, format characters, Hangul medial and final jamo (U+1160 to U+11FF) and
        // default-ignorable code points take no column; e.g. "e" followed by a combining acute
        // counts 1.
        if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
            category == U_FORMAT_CHAR || (c >= 0x1160 && c <= 0x11FF) ||
            u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
            continue;
        }
        const auto east =
            static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
        // Every other character counts one, except East Asian wide and full-width ones, e.g. a CJK
        // ideograph counts 2.
        width += (east == U_EA_WIDE || east == U_EA_FULLWIDTH) ? 2 : 1;
    }
    return width;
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
    // Widths are measured on the printable form, since that is what reaches the terminal.
    size_t width = 0;
    for (size_t k : rows) {
        width = std::max(width, displayWidth(printable(entries[k].title)));
    }
    for (size_t k : rows) {
        const std::string title = printable(entries[k].title);
        // Pads each title to the widest plus two spaces: titles of widths 3 and 7 get 6 and 2
        // spaces.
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

std::optional<size_t> findAttribute(Context& ctx, const records::Entry& entry,
                                    std::string_view name) {
    auto bare = [](std::string_view label) {
        // Trailing colons and spaces are dropped and case is folded, so "Account No:" and "account
        // no" compare equal.
        while (!label.empty() && (label.back() == ':' || label.back() == ' ')) {
            label.remove_suffix(1);
        }
        return text::foldCase(label);
    };
    const std::string wanted = bare(name);
    for (size_t n = 0; n < 4; ++n) {
        // Labels are tried first, so a label "url" on value 1 wins over the fixed name; an empty
        // name never matches an empty label.
        if (!wanted.empty() && bare(entry.labels[n]) == wanted) {
            return n;
        }
    }
    // Fixed names are compared after folding, so "Password" still finds value 2 when no label
    // matches.
    constexpr std::array<std::string_view, 4> kNames{"username", "password", "url", "notes"};
    for (size_t n = 0; n < 4; ++n) {
        if (wanted == kNames[n]) {
            return n;
        }
    }
    ctx.failure("the entry \"" + entry.title + "\" has no value \"" + std::string(name) +
                "\" (give one of its labels, or username, password, url or notes)");
    return std::nullopt;
}

std::optional<std::string> readPasswordValue(Context& ctx, std::string_view label) {
    if (ctx.args().has("--generate")) {
        // Generated with default PasswordOptions; nothing is read, so no line of standard input is
        // used up.
        return generate::password(generate::PasswordOptions{}).text;
    }
    // An empty label falls back to "Value 2:"; a space is added after either one.
    std::string prompt = label.empty() ? std::string("Value 2:") : std::string(label);
    auto secret = ctx.secret(prompt + " ");
    if (!secret) {
        return std::nullopt;
    }
    return std::string(secret->view());
}

} // namespace quorvel::cli

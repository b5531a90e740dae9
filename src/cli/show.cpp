// quorvel-cli show TITLE: the values of an entry under their labels, as the Records tab shows
// them; the password stays masked unless asked for.

#include "cli/commands.hpp"
#include "cli/context.hpp"
#include "cli/entries.hpp"
#include "cli/standard_streams.hpp"
#include "records/record_book.hpp"
#include "totp/totp.hpp"

#include <ctime>

namespace quorvel::cli {

namespace {

// Always eight characters, whatever the length of the hidden value, so the mask gives away no
// length.
constexpr std::string_view kMask = "********";

constexpr std::string_view kUsage =
    "Usage: quorvel-cli show TITLE -u USER [--show-password | --attribute NAME | --totp] "
    "[--json]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli show TITLE -u USER [--show-password | --attribute NAME | --totp] "
    "[--json]\n\n"
    "Prints the entry titled TITLE (letter case ignored; of several such entries the last\n"
    "stored, as the window shows it): its title, category and four values under their labels.\n"
    "Value 2 (the password, or a card number) is masked unless --show-password is given.\n\n"
    "  -a, --attribute NAME  prints only the value NAME, unmasked, followed by a line end:\n"
    "                        NAME is one of the entry's labels (\"Account No\", letter case\n"
    "                        ignored, the colon optional) or username, password, url or notes\n"
    "                        for values 1 to 4; with --json prints {\"label\": L, \"value\": V}\n"
    "  --json  prints {\"title\": T, \"category\": C, \"fields\": [{\"label\": L, \"value\": V},\n"
    "          ... four of them]}; a masked value is null. An entry whose notes hold an\n"
    "          otpauth://totp/ line also gets \"totp\": CODE, its current one-time code.\n"
    "  --totp  prints only the current one-time code of the otpauth://totp/ line in the\n"
    "          notes (fails when there is none or it cannot be read).\n\n"
    "Exit status: 0 on success, 1 when signing in fails or no entry has the title, 2 on wrong\n"
    "usage.\n";

// An empty label becomes "Value N:" with N counted from 1: index 1 gives "Value 2:".
std::string labelOf(const records::Entry& e, size_t n) {
    return e.labels[n].empty() ? "Value " + std::to_string(n + 1) + ":" : e.labels[n];
}

// There are three outputs: a single value with --attribute, the one-time code with --totp, or else
// the whole entry as a table or JSON. The first two return early.
int act(Context& ctx) {
    std::ostream& out = ctx.out();
    users::Session* session = ctx.session();
    const records::RecordBook& book = session->records();
    auto k = findEntry(ctx, book, ctx.positional(0));
    if (!k) {
        return ctx.exitCode();
    }
    const records::Entry& e = book.entries()[*k];
    const bool reveal = ctx.args().has("--show-password");
    // --attribute takes precedence over --totp and never masks, even without --show-password.
    if (auto name = ctx.args().value("--attribute")) {
        auto n = findAttribute(ctx, e, *name);
        if (!n) {
            return ctx.exitCode();
        }
        if (ctx.json()) {
            // The JSON label is the stored one, which may be empty, not labelOf's fallback.
            out << "{\"label\": " << jsonString(e.labels[*n])
                << ", \"value\": " << jsonString(e.values[*n]) << "}\n";
        } else {
            // Exactly the value for a pipe; on a terminal no control character passes.
            out << (standardOutputIsTerminal() ? printable(e.values[*n], true) : e.values[*n])
                << "\n";
        }
        return kExitOk;
    }
    // The one-time code of the notes' otpauth:// line, if any.
    // A line that cannot be read is reported; the rest of the entry is still shown.
    std::optional<std::string> code;
    std::string problem;
    // Only the notes (values[3]) are searched. A line that cannot be parsed leaves code empty and
    // sets problem.
    if (const auto line = totp::findTotpLine(e.values[3])) {
        const totp::ParsedTotp parsed = totp::parseTotpUri(*line);
        if (parsed.ok()) {
            // The code is computed for the current time.
            code = totp::totpCode(*parsed.params, std::time(nullptr));
        } else {
            problem = totp::totpProblem(printable(e.title), parsed.error);
        }
    }
    // --totp together with --json falls through to the full JSON, which carries the code under
    // "totp".
    if (ctx.args().has("--totp") && !ctx.json()) {
        if (!problem.empty()) {
            return ctx.failure(problem);
        }
        if (!code) {
            return ctx.failure("\"" + printable(e.title) + "\" has no one-time code.");
        }
        out << *code << "\n";
        return kExitOk;
    }
    // Without --totp, a bad line is only a note and the exit status stays 0.
    if (!problem.empty()) {
        ctx.note(problem);
    }
    if (ctx.json()) {
        out << "{\"title\": " << jsonString(e.title) << ", \"category\": " << jsonString(e.category)
            << ", \"fields\": [";
        // In JSON, value 2 is null unless --show-password is given, even when it is empty.
        for (size_t n = 0; n < 4; ++n) {
            out << (n ? ", " : "") << "{\"label\": " << jsonString(e.labels[n]) << ", \"value\": "
                << (n == 1 && !reveal ? std::string("null") : jsonString(e.values[n])) << "}";
        }
        out << "]";
        if (code) {
            out << ", \"totp\": " << jsonString(*code);
        }
        out << "}\n";
        return kExitOk;
    }
    std::vector<std::pair<std::string, std::string>> rows{{"Entry Title:", printable(e.title)},
                                                          {"Category:", printable(e.category)}};
    for (size_t n = 0; n < 4; ++n) {
        // In the table, an empty value 2 shows as empty instead of the mask.
        rows.emplace_back(printable(labelOf(e, n)), n == 1 && !reveal && !e.values[n].empty()
                                                        ? std::string(kMask)
                                                        : printable(e.values[n], true));
    }
    // width is the widest label by displayWidth, and each label is padded to width plus one space.
    // With "Entry Title:" (12) the widest, "Category:" (9) gets four spaces.
    size_t width = 0;
    for (const auto& [label, value] : rows) {
        width = std::max(width, displayWidth(label));
    }
    for (const auto& [label, value] : rows) {
        const std::string pad(width - displayWidth(label) + 1, ' ');
        out << label << pad;
        // Lines after the first of a value line up under its start.
        for (char c : value) {
            out << c;
            if (c == '\n') {
                out << std::string(width + 1, ' ');
            }
        }
        out << "\n";
    }
    return kExitOk;
}

// --attribute takes a value and has the short form -a; --show-password and --totp take none.
const Registration registration{
    Command{.name = "show",
            .summary = "print an entry",
            .help = kHelp,
            .usage = kUsage,
            .options = {{"--show-password"}, {"--attribute", true, false, "-a"}, {"--totp"}},
            .minArgs = 1,
            .maxArgs = 1,
            .needs = Needs::UserWithEntries,
            .act = &act}};

} // namespace

} // namespace quorvel::cli

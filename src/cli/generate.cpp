// quorvel-cli generate: prints a new random password or passphrase.

#include "cli/commands.hpp"
#include "cli/context.hpp"
#include "generate/generator.hpp"
#include "store/secret.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace quorvel::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: quorvel-cli generate [--length N] [--no-lower] [--no-upper] [--no-digits]\n"
    "                            [--no-symbols] [--exclude-look-alike] [--json]\n"
    "       quorvel-cli generate --passphrase [--words N] [--separator S] [--json]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli generate [--length N] [--no-lower] [--no-upper] [--no-digits]\n"
    "                            [--no-symbols] [--exclude-look-alike] [--json]\n"
    "       quorvel-cli generate --passphrase [--words N] [--separator S] [--json]\n\n"
    "Prints a new random password on standard output and its estimated entropy on standard\n"
    "error. Every choice comes from the system's cryptographic random source.\n\n"
    "  --length N            8 to 128 characters (default 20)\n"
    "  --no-lower, --no-upper, --no-digits, --no-symbols\n"
    "                        leave out lower-case letters, capitals, digits or symbols; the\n"
    "                        password holds at least one character of every class left\n"
    "  --exclude-look-alike  leave out characters easily taken for one another (0 O o I l 1 |)\n"
    "  --passphrase          words from a word list instead (\"--words N\" implies it)\n"
    "  --words N             3 to 40 words (default 6)\n"
    "  --separator S         between the words (default \"-\")\n"
    "  --json                prints {\"password\": TEXT, \"entropy_bits\": BITS}\n\n"
    "Exit status: 0 on success, 2 on wrong usage.\n";

// The whole text must be a decimal int: "12" gives 12 and "-5" gives -5, which checkOptions then
// judges. "12abc", " 12", "+12" and values that overflow int give nullopt, and the caller turns
// that into a usage error.
std::optional<int> number(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

int act(Context& ctx) {
    std::ostream& out = ctx.out();
    std::ostream& err = ctx.err();
    const Arguments& a = ctx.args();
    // Any of the three options selects passphrase mode, so "--words 8" alone gives eight words
    // without --passphrase.
    const bool phrase = a.has("--passphrase") || a.has("--words") || a.has("--separator");
    generate::Generated result;
    if (phrase) {
        // Options that only shape a password are refused in passphrase mode instead of being
        // silently ignored.
        for (const char* option : {"--length", "--no-lower", "--no-upper", "--no-digits",
                                   "--no-symbols", "--exclude-look-alike"}) {
            if (a.has(option)) {
                return ctx.usageError(std::string(option) + " does not apply to a passphrase");
            }
        }
        generate::PassphraseOptions options;
        if (auto words = a.value("--words")) {
            auto n = number(*words);
            if (!n) {
                return ctx.usageError("--words needs a number");
            }
            // Only the parsing is done here; the range is left to checkOptions, so "--words 2"
            // parses and is then refused there with the usage exit code.
            options.words = *n;
        }
        // Without --separator the default already in options is kept.
        options.separator = a.value("--separator").value_or(options.separator);
        if (auto problem = generate::checkOptions(options)) {
            return ctx.usageError(*problem);
        }
        result = generate::passphrase(options);
    } else {
        generate::PasswordOptions options;
        if (auto length = a.value("--length")) {
            auto n = number(*length);
            if (!n) {
                return ctx.usageError("--length needs a number");
            }
            options.length = *n;
        }
        // Every character class is on unless its --no- option is given; whether too few are left
        // is decided by checkOptions.
        options.lower = !a.has("--no-lower");
        options.upper = !a.has("--no-upper");
        options.digits = !a.has("--no-digits");
        options.symbols = !a.has("--no-symbols");
        options.excludeLookAlike = a.has("--exclude-look-alike");
        if (auto problem = generate::checkOptions(options)) {
            return ctx.usageError(*problem);
        }
        result = generate::password(options);
    }
    // JSON gets one rounded decimal and text gets the floor: 77.96 bits prints "78.0" in JSON but
    // "77 bits" on the terminal.
    char bits[32];
    std::snprintf(bits, sizeof bits, "%.1f", result.entropyBits);
    if (ctx.json()) {
        out << "{\"password\": " << jsonString(result.text) << ", \"entropy_bits\": " << bits
            << "}\n";
    } else {
        // The password goes to standard output and the estimate to standard error, so piping
        // standard output captures the password alone.
        out << result.text << "\n";
        err << "Estimated entropy: " << static_cast<long>(std::floor(result.entropyBits))
            << " bits\n";
    }
    // The text is wiped after both output paths, before returning.
    store::wipe(result.text);
    return kExitOk;
}

// With no needs and no check, generate never signs in and reads no user's files.
const Registration registration{Command{.name = "generate",
                                        .summary = "print a new random password or passphrase",
                                        .help = kHelp,
                                        .usage = kUsage,
                                        .options = {{"--length", true},
                                                    {"--no-lower"},
                                                    {"--no-upper"},
                                                    {"--no-digits"},
                                                    {"--no-symbols"},
                                                    {"--exclude-look-alike"},
                                                    {"--passphrase"},
                                                    {"--words", true},
                                                    {"--separator", true}},
                                        .act = &act}};

} // namespace

} // namespace quorvel::cli

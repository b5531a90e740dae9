#include "totp/totp.hpp"
#include "text/hex.hpp"

#include "text/text.hpp"

// liboath (OATH Toolkit) computes the codes: it implements HOTP and TOTP (RFC 4226, RFC 6238)
// with HMAC-SHA-1, -SHA-256 and -SHA-512 and decodes Base32, which is all a one-time code
// needs. libsodium, our other cryptographic library, has HMAC-SHA-256 and -SHA-512 but no
// HMAC-SHA-1, the algorithm of nearly every code in use.
#include <liboath/oath.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace quorvel::totp {

namespace {

constexpr std::string_view kScheme = "otpauth://";
constexpr std::string_view kTotpPrefix = "otpauth://totp/";

// oath_init runs at most once per process, even when codes are computed from several threads; its
// result is ignored.
void initOath() {
    static std::once_flag once;
    std::call_once(once, [] { (void)oath_init(); });
}

// Each byte is cast to unsigned char before std::tolower, since passing a negative char value is
// undefined.
bool startsWithIgnoreCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// Only blanks, tabs, CR and LF are removed, and only at the two ends. The result is a view into s,
// which notesWithTotp relies on.
std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Percent-decoding of a URI part ("+" in a query stays a plus: secrets never hold one, and
// labels written by other programs use %20 for blanks). nullopt for a broken escape.
std::optional<std::string> percentDecoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Each escape needs two more characters: "a%4" (i=1, size 3) fails, while "%41" (i=0, size
        // 3) decodes.
        if (i + 2 >= s.size()) {
            return std::nullopt;
        }
        const int hi = text::hexValue(s[i + 1]);
        const int lo = text::hexValue(s[i + 2]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// A positive number made of digits only, or nullopt.
std::optional<unsigned long> number(std::string_view s) {
    unsigned long value = 0;
    // std::from_chars on an unsigned type refuses a sign, so "-5" and "+5" fail like letters do. A
    // trailing character, as in "6x", fails the end check.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

// Decodes a Base32 secret: letter case, blanks, dashes and "=" padding are ignored. Empty on
// failure.
store::SecretText decodeBase32(std::string_view text) {
    // Blanks, tabs, dashes and any "=" are dropped before the length is counted, so grouped or
    // lower-case secrets decode the same.
    std::string clean;
    clean.reserve(text.size() + 8);
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '-' || c == '=') {
            continue;
        }
        clean += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    store::SecretText secret;
    if (clean.empty()) {
        return secret;
    }
    // The text is padded with "=" to whole groups of eight characters for liboath. For example, 10
    // characters get 6 "=" and become 16.
    while (clean.size() % 8 != 0) {
        clean += '=';
    }
    initOath();
    char* out = nullptr;
    size_t length = 0;
    // An empty result is returned for a decoding failure as well as for empty input. The caller
    // cannot tell the two apart, and both count as invalid.
    if (oath_base32_decode(clean.data(), clean.size(), &out, &length) == OATH_OK &&
        out != nullptr) {
        secret.assign(std::string_view(out, length));
    }
    // liboath's output buffer is zeroed and freed here on every path where it was allocated.
    if (out != nullptr) {
        sodium_memzero(out, length);
        std::free(out);
    }
    store::wipe(clean);
    return secret;
}

} // namespace

std::string_view algorithmName(Algorithm algorithm) {
    switch (algorithm) {
    case Algorithm::Sha256:
        return "SHA256";
    case Algorithm::Sha512:
        return "SHA512";
    case Algorithm::Sha1:
        break;
    }
    return "SHA1";
}

// Scans line by line, with CR and LF each ending a line, so "\r\n" yields an empty line in between
// that never matches. Empty notes are checked once as a single empty line.
std::optional<std::string_view> findTotpLine(std::string_view notes) {
    size_t start = 0;
    while (start <= notes.size()) {
        size_t end = notes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = notes.size();
        }
        const std::string_view line = trimmed(notes.substr(start, end - start));
        if (startsWithIgnoreCase(line, kScheme)) {
            return line;
        }
        // When end is notes.size(), start passes it and the loop ends.
        start = end + 1;
    }
    return std::nullopt;
}

ParsedTotp parseTotpUri(std::string_view uri) {
    ParsedTotp result;
    uri = trimmed(uri);
    if (!startsWithIgnoreCase(uri, kScheme)) {
        result.error = "it is no otpauth:// address";
        return result;
    }
    if (!startsWithIgnoreCase(uri, kTotpPrefix)) {
        result.error = "only time-based codes (otpauth://totp/) are supported";
        return result;
    }
    std::string_view rest = uri.substr(kTotpPrefix.size());
    const size_t question = rest.find('?');
    const std::string_view labelPart = rest.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);

    TotpParams params;
    const auto label = percentDecoded(labelPart);
    if (!label) {
        result.error = "its label has a broken %-escape";
        return result;
    }
    // "Bank:me@x" gives issuer "Bank" and account "me@x". The split happens after
    // percent-decoding, so an encoded "%3A" splits the label as well.
    if (const size_t colon = label->find(':'); colon != std::string::npos) {
        params.issuer = std::string(trimmed(std::string_view(*label).substr(0, colon)));
        params.account = std::string(trimmed(std::string_view(*label).substr(colon + 1)));
    } else {
        params.account = *label;
    }

    bool haveSecret = false;
    size_t start = 0;
    // Pairs are separated by "&"; empty pairs, as in "a=1&&b=2", are skipped. A key that appears
    // twice keeps its later value.
    while (start < query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) {
            end = query.size();
        }
        const std::string_view pair = query.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) {
            continue;
        }
        const size_t eq = pair.find('=');
        // A pair without "=" gets an empty value. For "secret" that is refused as invalid Base32.
        const std::string key = text::foldCase(pair.substr(0, eq));
        auto value =
            percentDecoded(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (!value) {
            result.error = "its " + key + " has a broken %-escape";
            return result;
        }
        if (key == "secret") {
            params.secret = decodeBase32(*value);
            store::wipe(*value);
            if (params.secret.empty()) {
                result.error = "its secret is not valid Base32";
                return result;
            }
            haveSecret = true;
        } else if (key == "algorithm") {
            const std::string name = upper(*value);
            if (name == "SHA1" || name == "SHA-1") {
                params.algorithm = Algorithm::Sha1;
            } else if (name == "SHA256" || name == "SHA-256") {
                params.algorithm = Algorithm::Sha256;
            } else if (name == "SHA512" || name == "SHA-512") {
                params.algorithm = Algorithm::Sha512;
            } else {
                result.error = "its algorithm \"" + *value + "\" is not SHA1, SHA256 or SHA512";
                return result;
            }
        } else if (key == "digits") {
            const auto n = number(*value);
            if (!n || *n < static_cast<unsigned long>(kMinDigits) ||
                *n > static_cast<unsigned long>(kMaxDigits)) {
                result.error = "its digits \"" + *value + "\" are not 6, 7 or 8";
                return result;
            }
            params.digits = static_cast<int>(*n);
        } else if (key == "period") {
            const auto n = number(*value);
            // The period must lie from 1 to kMaxPeriod seconds, so "0" is refused.
            if (!n || *n < 1 || *n > kMaxPeriod) {
                result.error = "its period \"" + *value + "\" is not 1 to 86400 seconds";
                return result;
            }
            params.period = static_cast<unsigned>(*n);
        } else if (key == "issuer") {
            // An issuer in the query is read after the label, so it replaces an issuer taken from
            // the label.
            params.issuer = *value;
        }
        // Other keys (image, color, counter of other kinds) do not change the code.
    }
    // Algorithm, digits and period may be left out and keep the TotpParams defaults; only the
    // secret is required.
    if (!haveSecret) {
        result.error = "it has no secret";
        return result;
    }
    result.params = std::move(params);
    return result;
}

// Parameters that did not come from parseTotpUri are checked again here, so a zero period or an
// out-of-range digit count yields an empty code.
std::string totpCode(const TotpParams& params, std::time_t now) {
    if (params.secret.empty() || params.digits < kMinDigits || params.digits > kMaxDigits ||
        params.period == 0) {
        return {};
    }
    initOath();
    // Flags 0 selects HMAC-SHA-1 in liboath.
    int flags = 0;
    if (params.algorithm == Algorithm::Sha256) {
        flags = OATH_TOTP_HMAC_SHA256;
    } else if (params.algorithm == Algorithm::Sha512) {
        flags = OATH_TOTP_HMAC_SHA512;
    }
    // The buffer holds the longest code plus its terminator, and is zeroed first.
    char code[kMaxDigits + 1] = {};
    const std::string_view secret = params.secret.view();
    if (oath_totp_generate2(secret.data(), secret.size(), now, params.period, 0,
                            static_cast<unsigned>(params.digits), flags, code) != OATH_OK) {
        return {};
    }
    // The returned string has exactly params.digits characters.
    return std::string(code, static_cast<size_t>(params.digits));
}

unsigned secondsLeft(const TotpParams& params, std::time_t now) {
    if (params.period == 0) {
        return 0;
    }
    const auto period = static_cast<long long>(params.period);
    // With period 30, now 100 gives 10 seconds into the period and 20 left, and now 90 gives 30
    // left. A negative time such as -5 has a remainder of -5, which becomes 25, leaving 5.
    long long into = static_cast<long long>(now) % period;
    if (into < 0) {
        into += period;
    }
    return static_cast<unsigned>(period - into);
}

std::string totpProblem(std::string_view title, std::string_view error) {
    return "The one-time code of \"" + std::string(title) +
           "\" cannot be read: " + std::string(error) + ".";
}

namespace {

// Percent-encodes a label part: letters, digits and "-._~" stay.
std::string percentEncoded(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        // The characters kept are the unreserved set. "My Bank" becomes "My%20Bank", and ":"
        // becomes "%3A".
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

std::optional<std::string> uriForInput(std::string_view input, std::string_view title,
                                       std::string& error) {
    input = trimmed(input);
    if (startsWithIgnoreCase(input, kScheme)) {
        const ParsedTotp parsed = parseTotpUri(input);
        if (!parsed.ok()) {
            error = parsed.error;
            return std::nullopt;
        }
        // The trimmed input is returned exactly as typed, not rebuilt from the parsed values.
        return std::string(input);
    }
    std::string secret;
    for (char c : input) {
        if (c == ' ' || c == '\t' || c == '-') {
            continue;
        }
        secret += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Trailing padding is removed from the secret; the URI carries it without padding.
    while (!secret.empty() && secret.back() == '=') {
        secret.pop_back();
    }
    // The secret is decoded only to check that it is valid; the decoded bytes are discarded.
    if (secret.empty() || decodeBase32(secret).empty()) {
        store::wipe(secret);
        error = "the secret is not valid Base32";
        return std::nullopt;
    }
    // The title goes into the label percent-encoded. A title with a colon reads back as issuer and
    // account when parsed.
    std::string uri = std::string(kTotpPrefix) + percentEncoded(title) + "?secret=" + secret +
                      "&algorithm=SHA1&digits=6&period=30";
    store::wipe(secret);
    return uri;
}

// findTotpLine returns a view into notes, so the difference between the two pointers is the line's
// offset.
std::string notesWithTotp(std::string_view notes, std::string_view uri) {
    if (const auto line = findTotpLine(notes)) {
        const size_t at = static_cast<size_t>(line->data() - notes.data());
        return std::string(notes.substr(0, at)) + std::string(uri) +
               std::string(notes.substr(at + line->size()));
    }
    if (notes.empty()) {
        return std::string(uri);
    }
    std::string out(notes);
    // A line break is added only when the notes do not already end with one.
    if (out.back() != '\n') {
        out += '\n';
    }
    return out + std::string(uri);
}

} // namespace quorvel::totp

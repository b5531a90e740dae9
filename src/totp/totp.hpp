#pragma once
// One-time codes (TOTP, RFC 6238) of entries. An entry keeps its code's secret as an
// "otpauth://totp/LABEL?secret=BASE32&..." URI on a line of its own in value 4 (the notes), the
// way pass-otp keeps it in a password file, so the record layout stays as it is and the URI
// travels with CSV export and backups. The line may stand anywhere among the notes; surrounding
// blanks are ignored.
//
// Typical use:
//   if (auto line = findTotpLine(entry.values[3])) {
//       auto parsed = parseTotpUri(*line);
//       if (parsed.ok()) show(totpCode(*parsed.params, time(nullptr)));
//       else report(totpProblem(entry.title, parsed.error));
//   }

#include "store/secret.hpp"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::totp {

enum class Algorithm { Sha1, Sha256, Sha512 };

inline constexpr int kMinDigits = 6;
inline constexpr int kMaxDigits = 8;
inline constexpr unsigned kDefaultPeriod = 30;
// A period longer than a day is no one-time code any more.
inline constexpr unsigned kMaxPeriod = 86400;

struct TotpParams {
    // The decoded secret (not Base32).
    store::SecretText secret;
    Algorithm algorithm = Algorithm::Sha1;
    int digits = kMinDigits;
    unsigned period = kDefaultPeriod;
    std::string issuer;
    std::string account;
};

struct ParsedTotp {
    std::optional<TotpParams> params;
    // Why the URI was refused, when it was.
    std::string error;
    bool ok() const { return params.has_value(); }
};

// The first line of notes that starts with "otpauth://" (letter case ignored), without its
// surrounding blanks; nullopt when there is none.
std::optional<std::string_view> findTotpLine(std::string_view notes);

// Reads an otpauth://totp/ URI: secret (Base32, letter case, blanks and "=" padding ignored),
// algorithm (SHA1, SHA256, SHA512), digits (6 to 8), period (1 to 86400 seconds), issuer. A URI
// of another kind (hotp), a missing or undecodable secret and values out of range are refused
// with the reason.
ParsedTotp parseTotpUri(std::string_view uri);

// The code at the Unix time now, zero-padded to params.digits. Empty when the code cannot be
// computed (an empty secret).
std::string totpCode(const TotpParams& params, std::time_t now);

// Seconds until the code at now is replaced (1 to period).
unsigned secondsLeft(const TotpParams& params, std::time_t now);

// The message for an entry whose URI cannot be read.
std::string totpProblem(std::string_view title, std::string_view error);

// The URI for a secret typed or pasted by the user: an otpauth://totp/ URI is checked and kept
// as it is; anything else is taken as a Base32 secret (blanks and dashes dropped) of a code
// with the usual settings (SHA-1, 6 digits, 30 seconds), labelled with the entry's title.
// nullopt with the reason in error when neither reads.
std::optional<std::string> uriForInput(std::string_view input, std::string_view title,
                                       std::string& error);

// The notes with uri on the line of the first otpauth:// line, or appended on a line of its
// own when there is none.
std::string notesWithTotp(std::string_view notes, std::string_view uri);

// The name of the algorithm as URIs and oathtool spell it ("SHA1", "SHA256", "SHA512").
std::string_view algorithmName(Algorithm algorithm);

} // namespace quorvel::totp

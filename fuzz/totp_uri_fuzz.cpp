// The notes of an entry (typed, or imported from a CSV or KeePass file) with an otpauth:// line:
// finding and reading it never crashes; a URI that reads gives a code of its number of digits,
// and a refused one says why.

#include "loader_support.hpp"
#include "totp/totp.hpp"

#include <cctype>
#include <cstdint>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view notes(reinterpret_cast<const char*>(data), size);
    const auto line = totp::findTotpLine(notes);
    if (!line) {
        return 0;
    }
    const totp::ParsedTotp parsed = totp::parseTotpUri(*line);
    if (!parsed.ok()) {
        fuzz::require(!parsed.error.empty(), "a refusal without a reason");
        return 0;
    }
    const auto& p = *parsed.params;
    fuzz::require(p.digits >= totp::kMinDigits && p.digits <= totp::kMaxDigits, "digits");
    fuzz::require(p.period >= 1 && p.period <= totp::kMaxPeriod, "period");
    const std::string code = totp::totpCode(p, 1700000000);
    fuzz::require(code.size() == static_cast<size_t>(p.digits), "a code of the wrong length");
    for (char c : code) {
        fuzz::require(std::isdigit(static_cast<unsigned char>(c)) != 0, "a code with a non-digit");
    }
    const unsigned left = totp::secondsLeft(p, 1700000000);
    fuzz::require(left >= 1 && left <= p.period, "seconds left out of range");
    return 0;
}

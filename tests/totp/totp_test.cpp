/*
 * Checks the one-time code functions against fixed test vectors and against the oathtool program,
 * and checks URI parsing and its refusals, finding and replacing the code line in notes, building
 * a URI from user input, and the countdown. Secrets are Base32-encoded with liboath and placed in
 * otpauth URIs; parsed() turns each URI into TotpParams, and totpCode computes the code at a given
 * time. oathtool runs through a shell pipe with the same parameters and its error output included,
 * so a missing or failing tool shows up as a mismatch.
 */
#include "totp/totp.hpp"

#include <liboath/oath.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quorvel::totp {
namespace {

// Encodes with liboath and strips the '=' padding so the secret can stand in a URI; for example
// the 20-byte seed gives exactly 32 characters, while the 32-byte seed gives 52 plus four '=' that
// are dropped.
std::string base32(std::string_view bytes) {
    char* out = nullptr;
    size_t length = 0;
    EXPECT_EQ(oath_base32_encode(bytes.data(), bytes.size(), &out, &length), OATH_OK);
    std::string s(out, length);
    // The encoder hands back a buffer for the caller to free.
    std::free(out);
    while (!s.empty() && s.back() == '=') {
        s.pop_back();
    }
    return s;
}

// Returns the parsed params, or default-constructed params after recording a failure that names
// the URI and the parser's reason, so a test goes on to report its other checks.
TotpParams parsed(const std::string& uri) {
    ParsedTotp p = parseTotpUri(uri);
    EXPECT_TRUE(p.ok()) << uri << ": " << p.error;
    return p.ok() ? std::move(*p.params) : TotpParams{};
}

// RFC 6238, appendix B: the seeds of the three hashes and the 8-digit codes at six times.
TEST(Totp, Rfc6238VectorsForAllThreeHashes) {
    // ASCII digit strings of 20, 32 and 64 bytes, one for each hash.
    const std::string seed1 = "12345678901234567890";
    const std::string seed256 = "12345678901234567890123456789012";
    const std::string seed512 = "1234567890123456789012345678901234567890123456789012345678901234";
    struct Row {
        std::time_t time;
        const char* sha1;
        const char* sha256;
        const char* sha512;
    };
    const Row rows[] = {
        {59, "94287082", "46119246", "90693936"},
        {1111111109, "07081804", "68084774", "25091201"},
        {1111111111, "14050471", "67062674", "99943326"},
        {1234567890, "89005924", "91819424", "93441116"},
        {2000000000, "69279037", "90698825", "38618901"},
        {20000000000LL, "65353130", "77737706", "47863826"},
    };
    // No algorithm or period is given, so the vectors only match if the defaults are SHA1 and 30
    // seconds.
    const TotpParams p1 = parsed("otpauth://totp/RFC?secret=" + base32(seed1) + "&digits=8");
    const TotpParams p256 =
        parsed("otpauth://totp/RFC?secret=" + base32(seed256) + "&digits=8&algorithm=SHA256");
    // The algorithm name is accepted in lower case.
    const TotpParams p512 = parsed("otpauth://totp/RFC?secret=" + base32(seed512) +
                                   "&digits=8&algorithm=sha512&period=30");
    EXPECT_EQ(p256.algorithm, Algorithm::Sha256);
    EXPECT_EQ(p512.algorithm, Algorithm::Sha512);
    for (const Row& row : rows) {
        EXPECT_EQ(totpCode(p1, row.time), row.sha1) << row.time;
        EXPECT_EQ(totpCode(p256, row.time), row.sha256) << row.time;
        EXPECT_EQ(totpCode(p512, row.time), row.sha512) << row.time;
    }
    // Six digits are the last six of the eight.
    TotpParams six = parsed("otpauth://totp/RFC?secret=" + base32(seed1));
    // The code is the truncated value modulo 10 to the power of digits, so 94287082 at six digits
    // keeps 287082.
    EXPECT_EQ(totpCode(six, 59), "287082");
}

// Passes the algorithm, digits, period and a fixed time (-N @seconds) to the tool, with the secret
// as Base32 (-b).
std::string oathtool(const TotpParams& p, const std::string& secretBase32, std::time_t now) {
    const std::string command = "oathtool --totp=" + std::string(algorithmName(p.algorithm)) +
                                " -b -d " + std::to_string(p.digits) + " -s " +
                                std::to_string(p.period) + "s -N @" + std::to_string(now) + " " +
                                secretBase32 + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "(no oathtool)";
    }
    std::string out;
    std::array<char, 128> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        out += buffer.data();
    }
    pclose(pipe);
    // Drops the trailing line ending so the output compares with totpCode's result.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

// The codes of URIs as other programs write them agree with the real oathtool.
TEST(Totp, CodesAgreeWithOathtool) {
    struct Case {
        std::string uri;
        std::string secret; // as oathtool takes it
    };
    // Covers an issuer prefix, a percent-encoded label, a lower-case secret, an upper-case scheme
    // and keys, a percent-encoded padded secret that oathtool takes unpadded, and a 5-character
    // secret, with 7 digits and periods of 1, 45, 60 and 90.
    const Case cases[] = {
        {"otpauth://totp/Example:alice@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Example",
         "JBFHX9CSUMMI2IFV"},
        {"otpauth://totp/ACME%20Co:john.doe@email.com?secret=HXDMVJECJJWSRB3HWIZR4IFUGFTMXBOZ"
         "&issuer=ACME%20Co&algorithm=SHA1&digits=6&period=30",
         "HXDMVJECJJWSRB3HWIZR4IFUGFTMXBOZ"},
        {"otpauth://totp/x?secret=jbakq3syrdoz7pza&algorithm=SHA256&digits=7&period=60",
         "JBFHX9CSUMMI2IFV"},
        {"OTPAUTH://TOTP/y?SECRET=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&ALGORITHM=SHA512&DIGITS=8"
         "&PERIOD=45",
         "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"},
        {"otpauth://totp/z?period=1&secret=MFRGGZDFMZTWQ2LK%3D%3D%3D&digits=6", "MFRGGZDFMZTWQ2LK"},
        {"otpauth://totp/odd?secret=MFRGG&algorithm=SHA256&digits=8&period=90", "MFRGG"},
    };
    // Includes time 0 and 4102444800, which is past the signed 32-bit range (2147483647).
    const std::time_t times[] = {0, 59, 1700000000, 1893456000, 4102444800LL};
    for (const Case& c : cases) {
        const TotpParams p = parsed(c.uri);
        for (const std::time_t t : times) {
            EXPECT_EQ(totpCode(p, t), oathtool(p, c.secret, t)) << c.uri << " at " << t;
        }
    }
}

TEST(Totp, MalformedUrisAreRefusedWithAReason) {
    // In order: the hotp type, no secret, an empty secret, a non-Base32 secret, 5 and 9 digits (6
    // to 8 are accepted elsewhere), non-numeric digits, zero, negative and overflowing periods, an
    // unknown algorithm, broken percent escapes in the label and the secret, and another scheme.
    const char* bad[] = {
        "otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&counter=1",
        "otpauth://totp/x?issuer=NoSecret",
        "otpauth://totp/x?secret=",
        "otpauth://totp/x?secret=not*base32!",
        "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=5",
        "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=9",
        "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=six",
        "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=0",
        "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=-30",
        "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=99999999999999999999",
        "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=MD5",
        "otpauth://totp/x%2?secret=JBFHX9CSUMMI2IFV",
        "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV%",
        "https://example.com/?secret=JBFHX9CSUMMI2IFV",
    };
    for (const char* uri : bad) {
        const ParsedTotp p = parseTotpUri(uri);
        EXPECT_FALSE(p.ok()) << uri;
        EXPECT_FALSE(p.error.empty()) << uri;
    }
    // Puts the title in quotes and adds the final full stop to the reason.
    EXPECT_EQ(totpProblem("Bank", "it has no secret"),
              "The one-time code of \"Bank\" cannot be read: it has no secret.");
}

TEST(Totp, TheLineIsFoundAnywhereInTheNotes) {
    const std::string uri = "otpauth://totp/a?secret=JBFHX9CSUMMI2IFV";
    EXPECT_EQ(findTotpLine(uri), uri);
    // Leading and trailing spaces and CRLF line endings are trimmed from the line found.
    EXPECT_EQ(findTotpLine("first line\r\n   " + uri + "  \r\nlast"), uri);
    // The scheme is matched regardless of case, and the line is returned as written.
    EXPECT_EQ(findTotpLine("recovery codes: 1 2 3\n\nOTPAUTH://totp/b?secret=MFRGG"),
              "OTPAUTH://totp/b?secret=MFRGG");
    // Only a line that begins with the scheme counts; one in mid-sentence is not found.
    EXPECT_FALSE(findTotpLine("see otpauth://totp/a?secret=X in the middle"));
    EXPECT_FALSE(findTotpLine(""));

    // Adding a code replaces the line there is, or appends one.
    EXPECT_EQ(notesWithTotp("", uri), uri);
    EXPECT_EQ(notesWithTotp("pin 1234", uri), "pin 1234\n" + uri);
    // An existing line is replaced in place, keeping its surrounding spaces and the other lines.
    EXPECT_EQ(notesWithTotp("pin\n otpauth://totp/old?secret=MFRGG \nend", uri),
              "pin\n " + uri + " \nend");
}

TEST(Totp, InputBecomesAUri) {
    std::string error;
    // Spaces and dashes are dropped and the letters uppercased; the title becomes the
    // percent-encoded label, with '/' as %2F and ü as its two UTF-8 bytes.
    const auto fromSecret = uriForInput("jbsw y3dp-ehpk 3pxp", "My Bank/ü", error);
    ASSERT_TRUE(fromSecret) << error;
    EXPECT_EQ(*fromSecret, "otpauth://totp/My%20Bank%2F%C3%BC?secret=JBFHX9CSUMMI2IFV"
                           "&algorithm=SHA1&digits=6&period=30");
    const TotpParams p = parsed(*fromSecret);
    // Parsing the built URI decodes the label back to the exact title.
    EXPECT_EQ(p.account, "My Bank/ü");
    EXPECT_EQ(totpCode(p, 59), oathtool(p, "JBFHX9CSUMMI2IFV", 59));

    const std::string uri = "otpauth://totp/I:a?secret=MFRGG&digits=8";
    // A whole URI as input is trimmed and kept as written; the title is not used.
    EXPECT_EQ(uriForInput("  " + uri + "\n", "ignored", error), uri);
    EXPECT_FALSE(uriForInput("otpauth://totp/x?digits=8", "t", error));
    // The error is the bare reason, without the sentence totpProblem builds.
    EXPECT_EQ(error, "it has no secret");
    // Text that is neither a URI nor Base32 is refused, and so is empty input.
    EXPECT_FALSE(uriForInput("hello world!", "t", error));
    EXPECT_FALSE(uriForInput("", "t", error));
}

TEST(Totp, SecondsLeftCountDownToTheNextCode) {
    TotpParams p = parsed("otpauth://totp/a?secret=MFRGG&period=30");
    // Counts down period - (t mod period): 30 at t=0, 1 at 29, and 30 again at 30, where the next
    // step begins.
    EXPECT_EQ(secondsLeft(p, 0), 30u);
    EXPECT_EQ(secondsLeft(p, 29), 1u);
    EXPECT_EQ(secondsLeft(p, 30), 30u);
    // 30 and 59 lie in the same step, so their codes agree; 29 and 30 straddle a boundary.
    EXPECT_EQ(totpCode(p, 30), totpCode(p, 59));
    EXPECT_NE(totpCode(p, 29), totpCode(p, 30));
}

} // namespace
} // namespace quorvel::totp

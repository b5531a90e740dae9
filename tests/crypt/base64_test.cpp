/*
 * Checks the Base64 encoder and decoder against libsodium's original-alphabet, padded variant.
 * Random inputs of many sizes must encode to the same text and decode back, through both the
 * default and the scalar paths. Every malformed text is refused by both, and a refused decode
 * leaves its output string empty.
 */
#include "crypt/base64.hpp"

#include <sodium.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

std::string randomBytes(std::size_t n) {
    std::string s(n, '\0');
    randombytes_buf(s.data(), n);
    return s;
}

std::string sodiumEncode(const std::string& bytes) {
    // The length that libsodium reports includes a terminating NUL, which is removed below.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back(); // the terminating NUL
    return out;
}

TEST(Base64, AgreesWithLibsodiumOnRandomData) {
    ASSERT_GE(sodium_init(), 0);
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 100; ++n) {
        sizes.push_back(n);
    }
    // Sizes 0 to 100 cover every tail length. 65553, 65554 and 65555 leave remainders 0, 1 and 2
    // when divided by 3, and 1 << 20 and one more leave 1 and 2.
    sizes.insert(sizes.end(), {65553, 65554, 65555, 1u << 20, (1u << 20) + 1});
    for (const std::size_t n : sizes) {
        const std::string bytes = randomBytes(n);
        const std::string expected = sodiumEncode(bytes);
        ASSERT_EQ(crypt::encodeBase64(bytes), expected) << n << " bytes";
        std::string back;
        ASSERT_TRUE(crypt::decodeBase64(expected, back)) << n << " bytes";
        ASSERT_EQ(back, bytes) << n << " bytes";
        // The code for processors without AVX2.
        const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
        std::string text(crypt::base64Length(n), '\0');
        ASSERT_EQ(crypt::encodeBase64Scalar(in, n, text.data()), text.size());
        ASSERT_EQ(text, expected) << n << " bytes";
        // The buffer gets three bytes of room beyond n. Only the first `written` bytes are
        // compared.
        std::string scalar(n + 3, '\0');
        std::size_t written = 0;
        ASSERT_TRUE(crypt::decodeBase64Scalar(
            expected, reinterpret_cast<unsigned char*>(scalar.data()), written));
        ASSERT_EQ(scalar.substr(0, written), bytes) << n << " bytes";
    }
}

TEST(Base64, RefusesWhatLibsodiumRefuses) {
    ASSERT_GE(sodium_init(), 0);
    const char* bad[] = {
        "QQ",       // length not a multiple of 4
        "QQ=A",     // padding in the middle
        "QR==",     // padding bits not zero
        "QUI=QUJD", // padding before the end
        "QU I",     // a space
        "QUJD\n",   // a line end
        "QU-_",     // the URL alphabet
        "====",     "A===",
    };
    for (const char* text : bad) {
        // The output is filled beforehand to show that a refusal clears it.
        std::string out = "left over";
        EXPECT_FALSE(crypt::decodeBase64(text, out)) << text;
        EXPECT_TRUE(out.empty()) << text;
        unsigned char bin[16];
        size_t len = 0;
        const char* end = nullptr;
        // libsodium counts as accepting only if it returns 0 and its end pointer reaches the end
        // of the text. With no ignore set, it stops at the first character outside the alphabet.
        const bool sodiumTakes =
            sodium_base642bin(bin, sizeof bin, text, std::strlen(text), nullptr, &len, &end,
                              sodium_base64_VARIANT_ORIGINAL) == 0 &&
            end == text + std::strlen(text);
        EXPECT_FALSE(sodiumTakes) << text;
    }
    std::string out;
    // An empty text is valid and decodes to empty bytes.
    EXPECT_TRUE(crypt::decodeBase64("", out));
    EXPECT_TRUE(out.empty());

    // A character outside the alphabet anywhere in a long text, where 32 characters are
    // decoded at once.
    const std::string good = crypt::encodeBase64(randomBytes(3000));
    for (const char bad : {'\n', ' ', '=', '-', '_', '\0', '\x80', '\xff', '.', '@', '[', '`'}) {
        // 3000 bytes encode to 4000 characters. A step of 97 is 1 more than 3 × 32, so each probe
        // lands one position further into its 32-character block.
        for (std::size_t at = 0; at < good.size(); at += 97) {
            std::string text = good;
            text[at] = bad;
            EXPECT_FALSE(crypt::decodeBase64(text, out)) << int(bad) << " at " << at;
        }
    }
}

} // namespace

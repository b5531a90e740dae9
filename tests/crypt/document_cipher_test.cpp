/*
 * Checks the chunked document cipher. Its output is a single Base64 text holding a mark and
 * header, then the chunks, each carrying a tag. Encipherer and Decipherer take input in pieces of
 * any size and pass their output to a sink. Tests check the exact stored length, refusal of
 * altered, truncated, reordered or foreign text, tolerance of trailing line ends, and a Sink error
 * when the sink rejects output.
 */
#include "crypt/base64.hpp"
#include "crypt/document_cipher.hpp"
#include "store/cipher.hpp"

#include <sodium.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvel;

namespace {

// Every key byte equals `fill`, so different fills give different keys.
crypt::DocumentKey keyOf(unsigned char fill) {
    unsigned char bytes[crypt::DocumentKey::kSize];
    std::fill(std::begin(bytes), std::end(bytes), fill);
    return crypt::DocumentKey::fromBytes(bytes);
}

std::string randomBytes(std::size_t n) {
    std::string s(n, '\0');
    randombytes_buf(s.data(), n);
    return s;
}

constexpr std::size_t kChunk = crypt::kChunkPlain;

TEST(DocumentCipher, RoundTripsAtChunkEdgesAsOneBase64Text) {
    const auto key = keyOf(7);
    for (const std::size_t n :
         {std::size_t{0}, std::size_t{1}, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 5}) {
        const std::string plain = randomBytes(n);
        const std::string stored = crypt::encipherText(key, plain);
        // One Base64 text with nothing before or after it.
        std::string raw;
        ASSERT_TRUE(crypt::decodeBase64(stored, raw)) << n;
        EXPECT_EQ(stored.find_first_of("\r\n "), std::string::npos);
        // Mark and header, one tag per whole chunk and one for the last.
        EXPECT_EQ(raw.size(), 27 + n + (n / kChunk + 1) * 17) << n;
        EXPECT_EQ(crypt::decipherText(key, stored), plain) << n;
    }
}

TEST(DocumentCipher, StreamsInPiecesOfAnySize) {
    const auto key = keyOf(9);
    const std::string plain = randomBytes(5 * kChunk + 123);
    // Pieces of 1000, 7777 and 1 MiB cut both the plain text and the stored text at offsets that
    // fall neither on chunk edges nor on 4-character Base64 groups.
    for (const std::size_t piece : {std::size_t{1000}, std::size_t{7777}, std::size_t{1} << 20}) {
        std::string stored;
        crypt::Encipherer e(key, [&](std::string_view t) {
            stored.append(t);
            return true;
        });
        for (std::size_t at = 0; at < plain.size(); at += piece) {
            ASSERT_TRUE(e.update(std::string_view(plain).substr(at, piece)));
        }
        ASSERT_TRUE(e.finish());
        std::string back;
        crypt::Decipherer d(key, [&](std::string_view t) {
            back.append(t);
            return true;
        });
        for (std::size_t at = 0; at < stored.size(); at += piece) {
            ASSERT_TRUE(d.update(std::string_view(stored).substr(at, piece)));
        }
        ASSERT_TRUE(d.finish());
        EXPECT_EQ(back, plain) << piece;
    }
}

TEST(DocumentCipher, RefusesWhatWasNotEncipheredUnderTheKey) {
    const auto key = keyOf(1);
    const std::string plain = randomBytes(2 * kChunk + 10);
    const std::string stored = crypt::encipherText(key, plain);
    // These slices assume the text is 36 characters of header followed by chunks of chunkText
    // characters each.
    const std::size_t chunkText = crypt::base64Length(kChunk + 17);

    std::string altered = stored;
    // Changes one character inside the first chunk.
    altered[100] = altered[100] == 'A' ? 'B' : 'A';
    // Swaps the first two chunks and keeps the header and the last chunk in place.
    std::string reordered = stored.substr(0, 36) + stored.substr(36 + chunkText, chunkText) +
                            stored.substr(36, chunkText) + stored.substr(36 + 2 * chunkText);
    const std::string cases[] = {
        "",
        "plain words, never enciphered",
        stored.substr(0, 36),                 // the header alone
        stored.substr(0, 36 + 2 * chunkText), // the last chunk cut off
        stored.substr(0, stored.size() - 4),  // the end cut off
        altered,
        reordered,
        crypt::encipherText(keyOf(2), plain), // another key
        store::encryptLine(store::Key::fromBytes(reinterpret_cast<const unsigned char*>(
                               "0123456789abcdef0123456789abcdef")),
                           "a field line"),
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(crypt::decipherText(key, text), std::nullopt) << text.substr(0, 40);
    }
    // Line ends an editor may add after the text do not matter.
    EXPECT_EQ(crypt::decipherText(key, stored + "\r\n"), plain);
    EXPECT_EQ(crypt::decipherText(key, crypt::encipherText(key, "") + "\n"), "");
}

TEST(DocumentCipher, ReportsASinkThatCannotTakeTheText) {
    const auto key = keyOf(3);
    const std::string stored = crypt::encipherText(key, randomBytes(3 * kChunk));
    crypt::Decipherer d(key, [](std::string_view) { return false; });
    // `&&` skips finish() if update() already failed. Either way, the error names the sink, not
    // the cipher.
    EXPECT_FALSE(d.update(stored) && d.finish());
    EXPECT_EQ(d.error(), crypt::Decipherer::Error::Sink);
}

} // namespace

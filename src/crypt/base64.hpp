#pragma once
// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks) for the stored form of
// documents and notes, which can be gigabytes long.
//
// Written here rather than taken from libsodium: sodium's codec runs in constant time and is
// about four times slower than the stream cipher it sits behind (Debian ships no faster codec
// library). What it codes is ciphertext, not a secret, so table lookups are safe. With AVX2 the
// codec works on 32 characters at a time (the known shuffle-and-multiply method); without it,
// the encoder turns 12-bit groups into character pairs through one table and the decoder looks
// each character up in a table that already holds its bits at their place in the output.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::crypt {

// Characters needed for n bytes.
constexpr std::size_t base64Length(std::size_t n) {
    return (n + 2) / 3 * 4;
}

// Writes the Base64 text of n bytes at out (base64Length(n) characters); returns the count.
std::size_t encodeBase64(const unsigned char* in, std::size_t n, char* out);

// Decodes text whose length is a multiple of 4; '=' padding may end it. Writes at out (room for
// text.size() / 4 * 3 bytes) and returns the byte count, or false for anything else: a length
// that is not a multiple of 4, a character outside the alphabet, padding in the middle, or
// padding bits that are not zero (so every byte string has one text only).
bool decodeBase64(std::string_view text, unsigned char* out, std::size_t& written);

// The same without SIMD (the two above use AVX2 where the processor has it).
std::size_t encodeBase64Scalar(const unsigned char* in, std::size_t n, char* out);
bool decodeBase64Scalar(std::string_view text, unsigned char* out, std::size_t& written);

// Conveniences over the two above.
std::string encodeBase64(std::string_view bytes);
bool decodeBase64(std::string_view text, std::string& out);

} // namespace quorvel::crypt

/*
 * Encodes bytes to padded base64 and decodes it back strictly. The length must be a multiple of
 * four, only the alphabet and one or two trailing '=' are accepted, and the bits below the last
 * byte of a padded quad must be zero. Scalar code works through compile-time tables: two
 * characters per lookup when encoding, and one OR of four lookups per quad when decoding. On
 * x86-64 processors that report AVX2, the public functions run a vector loop over the bulk and
 * hand the tail, with its padding, to the scalar functions, whose result decides success. The
 * string overloads size their output and call the pointer versions.
 */
#include "crypt/base64.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define QUORVEL_BASE64_AVX2 1
#endif

namespace quorvel::crypt {

namespace {

// Index i is the character for 6-bit value i; both tables below are built from it at compile time.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Pairs of characters for every 12-bit value, first character in the low byte (little-endian
// store) so a pair is written with one 16-bit store.
struct PairTable {
    // pair[v] for a 12-bit v holds the characters of its upper and lower six bits: v = 0x4D6 gives
    // 'T' (19) and 'W' (22).
    std::array<std::uint16_t, 4096> pair{};
    constexpr PairTable() {
        for (unsigned v = 0; v < 4096; ++v) {
            pair[v] =
                static_cast<std::uint16_t>(static_cast<unsigned char>(kAlphabet[v >> 6]) |
                                           (static_cast<unsigned char>(kAlphabet[v & 63]) << 8));
        }
    }
};
constexpr PairTable kPairs;

// For character position k (0..3) of a quad: the 24-bit group's bits, or kBad.
constexpr std::uint32_t kBad = 0x01000000;
// at[k][c] is the 6-bit value of character c moved to its place in a 24-bit group for quad
// position k. Every other byte, '=' included, maps to kBad, bit 24, which no valid value reaches.
struct DecodeTables {
    std::array<std::array<std::uint32_t, 256>, 4> at{};
    constexpr DecodeTables() {
        for (auto& t : at) {
            t.fill(kBad);
        }
        for (unsigned i = 0; i < 64; ++i) {
            const auto c = static_cast<unsigned char>(kAlphabet[i]);
            at[0][c] = i << 18;
            at[1][c] = i << 12;
            at[2][c] = i << 6;
            at[3][c] = i;
        }
    }
};
constexpr DecodeTables kDecode;

// Writes the low byte first, so the result does not depend on byte order.
inline void putPair(char* out, unsigned v) {
    const std::uint16_t p = kPairs.pair[v];
    out[0] = static_cast<char>(p & 0xff);
    out[1] = static_cast<char>(p >> 8);
}

// ORing the four lookups gives the 24-bit group, with bit 24 set if any character was outside the
// alphabet.
inline std::uint32_t quad(const unsigned char* in) {
    return kDecode.at[0][in[0]] | kDecode.at[1][in[1]] | kDecode.at[2][in[2]] |
           kDecode.at[3][in[3]];
}

} // namespace

// Returns the characters written, 4 per started group of 3 bytes; out needs room for 4 × ceil(n /
// 3) characters.
std::size_t encodeBase64Scalar(const unsigned char* in, std::size_t n, char* out) {
    char* o = out;
    std::size_t i = 0;
    // Six bytes a turn: two 24-bit groups, four pair lookups.
    for (; i + 6 <= n; i += 6) {
        const std::uint32_t a =
            (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        const std::uint32_t b =
            (std::uint32_t{in[i + 3]} << 16) | (std::uint32_t{in[i + 4]} << 8) | in[i + 5];
        // Worked example: "Man" (0x4D 0x61 0x6E) gives a = 0x4D616E, and its pairs 0x4D6 and 0x16E
        // give "TW" and "Fu".
        putPair(o, a >> 12);
        putPair(o + 2, a & 0xfff);
        putPair(o + 4, b >> 12);
        putPair(o + 6, b & 0xfff);
        o += 8;
    }
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t a =
            (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        putPair(o, a >> 12);
        putPair(o + 2, a & 0xfff);
        o += 4;
    }
    // With one byte left, 'M' gives v = 0x4D0000, characters 19 and 16, and so "TQ==". With two
    // bytes left, a third character and one '=' follow.
    if (const std::size_t rest = n - i; rest > 0) {
        const std::uint32_t v =
            (std::uint32_t{in[i]} << 16) | (rest == 2 ? std::uint32_t{in[i + 1]} << 8 : 0);
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    return static_cast<std::size_t>(o - out);
}

bool decodeBase64Scalar(std::string_view text, unsigned char* out, std::size_t& written) {
    written = 0;
    // Text of a wrong size is refused before anything is written; the empty text passes and writes
    // nothing.
    if (text.size() % 4 != 0) {
        return false;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        // Only the last one or two characters count as padding; an '=' anywhere else maps to kBad
        // and fails the decode.
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // whole counts the characters of full quads, leaving a padded last quad for the step below.
    const std::size_t whole = text.size() - (padding > 0 ? 4 : 0);
    unsigned char* o = out;
    std::uint32_t bad = 0;
    std::size_t i = 0;
    // Two quads a turn; a bad character sets bit 24 of the accumulated marks.
    for (; i + 8 <= whole; i += 8) {
        const std::uint32_t a = quad(in + i);
        const std::uint32_t b = quad(in + i + 4);
        bad |= a | b;
        o[0] = static_cast<unsigned char>(a >> 16);
        o[1] = static_cast<unsigned char>(a >> 8);
        o[2] = static_cast<unsigned char>(a);
        o[3] = static_cast<unsigned char>(b >> 16);
        o[4] = static_cast<unsigned char>(b >> 8);
        o[5] = static_cast<unsigned char>(b);
        o += 6;
    }
    for (; i < whole; i += 4) {
        const std::uint32_t a = quad(in + i);
        bad |= a;
        o[0] = static_cast<unsigned char>(a >> 16);
        o[1] = static_cast<unsigned char>(a >> 8);
        o[2] = static_cast<unsigned char>(a);
        o += 3;
    }
    if (padding > 0) {
        const std::uint32_t a = kDecode.at[0][in[i]], b = kDecode.at[1][in[i + 1]];
        const std::uint32_t c = padding == 1 ? kDecode.at[2][in[i + 2]] : 0;
        const std::uint32_t v = a | b | c;
        bad |= v;
        // The bits after the last byte must be zero.
        if ((padding == 2 ? v & 0xffff : v & 0xff) != 0) {
            bad |= kBad;
        }
        *o++ = static_cast<unsigned char>(v >> 16);
        if (padding == 1) {
            *o++ = static_cast<unsigned char>(v >> 8);
        }
    }
    if ((bad & kBad) != 0) {
        return false;
    }
    // written is 3 bytes per quad, less one per '=': "TWFu" gives 3 and "TQ==" gives 1.
    written = static_cast<std::size_t>(o - out);
    return true;
}

#ifdef QUORVEL_BASE64_AVX2
namespace {

// 24 bytes to 32 characters a turn: the bytes of each group of three are spread over four
// 6-bit fields by two multiplies, and the fields become characters by one table lookup of
// their range. Runs while 32 bytes can be read.
__attribute__((target("avx2"))) std::size_t encodeAvx2(const unsigned char* in, std::size_t n,
                                                       char* out) {
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0,
                                            2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i offsets =
        _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0, 65, 71, -4,
                         -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
    std::size_t i = 0;
    char* o = out;
    // Each turn reads 32 bytes but uses 24. With n = 100 there are 3 turns (72 bytes, 96
    // characters), and the remaining 28 bytes go to the scalar code, which writes 40 more
    // characters.
    for (; i + 32 <= n; i += 24, o += 32) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 12));
        __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        v = _mm256_shuffle_epi8(v, spread);
        const __m256i t0 = _mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00));
        const __m256i t1 = _mm256_mulhi_epu16(t0, _mm256_set1_epi32(0x04000040));
        const __m256i t2 = _mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0));
        const __m256i t3 = _mm256_mullo_epi16(t2, _mm256_set1_epi32(0x01000010));
        const __m256i fields = _mm256_or_si256(t1, t3);
        __m256i range = _mm256_subs_epu8(fields, _mm256_set1_epi8(51));
        range = _mm256_sub_epi8(range, _mm256_cmpgt_epi8(fields, _mm256_set1_epi8(25)));
        const __m256i chars = _mm256_add_epi8(fields, _mm256_shuffle_epi8(offsets, range));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), chars);
    }
    return static_cast<std::size_t>(o - out) + encodeBase64Scalar(in + i, n - i, o);
}

// 32 characters to 24 bytes a turn: the nibbles of each character are looked up to find
// characters outside the alphabet, a per-range offset turns characters into 6-bit values, and
// two multiply-adds pack them. Runs over the quads before the padding while the 32-byte store
// stays inside out; stops at the first block holding a character outside the alphabet and
// leaves it to the scalar code. Returns the characters done.
__attribute__((target("avx2"))) std::size_t decodeAvx2(const unsigned char* in, std::size_t whole,
                                                       unsigned char* out) {
    const __m256i lutLo =
        _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                         0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                         0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i lutHi =
        _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i lutRoll =
        _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                         -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i mask2F = _mm256_set1_epi8(0x2f);
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                          1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    std::size_t i = 0;
    unsigned char* o = out;
    // 44 characters left keep the 32-byte store within the 33 bytes they decode to.
    for (; i + 44 <= whole; i += 32, o += 24) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i hiNibbles = _mm256_and_si256(_mm256_srli_epi32(v, 4), mask2F);
        const __m256i loNibbles = _mm256_and_si256(v, mask2F);
        const __m256i hi = _mm256_shuffle_epi8(lutHi, hiNibbles);
        const __m256i lo = _mm256_shuffle_epi8(lutLo, loNibbles);
        // A nonzero AND marks a character outside the alphabet. That block and everything after it
        // go to the scalar code, whose check decides.
        if (!_mm256_testz_si256(lo, hi)) {
            break;
        }
        const __m256i eq2F = _mm256_cmpeq_epi8(v, mask2F);
        const __m256i roll = _mm256_shuffle_epi8(lutRoll, _mm256_add_epi8(eq2F, hiNibbles));
        v = _mm256_add_epi8(v, roll);
        v = _mm256_maddubs_epi16(v, _mm256_set1_epi32(0x01400140));
        v = _mm256_madd_epi16(v, _mm256_set1_epi32(0x00011000));
        v = _mm256_shuffle_epi8(v, pack);
        v = _mm256_permutevar8x32_epi32(v, lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
    }
    return i;
}

// Tested once at static initialisation. The vector functions are compiled for AVX2 by their target
// attribute and are called only when this holds.
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

} // namespace
#endif

std::size_t encodeBase64(const unsigned char* in, std::size_t n, char* out) {
#ifdef QUORVEL_BASE64_AVX2
    if (kHaveAvx2) {
        return encodeAvx2(in, n, out);
    }
#endif
    return encodeBase64Scalar(in, n, out);
}

bool decodeBase64(std::string_view text, unsigned char* out, std::size_t& written) {
#ifdef QUORVEL_BASE64_AVX2
    if (kHaveAvx2 && text.size() % 4 == 0) {
        // The last quad is always left to the scalar code, which handles any padding; the empty
        // text gives 0.
        const std::size_t whole = text.size() < 4 ? 0 : text.size() - 4;
        const std::size_t done =
            decodeAvx2(reinterpret_cast<const unsigned char*>(text.data()), whole, out);
        std::size_t rest = 0;
        // The scalar part starts at the first character not done. done is a multiple of 32, so its
        // output begins done / 4 * 3 bytes in.
        const bool ok = decodeBase64Scalar(text.substr(done), out + done / 4 * 3, rest);
        // written is 0 on failure, as in the scalar path.
        written = ok ? done / 4 * 3 + rest : 0;
        return ok;
    }
#endif
    return decodeBase64Scalar(text, out, written);
}

std::string encodeBase64(std::string_view bytes) {
    // The string is sized by base64Length before encoding, and the count encodeBase64 returns is
    // not used.
    std::string out(base64Length(bytes.size()), '\0');
    encodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
    return out;
}

bool decodeBase64(std::string_view text, std::string& out) {
    // text.size() / 4 * 3 is the most the decode can write (8 characters give 6 bytes). The string
    // is shrunk to the count written, or emptied on failure.
    out.resize(text.size() / 4 * 3);
    std::size_t n = 0;
    const bool ok = decodeBase64(text, reinterpret_cast<unsigned char*>(out.data()), n);
    out.resize(ok ? n : 0);
    return ok;
}

} // namespace quorvel::crypt

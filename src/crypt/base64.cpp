#include "crypt/base64.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace quorvel::crypt {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Pairs of characters for every 12-bit value, first character in the low byte (little-endian
// store) so a pair is written with one 16-bit store.
struct PairTable {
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

inline void putPair(char* out, unsigned v) {
    const std::uint16_t p = kPairs.pair[v];
    out[0] = static_cast<char>(p & 0xff);
    out[1] = static_cast<char>(p >> 8);
}

inline std::uint32_t quad(const unsigned char* in) {
    return kDecode.at[0][in[0]] | kDecode.at[1][in[1]] | kDecode.at[2][in[2]] |
           kDecode.at[3][in[3]];
}

} // namespace

std::size_t encodeBase64(const unsigned char* in, std::size_t n, char* out) {
    char* o = out;
    std::size_t i = 0;
    // Six bytes a turn: two 24-bit groups, four pair lookups.
    for (; i + 6 <= n; i += 6) {
        const std::uint32_t a =
            (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        const std::uint32_t b =
            (std::uint32_t{in[i + 3]} << 16) | (std::uint32_t{in[i + 4]} << 8) | in[i + 5];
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

bool decodeBase64(std::string_view text, unsigned char* out, std::size_t& written) {
    written = 0;
    if (text.size() % 4 != 0) {
        return false;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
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
    written = static_cast<std::size_t>(o - out);
    return true;
}

std::string encodeBase64(std::string_view bytes) {
    std::string out(base64Length(bytes.size()), '\0');
    encodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
    return out;
}

bool decodeBase64(std::string_view text, std::string& out) {
    out.resize(text.size() / 4 * 3);
    std::size_t n = 0;
    const bool ok = decodeBase64(text, reinterpret_cast<unsigned char*>(out.data()), n);
    out.resize(ok ? n : 0);
    return ok;
}

} // namespace quorvel::crypt

/*
 * Turns stored values into single Base64 lines and back with libsodium's XChaCha20-Poly1305, and
 * derives the keys those lines use. encryptLine pads the value, prefixes a format byte and a
 * random nonce, authenticates the format byte plus the caller's binding, and Base64-encodes the
 * result. decryptLine undoes those steps and accepts formats 0x01 to 0x03. UserSecret builds a
 * verifier from one Argon2id run whose output feeds two keyed hashes. unlock accepts only the head
 * that currentLimits gives for the limits held in two atomics.
 */
#include "store/cipher.hpp"

#include <sodium.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace quorvel::store {

namespace {

// The unpadded format; decryptLine accepts it beside the two LineKind values, authenticating only
// its format byte.
constexpr unsigned char kFormat = 0x01;
// XChaCha20's extended 24-byte nonce is large enough for a random nonce per line without a
// counter.
constexpr size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
// The 16-byte Poly1305 tag follows the ciphertext.
constexpr size_t kTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::string_view kUserListPassPhrase = "zephyrquiltmonarch381";

// encrypt and decrypt pass key.data() without a length, so Key's size must equal the cipher's key
// length.
static_assert(Key::kSize == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

} // namespace

// Copies exactly kSize bytes, so bytes must point at 32 readable bytes.
Key Key::fromBytes(const unsigned char* bytes) {
    Key key;
    key.bytes_ = SecretBytes(kSize);
    std::memcpy(key.bytes_.data(), bytes, kSize);
    return key;
}

// The context string is the hash key, and the pass phrase followed by the installation code is the
// message. The same code therefore always gives the same key, and a different code gives a
// different one.
Key Key::forUserList(std::string_view installationCode) {
    ensureSodium();
    Key key;
    key.bytes_ = SecretBytes(kSize);
    static constexpr std::string_view kContext = "quorvel user list key v1";
    crypto_generichash_state state;
    crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(kContext.data()),
                            kContext.size(), kSize);
    crypto_generichash_update(&state,
                              reinterpret_cast<const unsigned char*>(kUserListPassPhrase.data()),
                              kUserListPassPhrase.size());
    crypto_generichash_update(&state,
                              reinterpret_cast<const unsigned char*>(installationCode.data()),
                              installationCode.size());
    crypto_generichash_final(&state, key.bytes_.data(), kSize);
    // The hash state holds key material, so it is zeroed before it goes out of scope.
    sodium_memzero(&state, sizeof state);
    return key;
}

Key Key::forUserData(std::string_view password, std::string_view installationCode) {
    ensureSodium();
    // The salt only has to differ between installations; the code is what differs.
    unsigned char salt[crypto_pwhash_SALTBYTES];
    static constexpr std::string_view kSaltContext = "quorvel user data salt v1";
    // The salt is a keyed hash of the installation code. The same password thus gives the same key
    // on this installation every time, and another key elsewhere.
    crypto_generichash(
        salt, sizeof salt, reinterpret_cast<const unsigned char*>(installationCode.data()),
        installationCode.size(), reinterpret_cast<const unsigned char*>(kSaltContext.data()),
        kSaltContext.size());
    SecretBytes input(password.size() + installationCode.size());
    // When both password and code are empty the buffer has size zero, and the copies are skipped.
    if (!input.empty()) {
        std::memcpy(input.data(), password.data(), password.size());
        std::memcpy(input.data() + password.size(), installationCode.data(),
                    installationCode.size());
    }
    Key key;
    key.bytes_ = SecretBytes(kSize);
    // With these fixed interactive limits, a failure can only mean the memory could not be
    // allocated.
    if (crypto_pwhash(key.bytes_.data(), kSize, reinterpret_cast<const char*>(input.data()),
                      input.size(), salt, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                      crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("out of memory while deriving a key");
    }
    return key;
}

// Base64 is written here rather than taken from libsodium: sodium's codec runs in constant time,
// which costs about 0.5 microseconds per stored line and would alone use half of the time a line
// may take to decipher. What it codes is ciphertext, not a secret, so a table lookup is safe.
namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Reverse table built at compile time. Each byte maps to its 6-bit value, or to 0xff for any byte
// outside the alphabet, '=' included.
struct Base64Table {
    unsigned char value[256];
    constexpr Base64Table() : value() {
        for (auto& v : value) {
            v = 0xff;
        }
        for (unsigned i = 0; i < 64; ++i) {
            value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<unsigned char>(i);
        }
    }
};
constexpr Base64Table kBase64Values;

} // namespace

std::string base64Encode(std::string_view bytes) {
    // Four characters per started group of three bytes; for example, 73 raw bytes give (73+2)/3*4
    // = 100 characters.
    std::string out((bytes.size() + 2) / 3 * 4, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    char* o = out.data();
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        *o++ = kBase64Alphabet[v >> 18];
        *o++ = kBase64Alphabet[(v >> 12) & 63];
        *o++ = kBase64Alphabet[(v >> 6) & 63];
        *o++ = kBase64Alphabet[v & 63];
    }
    // A rest of one byte gives two characters and "==", a rest of two gives three characters and
    // "=". For example, the single byte 0x41 gives "QQ==".
    if (const size_t rest = bytes.size() - i; rest > 0) {
        const uint32_t v = (uint32_t{in[i]} << 16) | (rest == 2 ? uint32_t{in[i + 1]} << 8 : 0);
        *o++ = kBase64Alphabet[v >> 18];
        *o++ = kBase64Alphabet[(v >> 12) & 63];
        *o++ = rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    return out;
}

bool base64Decode(std::string_view text, std::string& out) {
    out.clear();
    // Only whole quartets are accepted; whitespace and line breaks are not skipped.
    if (text.size() % 4 != 0) {
        return false;
    }
    size_t padding = 0;
    // Padding is recognised only at the end; an '=' anywhere else maps to 0xff and fails.
    if (!text.empty() && text.back() == '=') {
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    out.resize(text.size() / 4 * 3 - padding);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // whole covers the unpadded quartets; a padded last quartet is decoded after the loop.
    const size_t whole = text.size() - (padding > 0 ? 4 : 0);
    uint32_t bad = 0;
    size_t i = 0;
    for (; i < whole; i += 4) {
        const uint32_t a = kBase64Values.value[in[i]], b = kBase64Values.value[in[i + 1]],
                       c = kBase64Values.value[in[i + 2]], d = kBase64Values.value[in[i + 3]];
        // Errors are gathered by OR instead of an early return; any 0xff lifts bad above 63.
        bad |= a | b | c | d;
        const uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        *o++ = static_cast<unsigned char>(v >> 16);
        *o++ = static_cast<unsigned char>(v >> 8);
        *o++ = static_cast<unsigned char>(v);
    }
    if (padding > 0) {
        const uint32_t a = kBase64Values.value[in[i]], b = kBase64Values.value[in[i + 1]];
        const uint32_t c = padding == 1 ? kBase64Values.value[in[i + 2]] : 0;
        bad |= a | b | c;
        // "QR==" gives a=16, b=17 and v=0x411000. Since v & 0xffff is 0x1000, it is refused, while
        // "QQ==" decodes to the single byte 0x41.
        const uint32_t v = (a << 18) | (b << 12) | (c << 6);
        // The bits after the last byte must be zero, so that every value has one text only.
        bad |= (padding == 2 ? v & 0xffff : v & 0xff) != 0 ? 0xff : 0;
        *o++ = static_cast<unsigned char>(v >> 16);
        if (padding == 1) {
            *o++ = static_cast<unsigned char>(v >> 8);
        }
    }
    // Valid values never exceed 63, so bad exceeds 63 only when a character or the padding check
    // failed; out is emptied then.
    if (bad > 63) {
        out.clear();
        return false;
    }
    return true;
}

namespace {

// Block size for sodium_pad: 0 to 31 bytes pad to 32, and 32 to 63 bytes pad to 64, since at least
// one padding byte is always added.
constexpr size_t kPadBlock = 32;

// The associated data of a line: its format byte, then the caller's binding.
std::string associatedOf(unsigned char format, std::string_view associated) {
    // With the format byte first, changing a line's first byte makes authentication fail.
    std::string ad(1, static_cast<char>(format));
    ad.append(associated);
    return ad;
}

} // namespace

std::string encryptLine(const Key& key, std::string_view plain) {
    // Binds nothing and writes format 0x02.
    return encryptLine(key, plain, {}, LineKind::Value);
}

std::string encryptLine(const Key& key, std::string_view plain, std::string_view associated,
                        LineKind kind) {
    // Enciphering without a key is a programming error, so this throws instead of producing a
    // line.
    if (!key.valid()) {
        throw std::logic_error("encryptLine without a key");
    }
    const auto format = static_cast<unsigned char>(kind);
    // Padded inside the cipher: at least one byte of padding, to the next multiple of 32.
    const size_t padded = (plain.size() / kPadBlock + 1) * kPadBlock;
    // The padded copy lives only for this call and is wiped at its end; guarded sodium memory
    // (an mmap and an mlock for each line) would cost more than the cipher itself.
    std::string buffer(padded, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
    // buffer is zero-filled already; sodium_pad writes 0x80 after the value and leaves zeros up to
    // padded.
    std::memcpy(bytes, plain.data(), plain.size());
    size_t paddedSize = 0;
    // The ciphertext layout below assumes exactly padded bytes.
    if (sodium_pad(&paddedSize, bytes, plain.size(), kPadBlock, padded) != 0 ||
        paddedSize != padded) {
        wipe(buffer);
        throw std::logic_error("padding failed");
    }
    const std::string ad = associatedOf(format, associated);
    // Layout is format byte, nonce, padded ciphertext, then tag; a 10-byte value gives 1+24+32+16
    // = 73 bytes.
    std::string raw(1 + kNonce + padded + kTag, '\0');
    auto* p = reinterpret_cast<unsigned char*>(raw.data());
    p[0] = format;
    // A fresh random nonce per call, so enciphering the same value twice gives different lines.
    randombytes_buf(p + 1, kNonce);
    unsigned long long clen = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(p + 1 + kNonce, &clen, bytes, padded,
                                               reinterpret_cast<const unsigned char*>(ad.data()),
                                               ad.size(), nullptr, p + 1, key.data());
    wipe(buffer);
    return base64Encode(raw);
}

std::string decryptLine(const Key& key, std::string_view line, bool* ok) {
    return decryptLine(key, line, {}, ok);
}

std::string decryptLine(const Key& key, std::string_view line, std::string_view associated,
                        bool* ok) {
    if (ok != nullptr) {
        *ok = false;
    }
    // Trailing line ends and spaces are dropped, so lines read straight from a file decode.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
        line.remove_suffix(1);
    }
    if (!key.valid() || line.size() < 4) {
        return {};
    }
    std::string raw;
    // A line shorter than format byte, nonce and tag cannot be one of ours.
    if (!base64Decode(line, raw) || raw.size() < 1 + kNonce + kTag) {
        return {};
    }
    const auto format = static_cast<unsigned char>(raw[0]);
    const bool padded = format == static_cast<unsigned char>(LineKind::Value) ||
                        format == static_cast<unsigned char>(LineKind::EntryStart);
    if (format != kFormat && !padded) {
        return {};
    }
    // Format 0x01 lines were authenticated with the format byte alone, so the caller's binding is
    // left out for them.
    const std::string ad = associatedOf(format, padded ? associated : std::string_view());
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    // Sized for the ciphertext without its tag; plen then gives the real length.
    std::string plain(raw.size() - 1 - kNonce - kTag, '\0');
    unsigned long long plen = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &plen, nullptr, p + 1 + kNonce,
            raw.size() - 1 - kNonce, reinterpret_cast<const unsigned char*>(ad.data()), ad.size(),
            p + 1, key.data()) != 0) {
        return {};
    }
    plain.resize(plen);
    // sodium_unpad looks for the 0x80 marker. A wrongly padded value is refused, and its plaintext
    // is wiped.
    if (padded) {
        size_t unpadded = 0;
        if (sodium_unpad(&unpadded, reinterpret_cast<const unsigned char*>(plain.data()),
                         plain.size(), kPadBlock) != 0) {
            wipe(plain);
            return {};
        }
        plain.resize(unpadded);
    }
    // ok turns true only once every step has passed.
    if (ok != nullptr) {
        *ok = true;
    }
    return plain;
}

// Decodes only the first quartet, that is, the first three raw bytes; 0 means the line does not
// decode.
unsigned char lineFormat(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
        line.remove_suffix(1);
    }
    if (line.size() < 4) {
        return 0;
    }
    std::string raw;
    if (!base64Decode(line.substr(0, 4), raw) || raw.empty()) {
        return 0;
    }
    return static_cast<unsigned char>(raw[0]);
}

std::string lineNonce(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
        line.remove_suffix(1);
    }
    // The nonce takes bytes 1 to 24: the first 36 characters of Base64 hold bytes 0 to 26.
    if (line.size() < 36) {
        return {};
    }
    std::string raw;
    if (!base64Decode(line.substr(0, 36), raw) || raw.size() < 1 + kNonce) {
        return {};
    }
    return raw.substr(1, kNonce);
}

namespace {

// What the earlier releases wrote: crypto_pwhash_str with the interactive limits.
constexpr std::string_view kLegacyPrefix = "$argon2id$v=19$m=65536,t=2,p=1$";
// Prefix written by UserSecret::create; isCurrent checks only this prefix.
constexpr std::string_view kCurrentPrefix = "$quorvel-v2$";
constexpr size_t kSaltBytes = crypto_pwhash_SALTBYTES;
constexpr size_t kCheckBytes = 32;

// Read at each derivation and when a verifier head is formed; setLimitsForTests replaces them.
std::atomic<unsigned long long> g_opsLimit{UserSecret::kOpsLimit};
std::atomic<size_t> g_memLimit{UserSecret::kMemLimit};

// For the defaults of 128 MiB and 3 passes this gives "m=131072,t=3".
std::string currentLimits() {
    return "m=" + std::to_string(g_memLimit.load() / 1024) +
           ",t=" + std::to_string(g_opsLimit.load());
}

// The derivation's output split into the key and the check by keyed hashes.
bool derive(std::string_view password, std::string_view installationCode, const unsigned char* salt,
            Key& key, unsigned char* check, bool* outOfMemory = nullptr) {
    ensureSodium();
    SecretBytes input(password.size() + installationCode.size());
    if (!input.empty()) {
        std::memcpy(input.data(), password.data(), password.size());
        std::memcpy(input.data() + password.size(), installationCode.data(),
                    installationCode.size());
    }
    // The 32-byte Argon2id output from which both key and check are drawn; it is never stored.
    SecretBytes master(32);
    if (crypto_pwhash(master.data(), master.size(), reinterpret_cast<const char*>(input.data()),
                      input.size(), salt, g_opsLimit.load(), g_memLimit.load(),
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        // The only way the derivation fails with limits we chose: its memory could not be had.
        if (outOfMemory != nullptr) {
            *outOfMemory = true;
        }
        return false;
    }
    static constexpr std::string_view kKeyContext = "quorvel user data key v2";
    static constexpr std::string_view kCheckContext = "quorvel password check v2";
    SecretBytes keyBytes(Key::kSize);
    // master is the hash key and each context string is the message, so key and check are distinct
    // values of one derivation.
    crypto_generichash(keyBytes.data(), keyBytes.size(),
                       reinterpret_cast<const unsigned char*>(kKeyContext.data()),
                       kKeyContext.size(), master.data(), master.size());
    crypto_generichash(check, kCheckBytes,
                       reinterpret_cast<const unsigned char*>(kCheckContext.data()),
                       kCheckContext.size(), master.data(), master.size());
    key = Key::fromBytes(keyBytes.data());
    return true;
}

} // namespace

std::string UserSecret::create(std::string_view password, std::string_view installationCode,
                               Key& key) {
    ensureSodium();
    unsigned char salt[kSaltBytes];
    randombytes_buf(salt, sizeof salt);
    unsigned char check[kCheckBytes];
    // On failure the key is reset, so the caller never keeps a key from before.
    if (!derive(password, installationCode, salt, key, check)) {
        key = Key();
        return {};
    }
    // The result starts with "$quorvel-v2$m=131072,t=3$", followed by the 16-byte salt as 24
    // characters and the 32-byte check as 44.
    return std::string(kCurrentPrefix) + currentLimits() + "$" +
           base64Encode(std::string_view(reinterpret_cast<const char*>(salt), sizeof salt)) + "$" +
           base64Encode(std::string_view(reinterpret_cast<const char*>(check), sizeof check));
}

void UserSecret::setLimitsForTests(unsigned long long ops, size_t mem) {
    // Zero for either value restores its default.
    g_opsLimit = ops == 0 ? kOpsLimit : ops;
    g_memLimit = mem == 0 ? kMemLimit : mem;
}

bool UserSecret::isCurrent(std::string_view verifier) {
    // substr of a shorter verifier gives a shorter view, which simply compares unequal.
    return verifier.substr(0, kCurrentPrefix.size()) == kCurrentPrefix;
}

Key UserSecret::unlock(std::string_view verifier, std::string_view password,
                       std::string_view installationCode, bool* outOfMemory) {
    if (outOfMemory != nullptr) {
        *outOfMemory = false;
    }
    // Exactly the form and limits this program writes; nothing else is derived.
    const std::string head = std::string(kCurrentPrefix) + currentLimits() + "$";
    // head embeds the limits in force. A verifier written under test limits is therefore refused
    // under the defaults, and the reverse.
    if (verifier.substr(0, head.size()) != head) {
        return {};
    }
    std::string_view rest = verifier.substr(head.size());
    // The salt ends at the first '$' after the head; everything after it is the check.
    const size_t dollar = rest.find('$');
    if (dollar == std::string_view::npos) {
        return {};
    }
    std::string salt;
    std::string check;
    if (!base64Decode(rest.substr(0, dollar), salt) || salt.size() != kSaltBytes ||
        !base64Decode(rest.substr(dollar + 1), check) || check.size() != kCheckBytes) {
        return {};
    }
    Key key;
    unsigned char computed[kCheckBytes];
    if (!derive(password, installationCode, reinterpret_cast<const unsigned char*>(salt.data()),
                key, computed, outOfMemory)) {
        return {};
    }
    // sodium_memcmp compares in constant time. On a mismatch the derived key is dropped and an
    // invalid key returned.
    if (sodium_memcmp(computed, check.data(), kCheckBytes) != 0) {
        return {};
    }
    return key;
}

bool isLegacyVerifier(std::string_view verifier) {
    return verifier.substr(0, kLegacyPrefix.size()) == kLegacyPrefix;
}

std::string makePasswordVerifier(std::string_view password) {
    ensureSodium();
    char out[crypto_pwhash_STRBYTES];
    // Writes a complete password-hash string with its own random salt and limits, terminated by a
    // zero byte.
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return {}; // out of memory: the empty verifier, which never verifies
    }
    return std::string(out);
}

bool checkPasswordVerifier(std::string_view verifier, std::string_view password) {
    ensureSodium();
    // The legacy prefix fixes the limits. The size test leaves room for the terminating zero that
    // the zero-filled buf supplies.
    if (!isLegacyVerifier(verifier) || verifier.size() >= crypto_pwhash_STRBYTES) {
        return false;
    }
    char buf[crypto_pwhash_STRBYTES] = {};
    std::memcpy(buf, verifier.data(), verifier.size());
    return crypto_pwhash_str_verify(buf, password.data(), password.size()) == 0;
}

} // namespace quorvel::store

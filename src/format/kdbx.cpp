/*
 * Reads a KDBX 3.1 or 4 database from its bytes and a password and/or key file into a KdbxDatabase
 * of entries, reporting refusals as a short error message. readKdbx checks the signature and
 * version, then readKdbx3 or readKdbx4 parses the outer header, builds the composite key, derives
 * the transformed key with AES-KDF or Argon2, verifies header and block checksums, deciphers and
 * optionally gunzips the payload, and passes the XML to Document. Document deciphers protected
 * values with an InnerStream in document order, then walks the groups into entries, counting
 * rather than reading those in the recycle bin. Parsing errors are thrown as Refused values, which
 * only readKdbx catches. Buffers holding keys or plaintext live in Wiped or WipedArray so they are
 * zeroed when destroyed.
 */
#include "format/kdbx.hpp"
#include "text/hex.hpp"

#include "store/secret.hpp"

#include <argon2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

namespace quorvel::format {

namespace {

using Bytes = std::vector<unsigned char>;
using Key32 = std::array<unsigned char, 32>;

// readKdbx accepts kSignature1 followed by kSignature2, and refuses a file whose second signature
// is kSignatureKdb with its own kKdb reason rather than calling it no KDBX file.
constexpr uint32_t kSignature1 = 0x9AA2D903;
constexpr uint32_t kSignature2 = 0xB54BFB67;
constexpr uint32_t kSignatureKdb = 0xB54BFB65;

// Turns 32 hex digits into the first 16 bytes of a Key32, leaving the last 16 zero. nibble handles
// only digits and lowercase letters, e.g. "ab" gives 0xab.
constexpr Key32 uuid(const char* hex) {
    Key32 out{};
    auto nibble = [](char c) -> unsigned char {
        return static_cast<unsigned char>(c <= '9' ? c - '0' : c - 'a' + 10);
    };
    for (size_t i = 0; i < 16; ++i) {
        out[i] = static_cast<unsigned char>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    }
    return out;
}
// Compares a header field against the first 16 bytes of a known id. A field of any other length
// never matches, so a short or long cipher or KDF id is simply unknown.
bool sameUuid(const Bytes& a, const Key32& b) {
    return a.size() == 16 && std::equal(a.begin(), a.end(), b.begin());
}
// The known cipher and KDF ids, compared only through sameUuid.
const Key32 kAes256 = uuid("31c1f2e6bf714350be5805216afc5aff");
const Key32 kChaCha20 = uuid("d6038a2b8b6f4cb5a524339a31dbb59a");
const Key32 kAesKdf3 = uuid("c9d9f39a628a4460bf740d08c18a4fea");
const Key32 kAesKdf4 = uuid("7c02bb8279a74ac0927d114a00648238");
const Key32 kArgon2d = uuid("ef636ddf8c29444b91f7a9a403e30a0c");
const Key32 kArgon2id = uuid("9e298b1956db4773b23dfc3ec6f0a1e6");

// Wipes a byte buffer when it goes.
struct Wiped {
    Bytes bytes;
    // Zeroes only size() bytes, not spare capacity, which is why gunzip manages the vector's
    // growth itself.
    ~Wiped() { sodium_memzero(bytes.data(), bytes.size()); }
};
template <size_t N> struct WipedArray {
    // Zero-initialised, and zeroed again on destruction, so fixed-size key material never outlives
    // its scope.
    std::array<unsigned char, N> a{};
    ~WipedArray() { sodium_memzero(a.data(), a.size()); }
};

// The one exception type of the parser. reason is one of the kdbx_text messages and is compared by
// content to remap causes; detail, when not empty, is appended to it after ": " in readKdbx.
struct Refused {
    std::string_view reason;
    std::string detail;
};

// A forward-only cursor over the file or a sub-range of it. Every read goes through take, so any
// read past the end throws Refused with kTruncated.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}
    // pos_ never exceeds data_.size(), so the subtraction cannot wrap.
    bool has(size_t n) const { return data_.size() - pos_ >= n; }
    std::string_view take(size_t n) {
        if (!has(n)) {
            throw Refused{kdbx_text::kTruncated, {}};
        }
        auto out = data_.substr(pos_, n);
        pos_ += n;
        return out;
    }
    // Reads n bytes, n at most 8, as a little-endian number by folding from the last byte down:
    // bytes 01 02 give 0x0201.
    uint64_t le(size_t n) {
        auto b = take(n);
        uint64_t v = 0;
        for (size_t i = n; i-- > 0;) {
            v = v << 8 | static_cast<unsigned char>(b[i]);
        }
        return v;
    }
    size_t pos() const { return pos_; }
    std::string_view rest() const { return data_.substr(pos_); }

private:
    std::string_view data_;
    size_t pos_ = 0;
};

Bytes toBytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Writes v least significant byte first, so 1 becomes 01 followed by seven zero bytes; used for
// the HMAC block indices.
void putLe64(unsigned char* out, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

Key32 sha256(const unsigned char* data, size_t size) {
    Key32 out;
    crypto_hash_sha256(out.data(), data, size);
    return out;
}

// --- key -------------------------------------------------------------------------------------

std::optional<Bytes> fromHex(std::string_view s) {
    Bytes out;
    int high = -1;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        int v = text::hexValue(c);
        if (v < 0) {
            return std::nullopt;
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<unsigned char>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) {
        return std::nullopt;
    }
    return out;
}

std::optional<Bytes> fromBase64(std::string_view s) {
    // The buffer is sized for the worst case plus slack: 8 characters make room for 9 bytes while
    // at most 6 can decode. Whitespace is ignored and anything else malformed gives nullopt.
    Bytes out(s.size() / 4 * 3 + 3);
    size_t len = 0;
    if (sodium_base642bin(out.data(), out.size(), s.data(), s.size(), " \t\r\n", &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    out.resize(len);
    return out;
}

// Joins only the node's direct text and CDATA children; text inside nested elements is not
// included.
std::string nodeText(xmlNode* node) {
    std::string out;
    for (xmlNode* c = node->children; c != nullptr; c = c->next) {
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) &&
            c->content != nullptr) {
            out += reinterpret_cast<const char*>(c->content);
        }
    }
    return out;
}

bool named(xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// A null parent yields null, so lookups such as child(child(root, "Meta"), "Version") can be
// chained without checks between them.
xmlNode* child(xmlNode* node, const char* name) {
    for (xmlNode* c = node == nullptr ? nullptr : node->children; c != nullptr; c = c->next) {
        if (named(c, name)) {
            return c;
        }
    }
    return nullptr;
}

// An absent attribute reads as the empty string; libxml's copy is freed before returning.
std::string attribute(xmlNode* node, const char* name) {
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (v == nullptr) {
        return {};
    }
    std::string out(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return out;
}

// Overwrites every text of a document before it is freed.
void wipeTree(xmlNode* node) {
    for (; node != nullptr; node = node->next) {
        if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) &&
            node->content != nullptr &&
            (node->doc == nullptr || node->doc->dict == nullptr ||
             !xmlDictOwns(node->doc->dict, node->content)) &&
            node->content != reinterpret_cast<xmlChar*>(&node->properties)) {
            sodium_memzero(node->content, std::strlen(reinterpret_cast<char*>(node->content)));
        }
        wipeTree(node->children);
    }
}

// Wipes the tree's text before freeing, so deciphered XML is not left behind in freed memory.
struct DocFree {
    void operator()(xmlDoc* doc) const {
        wipeTree(doc->children);
        xmlFreeDoc(doc);
    }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Parses a KeePass XML document or key file: no network, no entity substitution, no document
// type (a KeePass document never has one, and entities are how XML bombs work).
Doc parseXml(std::string_view text) {
    // xmlReadMemory takes an int length, so larger inputs are refused outright.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return nullptr;
    }
    // NODICT keeps text out of the shared dictionary so that wipeTree can zero it; NOERROR and
    // NOWARNING keep libxml from printing diagnostics.
    Doc doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                          XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_NOERROR |
                              XML_PARSE_NOWARNING));
    // A document that has an internal subset is rejected after parsing.
    if (doc && doc->intSubset != nullptr) {
        return nullptr;
    }
    return doc;
}

} // namespace

// Turns a key file into its 32-byte key. An XML key file whose root is KeyFile decides the result
// on its own: version 2.x needs 32 hex bytes whose SHA-256 begins with the four bytes of the Hash
// attribute, version 1.x needs 32 base64 bytes, and anything else gives nullopt. Otherwise exactly
// 32 bytes are used as they are, exactly 64 hex characters are decoded, and any other contents,
// empty ones included, are hashed with SHA-256.
std::optional<Key32> keyFileKey(std::string_view contents) {
    // An XML key file: <KeyFile><Meta><Version>1.0|2.0</Version></Meta><Key><Data>...
    if (contents.find("<KeyFile") != std::string_view::npos) {
        if (Doc doc = parseXml(contents)) {
            xmlNode* root = xmlDocGetRootElement(doc.get());
            if (root != nullptr && named(root, "KeyFile")) {
                const std::string version = nodeText(child(child(root, "Meta"), "Version"));
                xmlNode* data = child(child(root, "Key"), "Data");
                if (data == nullptr) {
                    return std::nullopt;
                }
                std::string text = nodeText(data);
                std::optional<Bytes> key;
                // Only the prefix of Version is checked; a version that is neither 2.x nor 1.x
                // leaves key empty and ends in nullopt below.
                if (version.rfind("2.", 0) == 0) {
                    key = fromHex(text);
                    // The hash is checked only for a 32-byte key; other sizes fall to the size
                    // check below.
                    if (key && key->size() == 32) {
                        const std::string hash = attribute(data, "Hash");
                        auto expected = fromHex(hash);
                        Key32 digest = sha256(key->data(), key->size());
                        // Hash must decode to exactly four bytes, that is eight hex digits, equal
                        // to the start of the key's digest.
                        if (!expected || expected->size() != 4 ||
                            !std::equal(expected->begin(), expected->end(), digest.begin())) {
                            key.reset();
                        }
                    }
                } else if (version.rfind("1.", 0) == 0) {
                    key = fromBase64(text);
                }
                // The hex or base64 text held the key, so it is wiped whichever branch ran.
                store::wipe(text);
                if (!key || key->size() != 32) {
                    return std::nullopt;
                }
                Key32 out;
                std::copy(key->begin(), key->end(), out.begin());
                sodium_memzero(key->data(), key->size());
                return out;
            }
        }
    }
    Key32 out;
    if (contents.size() == 32) {
        std::memcpy(out.data(), contents.data(), 32);
        return out;
    }
    // Sixty-four characters that do not decode to 32 bytes, for instance because they contain
    // whitespace, fall through to hashing.
    if (contents.size() == 64) {
        if (auto hex = fromHex(contents); hex && hex->size() == 32) {
            std::copy(hex->begin(), hex->end(), out.begin());
            sodium_memzero(hex->data(), hex->size());
            return out;
        }
    }
    return sha256(reinterpret_cast<const unsigned char*>(contents.data()), contents.size());
}

namespace {

// --- key derivation --------------------------------------------------------------------------

struct KdfParameters {
    // Filled from the KDBX 4 variant dictionary, or for KDBX 3.1 from header fields 5 and 6 with
    // the id forced to AES-KDF.
    Bytes uuid;
    Bytes salt;          // S (Argon2) or the seed (AES-KDF)
    uint64_t rounds = 0; // R (AES-KDF)
    uint64_t memory = 0; // M, bytes
    uint64_t iterations = 0;
    uint32_t parallelism = 0;
    uint32_t version = 0;
    Bytes secret, associated; // K, A
};

// Upper bounds checked before any KDF runs, so a header cannot demand unbounded work or memory.
struct KdfLimits {
    uint64_t aesRounds = uint64_t{1} << 40;
    // 4 << 20 KiB is 4 GiB.
    uint64_t argon2MemoryKiB = uint64_t{4} << 20; // 4 GiB
    uint64_t argon2Iterations = 1000000;
};
// A function-local static, shared by every read in the process and replaced only by
// setKdfLimitsForFuzzing.
KdfLimits& kdfLimits() {
    static KdfLimits limits;
    return limits;
}

// Transforms the composite key in place: AES-256-ECB under the 32-byte seed, rounds times, then
// SHA-256 of the result. With zero rounds the result is just the SHA-256 of the composite key.
void aesKdf(WipedArray<32>& key, const Bytes& seed, uint64_t rounds) {
    if (seed.size() != 32) {
        throw Refused{kdbx_text::kHeader, {}};
    }
    if (rounds > kdfLimits().aesRounds) {
        throw Refused{kdbx_text::kKdfLimits, {}};
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, seed.data(), nullptr) != 1) {
        throw Refused{kdbx_text::kKdf, {}};
    }
    // Without padding each 32-byte update yields exactly 32 bytes, two blocks, so the key can be
    // enciphered in place round after round.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int len = 0;
    // Both halves of the key in one call per round.
    for (uint64_t r = 0; r < rounds; ++r) {
        if (EVP_EncryptUpdate(ctx.get(), key.a.data(), &len, key.a.data(), 32) != 1) {
            throw Refused{kdbx_text::kKdf, {}};
        }
    }
    Key32 out = sha256(key.a.data(), 32);
    key.a = out;
    sodium_memzero(out.data(), out.size());
}

// key holds the composite key on entry and the transformed key on return. AES-KDF ids go to
// aesKdf; Argon2 needs its parameters inside the limits, and any other id is refused with kKdf.
void deriveKey(WipedArray<32>& key, const KdfParameters& p) {
    if (sameUuid(p.uuid, kAesKdf3) || sameUuid(p.uuid, kAesKdf4)) {
        aesKdf(key, p.salt, p.rounds);
        return;
    }
    const bool d = sameUuid(p.uuid, kArgon2d);
    if (!d && !sameUuid(p.uuid, kArgon2id)) {
        throw Refused{kdbx_text::kKdf, {}};
    }
    // Limits a real database never reaches: 4 GiB of memory, a million passes.
    if (p.memory / 1024 < 8 || p.memory / 1024 > kdfLimits().argon2MemoryKiB || p.iterations < 1 ||
        p.iterations > kdfLimits().argon2Iterations || p.parallelism < 1 || p.parallelism > 256 ||
        (p.version != 0x10 && p.version != 0x13) || p.salt.size() < 8 || p.salt.size() > 1024) {
        throw Refused{kdbx_text::kKdfLimits, {}};
    }
    WipedArray<32> out;
    argon2_context ctx{};
    ctx.out = out.a.data();
    ctx.outlen = 32;
    ctx.pwd = key.a.data();
    ctx.pwdlen = 32;
    // argon2_context takes non-const pointers and p is const, so salt, secret and associated data
    // are copied into locals.
    Bytes salt = p.salt, secret = p.secret, ad = p.associated;
    ctx.salt = salt.data();
    ctx.saltlen = static_cast<uint32_t>(salt.size());
    // An empty secret or associated data is passed as a null pointer with length zero.
    ctx.secret = secret.empty() ? nullptr : secret.data();
    ctx.secretlen = static_cast<uint32_t>(secret.size());
    ctx.ad = ad.empty() ? nullptr : ad.data();
    ctx.adlen = static_cast<uint32_t>(ad.size());
    ctx.t_cost = static_cast<uint32_t>(p.iterations);
    ctx.m_cost = static_cast<uint32_t>(p.memory / 1024);
    ctx.lanes = p.parallelism;
    // One thread per lane, both set from P.
    ctx.threads = p.parallelism;
    ctx.version = p.version;
    ctx.flags = ARGON2_DEFAULT_FLAGS;
    const int rc = argon2_ctx(&ctx, d ? Argon2_d : Argon2_id);
    if (rc != ARGON2_OK) {
        // An allocation failure is reported as a limit problem, every other Argon2 error as a KDF
        // failure.
        throw Refused{
            rc == ARGON2_MEMORY_ALLOCATION_ERROR ? kdbx_text::kKdfLimits : kdbx_text::kKdf, {}};
    }
    key.a = out.a;
}

// KDBX 4's variant dictionary of the KDF parameters.
KdfParameters readKdfParameters(std::string_view data) {
    KdfParameters p;
    Reader r(data);
    try {
        const uint64_t version = r.le(2);
        if ((version >> 8) > 1) {
            throw Refused{kdbx_text::kHeader, {}};
        }
        for (;;) {
            const auto type = static_cast<unsigned>(r.le(1));
            if (type == 0) {
                break;
            }
            const auto nameSize = r.le(4);
            const std::string name(r.take(static_cast<size_t>(nameSize)));
            const auto valueSize = r.le(4);
            const std::string_view value = r.take(static_cast<size_t>(valueSize));
            auto number = [&](size_t width) -> uint64_t {
                if (value.size() != width) {
                    throw Refused{kdbx_text::kHeader, {}};
                }
                return Reader(value).le(width);
            };
            if (name == "$UUID") {
                p.uuid = toBytes(value);
            } else if (name == "S") {
                p.salt = toBytes(value);
            } else if (name == "R") {
                p.rounds = number(8);
            } else if (name == "M") {
                p.memory = number(8);
            } else if (name == "I") {
                p.iterations = number(8);
            } else if (name == "P") {
                p.parallelism = static_cast<uint32_t>(number(4));
            } else if (name == "V") {
                p.version = static_cast<uint32_t>(number(4));
            } else if (name == "K") {
                p.secret = toBytes(value);
            } else if (name == "A") {
                p.associated = toBytes(value);
            }
        }
    } catch (const Refused&) {
        throw Refused{kdbx_text::kHeader, {}};
    }
    return p;
}

// --- ciphers ---------------------------------------------------------------------------------

// Deciphers in with the database's cipher. AES-256-CBC leaves its padding on: see unpad.
void decrypt(Wiped& out, const Bytes& cipherId, const unsigned char* key, const Bytes& iv,
             std::string_view in, std::string_view failure) {
    out.bytes.assign(in.size(), 0);
    if (sameUuid(cipherId, kChaCha20)) {
        if (iv.size() != crypto_stream_chacha20_ietf_NONCEBYTES) {
            throw Refused{kdbx_text::kHeader, {}};
        }
        crypto_stream_chacha20_ietf_xor(out.bytes.data(),
                                        reinterpret_cast<const unsigned char*>(in.data()),
                                        in.size(), iv.data(), key);
        return;
    }
    if (!sameUuid(cipherId, kAes256)) {
        throw Refused{kdbx_text::kCipher, {}};
    }
    if (iv.size() != 16) {
        throw Refused{kdbx_text::kHeader, {}};
    }
    if (in.size() % 16 != 0 || in.empty() ||
        in.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        throw Refused{failure, {}};
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    int len = 0;
    // Padding is switched off so every byte comes out of the single update call; unpad strips the
    // padding afterwards.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv.data()) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out.bytes.data(), &len,
                          reinterpret_cast<const unsigned char*>(in.data()),
                          static_cast<int>(in.size())) != 1) {
        throw Refused{failure, {}};
    }
}

// Takes AES-256-CBC's padding (PKCS #7) off a deciphered text.
void unpad(Wiped& plain, const Bytes& cipherId, std::string_view failure) {
    if (!sameUuid(cipherId, kAes256)) {
        return;
    }
    auto& b = plain.bytes;
    const unsigned pad = b.empty() ? 0 : b.back();
    if (pad == 0 || pad > 16 || pad > b.size() ||
        std::any_of(b.end() - pad, b.end(), [&](unsigned char c) { return c != pad; })) {
        throw Refused{failure, {}};
    }
    // The padding bytes are zeroed before the resize so they do not linger in the vector's spare
    // capacity.
    sodium_memzero(b.data() + b.size() - pad, pad);
    b.resize(b.size() - pad);
}

// Inflates a gzip stream (16 + MAX_WBITS selects the gzip wrapper) in 64 KiB chunks into out. Any
// zlib error, or a stream that ends before Z_STREAM_END, is refused as content that cannot be
// unpacked.
void gunzip(Wiped& out, const Bytes& in) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
        throw Refused{kdbx_text::kContent, "it cannot be unpacked"};
    }
    z.next_in = const_cast<unsigned char*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    Bytes chunk(1 << 16);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = chunk.data();
        z.avail_out = static_cast<uInt>(chunk.size());
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            sodium_memzero(chunk.data(), chunk.size());
            throw Refused{kdbx_text::kContent, "it cannot be unpacked"};
        }
        const size_t produced = chunk.size() - z.avail_out;
        // Growing the vector could leave copies behind: reserve ahead, wipe what moves.
        if (out.bytes.size() + produced > out.bytes.capacity()) {
            Bytes bigger;
            bigger.reserve(std::max(out.bytes.capacity() * 2, out.bytes.size() + produced));
            bigger.assign(out.bytes.begin(), out.bytes.end());
            sodium_memzero(out.bytes.data(), out.bytes.size());
            out.bytes.swap(bigger);
        }
        out.bytes.insert(out.bytes.end(), chunk.begin(), chunk.begin() + produced);
        // No input left and nothing produced before the end marker means the stream is cut short;
        // without this check the loop would never end.
        if (rc != Z_STREAM_END && z.avail_in == 0 && produced == 0) {
            inflateEnd(&z);
            sodium_memzero(chunk.data(), chunk.size());
            throw Refused{kdbx_text::kContent, "it cannot be unpacked"};
        }
    }
    inflateEnd(&z);
    sodium_memzero(chunk.data(), chunk.size());
}

// The stream that hides protected values inside the document.
class InnerStream {
public:
    // Id 0 means no protection. Id 2 keys Salsa20 with the SHA-256 of the stream key and a fixed
    // 8-byte nonce. Id 3 takes the ChaCha20 key and 12-byte nonce from the first 44 bytes of the
    // key's SHA-512. Any other id is refused.
    InnerStream(uint32_t id, const Bytes& key) : id_(id) {
        if (id == 2) { // Salsa20
            Key32 k = sha256(key.data(), key.size());
            std::copy(k.begin(), k.end(), key_.a.begin());
            sodium_memzero(k.data(), k.size());
            const unsigned char nonce[8] = {0xE8, 0x30, 0x09, 0x4B, 0x97, 0x20, 0x5D, 0x2A};
            std::memcpy(nonce_.a.data(), nonce, 8);
        } else if (id == 3) { // ChaCha20
            WipedArray<64> h;
            crypto_hash_sha512(h.a.data(), key.data(), key.size());
            std::memcpy(key_.a.data(), h.a.data(), 32);
            std::memcpy(nonce_.a.data(), h.a.data() + 32, 12);
        } else if (id != 0) {
            throw Refused{kdbx_text::kContent, "its protected values use an unknown stream"};
        }
    }

    // Deciphers the next protected value in place.
    void apply(unsigned char* data, size_t size) {
        if (id_ == 0) {
            return; // no protection
        }
        size_t done = 0;
        while (done < size) {
            if (used_ == block_.a.size()) {
                // Each block is produced by enciphering 64 zero bytes at the current block
                // counter; ChaCha20 takes the counter as 32 bits.
                std::array<unsigned char, 64> zero{};
                if (id_ == 2) {
                    crypto_stream_salsa20_xor_ic(block_.a.data(), zero.data(), 64, nonce_.a.data(),
                                                 counter_, key_.a.data());
                } else {
                    crypto_stream_chacha20_ietf_xor_ic(
                        block_.a.data(), zero.data(), 64, nonce_.a.data(),
                        static_cast<uint32_t>(counter_), key_.a.data());
                }
                ++counter_;
                used_ = 0;
            }
            data[done++] ^= block_.a[used_++];
        }
    }

private:
    uint32_t id_;
    WipedArray<32> key_;
    WipedArray<16> nonce_;
    WipedArray<64> block_;
    // Starting at 64 makes the first apply generate block 0.
    size_t used_ = 64;
    uint64_t counter_ = 0;
};

// --- document --------------------------------------------------------------------------------

class Document {
public:
    // Does the whole reading in its constructor: checks the root, records the recycle bin's UUID
    // unless RecycleBinEnabled is exactly "False", deciphers all protected values, then reads
    // entries from Root/Group. unprotect must run before readGroup, since value looks in
    // protected_.
    Document(xmlDoc* doc, InnerStream& stream, KdbxDatabase& db) : stream_(stream), db_(db) {
        xmlNode* root = xmlDocGetRootElement(doc);
        if (root == nullptr || !named(root, "KeePassFile")) {
            throw Refused{kdbx_text::kContent, "it is no KeePass document"};
        }
        meta_ = child(root, "Meta");
        std::string bin = nodeText(child(meta_, "RecycleBinUUID"));
        if (nodeText(child(meta_, "RecycleBinEnabled")) != "False") {
            recycleBin_ = bin;
        }
        // Protected values are deciphered in document order, wherever they are.
        unprotect(root);
        xmlNode* top = child(child(root, "Root"), "Group");
        if (top != nullptr) {
            std::vector<std::string> path;
            readGroup(top, path, true, false);
        }
    }
    xmlNode* meta() const { return meta_; }

private:
    // Walks siblings depth first. A protected element's base64 text is decoded, deciphered and
    // stored by node, and its children are not visited. Skipping or reordering any protected
    // element would misalign every later value in the stream.
    void unprotect(xmlNode* node) {
        for (; node != nullptr; node = node->next) {
            // Protected values, and in KDBX 3.1 protected attachments of the Meta element: each
            // takes its share of the stream, in document order.
            if (node->type == XML_ELEMENT_NODE && attribute(node, "Protected") == "True") {
                std::string text = nodeText(node);
                auto bytes = fromBase64(text);
                store::wipe(text);
                if (!bytes) {
                    throw Refused{kdbx_text::kContent, "a protected value is malformed"};
                }
                stream_.apply(bytes->data(), bytes->size());
                protected_[node] =
                    std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
                sodium_memzero(bytes->data(), bytes->size());
                continue;
            }
            unprotect(node->children);
        }
    }

    // Returns the deciphered copy for protected nodes and the plain text for all others.
    std::string value(xmlNode* node) {
        if (auto it = protected_.find(node); it != protected_.end()) {
            return it->second;
        }
        return nodeText(node);
    }

    // path holds the names of the groups below the root, so an entry in Root > Email > Work gets
    // {"Email", "Work"}. Once a group is the recycle bin, recycled stays true for all its
    // subgroups, and their entries are only counted in db_.recycled.
    void readGroup(xmlNode* group, std::vector<std::string>& path, bool root, bool recycled) {
        const std::string id = nodeText(child(group, "UUID"));
        recycled = recycled || (!recycleBin_.empty() && id == recycleBin_);
        if (!root) {
            path.push_back(nodeText(child(group, "Name")));
        }
        for (xmlNode* c = group->children; c != nullptr; c = c->next) {
            if (named(c, "Entry")) {
                if (recycled) {
                    ++db_.recycled;
                    continue;
                }
                KdbxEntry entry;
                entry.groupPath = path;
                // Each String becomes a Key/Value pair; Binary elements are only counted, and so
                // are the Entry elements inside History, which never become entries of their own.
                for (xmlNode* f = c->children; f != nullptr; f = f->next) {
                    if (named(f, "String")) {
                        entry.strings.emplace_back(nodeText(child(f, "Key")),
                                                   value(child(f, "Value")));
                    } else if (named(f, "Binary")) {
                        ++entry.attachments;
                    } else if (named(f, "History")) {
                        for (xmlNode* h = f->children; h != nullptr; h = h->next) {
                            entry.history += named(h, "Entry") ? 1 : 0;
                        }
                    }
                }
                db_.entries.push_back(std::move(entry));
            } else if (named(c, "Group")) {
                readGroup(c, path, false, recycled);
            }
        }
        // The push and pop pair keep the shared path vector balanced across the recursion.
        if (!root) {
            path.pop_back();
        }
    }

public:
    // Entries hold their own copies of the values, so the deciphered map is wiped here once the
    // document is read.
    ~Document() {
        for (auto& [node, text] : protected_) {
            store::wipe(text);
        }
    }

private:
    InnerStream& stream_;
    KdbxDatabase& db_;
    xmlNode* meta_ = nullptr;
    std::string recycleBin_;
    std::map<xmlNode*, std::string> protected_;
};

// The outer header's fields; protectedStreamKey, streamStartBytes and innerStreamId are only used
// for KDBX 3.1.
struct Header {
    Bytes cipherId;
    uint32_t compression = 0;
    Bytes masterSeed, iv;
    KdfParameters kdf;
    // KDBX 3.1
    Bytes protectedStreamKey, streamStartBytes;
    uint32_t innerStreamId = 0;
};

// Reads fields of id byte, size (4 bytes for KDBX 4, 2 for 3.1) and data until id 0. The end
// field's data is taken before returning, so r.pos() lands just after the header, which is what
// the callers hash. Unknown ids are skipped, and in KDBX 4 field 11 replaces the whole
// KdfParameters.
Header readHeader(Reader& r, int major) {
    Header h;
    for (;;) {
        const auto id = static_cast<unsigned>(r.le(1));
        const auto size = static_cast<size_t>(r.le(major >= 4 ? 4 : 2));
        const std::string_view data = r.take(size);
        auto number = [&](size_t width) -> uint64_t {
            if (data.size() != width) {
                throw Refused{kdbx_text::kHeader, {}};
            }
            return Reader(data).le(width);
        };
        switch (id) {
        case 0:
            return h;
        case 2:
            h.cipherId = toBytes(data);
            break;
        case 3:
            h.compression = static_cast<uint32_t>(number(4));
            break;
        case 4:
            h.masterSeed = toBytes(data);
            break;
        case 5:
            h.kdf.salt = toBytes(data);
            break;
        case 6:
            h.kdf.rounds = number(8);
            break;
        case 7:
            h.iv = toBytes(data);
            break;
        case 8:
            h.protectedStreamKey = toBytes(data);
            break;
        case 9:
            h.streamStartBytes = toBytes(data);
            break;
        case 10:
            h.innerStreamId = static_cast<uint32_t>(number(4));
            break;
        case 11:
            h.kdf = readKdfParameters(data);
            break;
        default:
            break; // comments and public custom data
        }
    }
}

// SHA-256 over the SHA-256 of the password followed by the key file's key, each part present only
// if given. A password alone gives SHA-256(SHA-256(password)); a key file that cannot be read is
// refused with kKeyFile.
void compositeKey(WipedArray<32>& out, const KdbxKey& key) {
    // Neither: the hash of nothing (some tools make such databases).
    WipedArray<64> parts;
    size_t used = 0;
    if (key.password) {
        crypto_hash_sha256(parts.a.data(),
                           reinterpret_cast<const unsigned char*>(key.password->data()),
                           key.password->size());
        used += 32;
    }
    if (key.keyFile) {
        auto k = keyFileKey(*key.keyFile);
        if (!k) {
            throw Refused{kdbx_text::kKeyFile, {}};
        }
        std::memcpy(parts.a.data() + used, k->data(), 32);
        sodium_memzero(k->data(), k->size());
        used += 32;
    }
    crypto_hash_sha256(out.a.data(), parts.a.data(), used);
}

// Parses the XML and reads it into db. For KDBX 3.1 headerBytes is non-empty and a HeaderHash in
// Meta, if present, must be the base64 SHA-256 of the header bytes; a missing element is accepted.
// db is filled before this check, but readKdbx returns a database only when nothing was thrown.
void readDocument(const Wiped& xml, InnerStream& stream, KdbxDatabase& db,
                  const std::string_view headerBytes) {
    const std::string_view text(reinterpret_cast<const char*>(xml.bytes.data()), xml.bytes.size());
    Doc doc = parseXml(text);
    if (!doc) {
        throw Refused{kdbx_text::kContent, "its document is not well-formed XML"};
    }
    Document document(doc.get(), stream, db);
    // KDBX 3.1 repeats the header's hash inside the document.
    if (!headerBytes.empty()) {
        xmlNode* hash = child(document.meta(), "HeaderHash");
        if (hash != nullptr) {
            auto expected = fromBase64(nodeText(hash));
            Key32 actual = sha256(reinterpret_cast<const unsigned char*>(headerBytes.data()),
                                  headerBytes.size());
            if (!expected || expected->size() != 32 ||
                !std::equal(expected->begin(), expected->end(), actual.begin())) {
                throw Refused{kdbx_text::kHeaderHash, {}};
            }
        }
    }
}

// Verifies the header's SHA-256, then its HMAC: a hash mismatch is damage, while an HMAC mismatch
// depends on the key and is reported as a wrong key. Then it verifies and joins the HMAC blocks,
// deciphers, unpads, and gunzips when compression is 1. After that it reads the inner header for
// the protected stream and reads the rest of the payload as the document.
void readKdbx4(Reader& r, std::string_view file, const KdbxKey& key, KdbxDatabase& db) {
    Header h = readHeader(r, 4);
    // Covers everything from the first signature byte through the header's end field.
    const std::string_view headerBytes = file.substr(0, r.pos());
    const std::string_view storedHash = r.take(32);
    const std::string_view storedHmac = r.take(32);
    Key32 actualHash =
        sha256(reinterpret_cast<const unsigned char*>(headerBytes.data()), headerBytes.size());
    if (sodium_memcmp(actualHash.data(), storedHash.data(), 32) != 0) {
        throw Refused{kdbx_text::kHeaderHash, {}};
    }
    if (h.masterSeed.size() != 32 || h.cipherId.size() != 16) {
        throw Refused{kdbx_text::kHeader, {}};
    }
    if (!sameUuid(h.cipherId, kAes256) && !sameUuid(h.cipherId, kChaCha20)) {
        throw Refused{kdbx_text::kCipher, {}};
    }
    if (h.compression > 1) {
        throw Refused{kdbx_text::kHeader, {}};
    }
    WipedArray<32> transformed;
    compositeKey(transformed, key);
    deriveKey(transformed, h.kdf);

    // The cipher key is SHA-256 of seed plus transformed key, 64 bytes. The HMAC base is SHA-512
    // of the same bytes followed by 0x01, so byte 64 is set only after the first hash.
    WipedArray<65> seedAndKey;
    std::memcpy(seedAndKey.a.data(), h.masterSeed.data(), 32);
    std::memcpy(seedAndKey.a.data() + 32, transformed.a.data(), 32);
    WipedArray<32> cipherKey;
    crypto_hash_sha256(cipherKey.a.data(), seedAndKey.a.data(), 64);
    seedAndKey.a[64] = 1;
    WipedArray<64> hmacBase;
    crypto_hash_sha512(hmacBase.a.data(), seedAndKey.a.data(), 65);

    // Each block's HMAC key is SHA-512 of its little-endian index followed by the HMAC base; the
    // header uses index 2^64 - 1.
    auto blockKey = [&](uint64_t index, WipedArray<64>& out) {
        WipedArray<72> in;
        putLe64(in.a.data(), index);
        std::memcpy(in.a.data() + 8, hmacBase.a.data(), 64);
        crypto_hash_sha512(out.a.data(), in.a.data(), 72);
    };
    auto hmac = [](const WipedArray<64>& k, const unsigned char* data, size_t size) {
        Key32 out;
        crypto_auth_hmacsha256_state st;
        crypto_auth_hmacsha256_init(&st, k.a.data(), 64);
        crypto_auth_hmacsha256_update(&st, data, size);
        crypto_auth_hmacsha256_final(&st, out.data());
        return out;
    };
    {
        WipedArray<64> k;
        blockKey(std::numeric_limits<uint64_t>::max(), k);
        Key32 mac =
            hmac(k, reinterpret_cast<const unsigned char*>(headerBytes.data()), headerBytes.size());
        if (sodium_memcmp(mac.data(), storedHmac.data(), 32) != 0) {
            throw Refused{kdbx_text::kWrongKey, {}};
        }
    }
    // The HMAC block stream.
    Bytes encrypted;
    // Each block is a 32-byte HMAC, a 4-byte size and its data, with the HMAC computed over index,
    // size bytes and data. The zero-size block ends the stream only after its own HMAC checks out.
    for (uint64_t index = 0;; ++index) {
        const std::string_view mac = r.take(32);
        const std::string_view sizeBytes = r.take(4);
        const auto size = static_cast<size_t>(Reader(sizeBytes).le(4));
        // Sizes above 2^31 are refused before any data is taken.
        if (size > (size_t{1} << 31)) {
            throw Refused{kdbx_text::kBlock, {}};
        }
        if (!r.has(size)) {
            throw Refused{kdbx_text::kTruncated, {}};
        }
        const std::string_view data = r.take(size);
        WipedArray<64> k;
        blockKey(index, k);
        crypto_auth_hmacsha256_state st;
        unsigned char prefix[12];
        putLe64(prefix, index);
        std::memcpy(prefix + 8, sizeBytes.data(), 4);
        crypto_auth_hmacsha256_init(&st, k.a.data(), 64);
        crypto_auth_hmacsha256_update(&st, prefix, 12);
        crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(data.data()),
                                      data.size());
        Key32 actual;
        crypto_auth_hmacsha256_final(&st, actual.data());
        if (sodium_memcmp(actual.data(), mac.data(), 32) != 0) {
            throw Refused{kdbx_text::kBlock, {}};
        }
        if (size == 0) {
            break;
        }
        // Only ciphertext collects here; the whole stream is deciphered in one go below.
        encrypted.insert(encrypted.end(), data.begin(), data.end());
    }
    Wiped plain;
    decrypt(plain, h.cipherId, cipherKey.a.data(), h.iv,
            std::string_view(reinterpret_cast<const char*>(encrypted.data()), encrypted.size()),
            kdbx_text::kBlock);
    unpad(plain, h.cipherId, kdbx_text::kBlock);
    Wiped payload;
    if (h.compression == 1) {
        gunzip(payload, plain.bytes);
    } else {
        payload.bytes.swap(plain.bytes);
    }
    // The inner header.
    const std::string_view inner(reinterpret_cast<const char*>(payload.bytes.data()),
                                 payload.bytes.size());
    Reader ir(inner);
    uint32_t streamId = 0;
    Wiped streamKey;
    try {
        // Inner header fields have a 1-byte id and a 4-byte size: 1 is the 4-byte stream id, 2 the
        // stream key, 0 the end, and all others are skipped.
        for (;;) {
            const auto id = static_cast<unsigned>(ir.le(1));
            const auto size = static_cast<size_t>(ir.le(4));
            const std::string_view data = ir.take(size);
            if (id == 0) {
                break;
            }
            if (id == 1) {
                if (size != 4) {
                    throw Refused{kdbx_text::kContent, "its inner header is malformed"};
                }
                streamId = static_cast<uint32_t>(Reader(data).le(4));
            } else if (id == 2) {
                streamKey.bytes = toBytes(data);
            }
        }
    } catch (const Refused& refused) {
        // A cut inner header is reported as malformed content; other refusals pass through
        // unchanged.
        if (refused.reason == kdbx_text::kTruncated) {
            throw Refused{kdbx_text::kContent, "its inner header is malformed"};
        }
        throw;
    }
    InnerStream stream(streamId, streamKey.bytes);
    Wiped xml;
    // The XML starts right after the inner header's end field.
    xml.bytes.assign(payload.bytes.begin() + static_cast<std::ptrdiff_t>(ir.pos()),
                     payload.bytes.end());
    readDocument(xml, stream, db, {});
}

// KDBX 3.1: 2-byte header field sizes, AES-KDF over seed and rounds, a cipher key of SHA-256(seed
// plus transformed key) without any HMAC, 32 stream start bytes at the head of the plaintext, then
// SHA-256 hashed blocks.
void readKdbx3(Reader& r, std::string_view file, const KdbxKey& key, KdbxDatabase& db) {
    Header h = readHeader(r, 3);
    const std::string_view headerBytes = file.substr(0, r.pos());
    if (h.masterSeed.size() != 32 || h.cipherId.size() != 16 || h.streamStartBytes.size() != 32 ||
        h.compression > 1) {
        throw Refused{kdbx_text::kHeader, {}};
    }
    if (!sameUuid(h.cipherId, kAes256) && !sameUuid(h.cipherId, kChaCha20)) {
        throw Refused{kdbx_text::kCipher, {}};
    }
    // A 3.1 header carries only the seed and rounds, so the KDF is set to AES-KDF here.
    h.kdf.uuid.assign(kAesKdf3.begin(), kAesKdf3.begin() + 16);
    WipedArray<32> transformed;
    compositeKey(transformed, key);
    deriveKey(transformed, h.kdf);
    WipedArray<64> seedAndKey;
    std::memcpy(seedAndKey.a.data(), h.masterSeed.data(), 32);
    std::memcpy(seedAndKey.a.data() + 32, transformed.a.data(), 32);
    WipedArray<32> cipherKey;
    crypto_hash_sha256(cipherKey.a.data(), seedAndKey.a.data(), 64);

    Wiped plain;
    // Deciphered before the padding is looked at: the stream start bytes tell a wrong key from
    // a damaged or cut file.
    std::string_view rest = r.rest();
    // Deciphering only whole blocks lets a cut file still be read far enough to compare the start
    // bytes. For example, 1000 remaining bytes are cut to 992; if the start bytes match, the
    // lengths differ and the file is called truncated rather than the key wrong.
    if (sameUuid(h.cipherId, kAes256)) {
        rest = rest.substr(0, rest.size() - rest.size() % 16);
    }
    decrypt(plain, h.cipherId, cipherKey.a.data(), h.iv, rest, kdbx_text::kTruncated);
    // A mismatch in the first 32 plaintext bytes means the key is wrong, and it is checked before
    // the padding, which a wrong key would garble.
    if (plain.bytes.size() < 32 ||
        sodium_memcmp(plain.bytes.data(), h.streamStartBytes.data(), 32) != 0) {
        throw Refused{kdbx_text::kWrongKey, {}};
    }
    if (rest.size() != r.rest().size()) {
        throw Refused{kdbx_text::kTruncated, {}};
    }
    unpad(plain, h.cipherId, kdbx_text::kBlock);
    // The hashed block stream.
    const std::string_view blocks(reinterpret_cast<const char*>(plain.bytes.data()) + 32,
                                  plain.bytes.size() - 32);
    Reader br(blocks);
    Wiped joined;
    try {
        // Each block has a 4-byte index that must equal its position, a 32-byte hash, a 4-byte
        // size and its data. A zero-size block ends the stream and must carry an all-zero hash;
        // any other block's data must hash to its hash.
        for (uint64_t index = 0;; ++index) {
            if (br.le(4) != index) {
                throw Refused{kdbx_text::kBlock, {}};
            }
            const std::string_view hash = br.take(32);
            const auto size = static_cast<size_t>(br.le(4));
            const std::string_view data = br.take(size);
            if (size == 0) {
                if (hash.find_first_not_of('\0') != std::string_view::npos) {
                    throw Refused{kdbx_text::kBlock, {}};
                }
                break;
            }
            Key32 actual = sha256(reinterpret_cast<const unsigned char*>(data.data()), size);
            if (std::memcmp(actual.data(), hash.data(), 32) != 0) {
                throw Refused{kdbx_text::kBlock, {}};
            }
            joined.bytes.insert(joined.bytes.end(), data.begin(), data.end());
        }
    } catch (const Refused& refused) {
        // Truncation inside the block stream is reported as a block fault.
        throw Refused{refused.reason == kdbx_text::kTruncated ? kdbx_text::kBlock : refused.reason,
                      {}};
    }
    Wiped xml;
    if (h.compression == 1) {
        gunzip(xml, joined.bytes);
    } else {
        xml.bytes.swap(joined.bytes);
    }
    // The protected stream comes from header fields 8 and 10, and the header bytes are passed so
    // HeaderHash can be checked.
    InnerStream stream(h.innerStreamId, h.protectedStreamKey);
    readDocument(xml, stream, db, headerBytes);
}

} // namespace

// Replaces the process-wide KDF limits for every later read.
void setKdfLimitsForFuzzing(uint64_t aesRounds, uint64_t argon2MemoryKiB,
                            uint64_t argon2Iterations) {
    kdfLimits() = {aesRounds, argon2MemoryKiB, argon2Iterations};
}

// Returns the first string with that key, or null; the pointer stays valid only while strings is
// unchanged.
const std::string* KdbxEntry::find(std::string_view name) const {
    for (const auto& [key, value] : strings) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

// Zeroes every key and value before dropping the entries; recycled is left as it is.
void KdbxDatabase::wipe() {
    for (auto& entry : entries) {
        for (auto& [key, value] : entry.strings) {
            store::wipe(value);
            store::wipe(key);
        }
    }
    entries.clear();
}

// Calls ensureSodium first, then runs the whole read; any Refused becomes result.error and leaves
// result.database unset.
KdbxRead readKdbx(std::string_view file, const KdbxKey& key) {
    store::ensureSodium();
    KdbxRead result;
    KdbxDatabase db;
    try {
        Reader r(file);
        // Twelve bytes cover both signatures and the version.
        if (!r.has(12)) {
            throw Refused{kdbx_text::kNotKdbx, {}};
        }
        const auto sig1 = r.le(4);
        const auto sig2 = r.le(4);
        if (sig1 != kSignature1 || (sig2 != kSignature2 && sig2 != kSignatureKdb)) {
            throw Refused{kdbx_text::kNotKdbx, {}};
        }
        if (sig2 == kSignatureKdb) {
            throw Refused{kdbx_text::kKdb, {}};
        }
        // The minor version comes first in the file. Any 4.x is accepted, and 3.x only from minor
        // 1 on.
        db.minor = static_cast<int>(r.le(2));
        db.major = static_cast<int>(r.le(2));
        if (db.major != 4 && !(db.major == 3 && db.minor >= 1)) {
            throw Refused{kdbx_text::kVersion, {}};
        }
        const size_t start = r.pos();
        // start is remembered so that a retry can begin a fresh Reader at the same place after the
        // version.
        auto read = [&](const KdbxKey& k) {
            Reader body(file);
            body.take(start);
            if (db.major == 4) {
                readKdbx4(body, file, k, db);
            } else {
                readKdbx3(body, file, k, db);
            }
        };
        try {
            read(key);
        } catch (const Refused& refused) {
            // An empty password is no password to most tools, and an empty one to others: try
            // the other reading before calling it wrong.
            if (refused.reason != kdbx_text::kWrongKey || !key.password || !key.password->empty()) {
                throw;
            }
            db.wipe();
            db.recycled = 0;
            read(KdbxKey{std::nullopt, key.keyFile});
        }
    } catch (const Refused& refused) {
        // The message is the reason, then ": " and the detail if there is one, with a final period
        // added when missing: kContent with "it cannot be unpacked" reads as the reason, a colon,
        // that detail and a period.
        result.error = std::string(refused.reason);
        if (!refused.detail.empty()) {
            result.error += ": " + refused.detail;
        }
        if (result.error.back() != '.') {
            result.error += '.';
        }
        return result;
    }
    result.database = std::move(db);
    return result;
}

} // namespace quorvel::format

#pragma once
// The stored form of documents and notes: one Base64 text, nothing before or after it, of
//
//   3 bytes   format mark 0x02 'Q' 'D' (a field line begins with 0x01 instead)
//   24 bytes  header of a libsodium secretstream (XChaCha20-Poly1305)
//   chunks    each the secretstream message of 64 KiB of the text (65,553 bytes); the last one,
//             shorter and possibly empty, carries the final tag
//
// The format mark is the associated data of every chunk. Whole chunks and the prefix are
// multiples of three bytes, so each codes to Base64 on its own and only the last has padding.
// A text of any length is enciphered and deciphered as a stream in a few hundred kilobytes;
// a cut, reordered or altered text, or another key, fails to decipher as a whole.

#include "store/secret.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::vault {
class User;
}
namespace quorvel::users {
using User = vault::User;
}

namespace quorvel::crypt {

// The key of documents and notes of one user, derived from the user's key (a subkey of its
// own, so that document chunks and stored fields never share a key). Made for one run and
// wiped when destroyed; it outlives a sign-out that happens while a run is being stopped.
class DocumentKey {
public:
    static constexpr std::size_t kSize = 32;
    explicit DocumentKey(const users::User& user);
    // From raw key bytes (tests and tools).
    static DocumentKey fromBytes(const unsigned char* bytes);

    const unsigned char* data() const { return key_.data(); }

private:
    DocumentKey() = default;
    store::SecretBytes key_;
};

// Where a stream puts what it produces; false when it cannot take it (a write failed).
using Sink = std::function<bool(std::string_view)>;

inline constexpr std::size_t kChunkPlain = 65536;

// Enciphers a text given in pieces of any size; the stored form goes to the sink in pieces of
// about 1 MiB.
class Encipherer {
public:
    Encipherer(const DocumentKey& key, Sink sink);
    ~Encipherer();
    Encipherer(const Encipherer&) = delete;
    Encipherer& operator=(const Encipherer&) = delete;

    bool update(std::string_view plain);
    // Ends the text; nothing may follow.
    bool finish();

private:
    bool sealChunk(const unsigned char* plain, std::size_t n, bool last);
    bool flush();

    struct State;
    State* state_;
    Sink sink_;
    std::string pending_; // plain text short of a whole chunk
    std::string raw_;     // one sealed chunk
    std::string out_;     // Base64 text not handed to the sink yet
    bool ok_ = true;
};

// Deciphers a stored form given in pieces of any size; the text goes to the sink as chunks
// authenticate. A failure means nothing the sink received may be kept.
class Decipherer {
public:
    enum class Error { None, Damaged, Sink };

    Decipherer(const DocumentKey& key, Sink sink);
    ~Decipherer();
    Decipherer(const Decipherer&) = delete;
    Decipherer& operator=(const Decipherer&) = delete;

    bool update(std::string_view text);
    // The end of the stored form: true when it was whole and authentic.
    bool finish();
    Error error() const { return error_; }

private:
    bool openChunk(std::string_view text, bool last);
    bool fail(Error e);

    struct State;
    State* state_;
    Sink sink_;
    std::string text_; // Base64 text not decoded yet
    std::string raw_;
    std::string plain_;
    unsigned char keyCopy_[DocumentKey::kSize] = {};
    bool started_ = false;
    bool ended_ = false;
    Error error_ = Error::None;
};

// Whole texts in memory (notes, rich-text documents after reading).
std::string encipherText(const DocumentKey& key, std::string_view plain);
// nullopt when the text is not a stored form under this key (wrong key, damaged, never
// enciphered).
std::optional<std::string> decipherText(const DocumentKey& key, std::string_view stored);

} // namespace quorvel::crypt

/*
 * Turns a user's document key and a text into the Base64 stored form and back, one 64 KiB chunk at
 * a time. Encipherer gathers plain text into whole chunks, seals each with the secretstream state,
 * and queues its Base64 behind the prefix until about 1 MiB is ready for the sink; finish seals
 * what is left with the final tag. Decipherer holds undecoded Base64 until the 36-character prefix
 * starts the stream, then opens a chunk only when more text follows it, so only finish sees the
 * final chunk. encipherText and decipherText run both over whole strings in memory.
 */
#include "crypt/document_cipher.hpp"

#include "crypt/base64.hpp"
#include "users/user.hpp"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace quorvel::crypt {

namespace {

using Stream = crypto_secretstream_xchacha20poly1305_state;

// Also the associated data of every chunk, so a chunk sealed under a different mark fails to
// authenticate.
constexpr unsigned char kMark[3] = {0x02, 'Q', 'D'};
constexpr std::size_t kHeader = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr std::size_t kTag = crypto_secretstream_xchacha20poly1305_ABYTES;
constexpr std::size_t kPrefix = sizeof kMark + kHeader;
// 65,536 plain bytes plus the 17-byte tag give 65,553 sealed bytes, a multiple of three.
constexpr std::size_t kChunkSealed = kChunkPlain + kTag;
// The 27 bytes of mark and header give 36 characters; a whole sealed chunk gives 87,404.
constexpr std::size_t kPrefixText = base64Length(kPrefix);
constexpr std::size_t kChunkText = base64Length(kChunkSealed);
// Text handed to the sink at once.
constexpr std::size_t kFlushText = 1u << 20;
// Line ends or spaces after the stored form are tolerated (an editor may have added them).
constexpr std::size_t kSlack = 4096;
// The subkey of documents and notes.
constexpr std::uint64_t kSubkeyId = 1;
// Eight characters plus the terminating NUL, the size crypto_kdf asks for.
constexpr char kSubkeyContext[crypto_kdf_CONTEXTBYTES + 1] = "QrvlDocs";

// Were either not a multiple of three, padding would fall inside the text and the fixed-width
// slicing in Decipherer would no longer line up with chunks.
static_assert(kPrefix % 3 == 0 && kChunkSealed % 3 == 0,
              "prefix and whole chunks code to Base64 without padding");
static_assert(DocumentKey::kSize == crypto_secretstream_xchacha20poly1305_KEYBYTES);
static_assert(DocumentKey::kSize == store::Key::kSize);

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

DocumentKey::DocumentKey(const users::User& user) {
    store::ensureSodium();
    if (!user.key_.valid()) {
        throw std::logic_error("document key of a user without a key");
    }
    key_ = store::SecretBytes(kSize);
    // Subkey id 1 under this context; another id or context derives an unrelated key, and stored
    // forms made before would no longer decipher.
    crypto_kdf_derive_from_key(key_.data(), kSize, kSubkeyId, kSubkeyContext, user.key_.data());
}

DocumentKey DocumentKey::fromBytes(const unsigned char* bytes) {
    store::ensureSodium();
    DocumentKey key;
    key.key_ = store::SecretBytes(kSize);
    // bytes must hold kSize bytes; they are copied as given, without any check.
    std::memcpy(key.key_.data(), bytes, kSize);
    return key;
}

struct Encipherer::State {
    Stream stream;
};

Encipherer::Encipherer(const DocumentKey& key, Sink sink)
    : state_(new State), sink_(std::move(sink)) {
    store::ensureSodium();
    raw_.resize(kChunkSealed);
    // sealChunk appends a chunk before testing the threshold, so out_ can reach kFlushText plus
    // one chunk's text.
    out_.reserve(kFlushText + kChunkText);
    unsigned char prefix[kPrefix];
    std::memcpy(prefix, kMark, sizeof kMark);
    // The random header is written just after the three mark bytes, so the prefix is complete
    // before it is encoded; its 36 characters stay at the front of out_ and reach the sink with
    // the first flush.
    crypto_secretstream_xchacha20poly1305_init_push(&state_->stream, prefix + sizeof kMark,
                                                    key.data());
    out_.resize(kPrefixText);
    encodeBase64(prefix, kPrefix, out_.data());
    pending_.reserve(kChunkPlain);
}

Encipherer::~Encipherer() {
    sodium_memzero(state_, sizeof *state_);
    delete state_;
    store::wipe(pending_);
}

bool Encipherer::sealChunk(const unsigned char* plain, std::size_t n, bool last) {
    auto* raw = reinterpret_cast<unsigned char*>(raw_.data());
    unsigned long long sealed = 0;
    crypto_secretstream_xchacha20poly1305_push(
        &state_->stream, raw, &sealed, plain, n, kMark, sizeof kMark,
        last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
             : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    const std::size_t at = out_.size();
    out_.resize(at + base64Length(sealed));
    encodeBase64(raw, sealed, out_.data() + at);
    // Example: 36 prefix characters plus 12 chunks of 87,404 make 1,048,884, the first total at or
    // over 1 MiB, so the first flush carries the prefix and twelve chunks.
    return out_.size() < kFlushText || flush();
}

bool Encipherer::flush() {
    if (!out_.empty()) {
        // ok_ is sticky: once the sink refuses, later text is dropped without calling it again.
        ok_ = ok_ && sink_(out_);
        out_.clear();
    }
    return ok_;
}

bool Encipherer::update(std::string_view plain) {
    while (ok_ && !plain.empty()) {
        // A whole chunk with nothing pending is sealed straight from the caller's buffer, skipping
        // the copy into pending_.
        if (pending_.empty() && plain.size() >= kChunkPlain) {
            sealChunk(reinterpret_cast<const unsigned char*>(plain.data()), kChunkPlain, false);
            plain.remove_prefix(kChunkPlain);
            continue;
        }
        const std::size_t take = std::min(plain.size(), kChunkPlain - pending_.size());
        pending_.append(plain.substr(0, take));
        plain.remove_prefix(take);
        if (pending_.size() == kChunkPlain) {
            sealChunk(reinterpret_cast<const unsigned char*>(pending_.data()), kChunkPlain, false);
            pending_.clear();
        }
    }
    return ok_;
}

bool Encipherer::finish() {
    if (ok_) {
        // pending_ is short of a whole chunk here and may be empty; an empty text still yields a
        // final chunk of 17 sealed bytes.
        sealChunk(reinterpret_cast<const unsigned char*>(pending_.data()), pending_.size(), true);
        store::wipe(pending_);
        flush();
    }
    return ok_;
}

struct Decipherer::State {
    Stream stream;
};

Decipherer::Decipherer(const DocumentKey& key, Sink sink)
    : state_(new State), sink_(std::move(sink)) {
    store::ensureSodium();
    raw_.resize(kChunkSealed);
    plain_.resize(kChunkPlain);
    // The key is kept in the stream state once the header is read; until then, here.
    std::memcpy(keyCopy_, key.data(), sizeof keyCopy_);
}

Decipherer::~Decipherer() {
    sodium_memzero(state_, sizeof *state_);
    sodium_memzero(keyCopy_, sizeof keyCopy_);
    delete state_;
    store::wipe(plain_);
}

// Keeps only the first error and returns false, so callers can return its result directly.
bool Decipherer::fail(Error e) {
    if (error_ == Error::None) {
        error_ = e;
    }
    return false;
}

bool Decipherer::openChunk(std::string_view text, bool last) {
    std::size_t n = 0;
    auto* raw = reinterpret_cast<unsigned char*>(raw_.data());
    // A chunk's text is never longer than a whole chunk's, and a sealed chunk holds at least its
    // 17-byte tag; an empty remainder in finish fails here.
    if (text.size() > kChunkText || !decodeBase64(text, raw, n) || n < kTag) {
        return fail(Error::Damaged);
    }
    unsigned long long opened = 0;
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(
            &state_->stream, reinterpret_cast<unsigned char*>(plain_.data()), &opened, &tag, raw, n,
            kMark, sizeof kMark) != 0) {
        return fail(Error::Damaged);
    }
    const unsigned char expected = last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                        : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    // A final tag mid-stream, or a message tag at the end, means the text was cut at a chunk
    // boundary or extended past its end.
    if (tag != expected) {
        return fail(Error::Damaged);
    }
    if (!sink_(std::string_view(plain_.data(), opened))) {
        return fail(Error::Sink);
    }
    return true;
}

bool Decipherer::update(std::string_view text) {
    // After finish or a failure the stream stays closed to further text.
    if (error_ != Error::None || ended_) {
        return false;
    }
    // Text held from before is joined with the new; otherwise the new text is read in place
    // and only what is left of it is kept.
    if (!text_.empty()) {
        text_.append(text);
        text = text_;
    }
    std::size_t at = 0;
    // With fewer than 36 characters nothing is decoded yet; all of it is kept for the next call.
    if (!started_ && text.size() >= kPrefixText) {
        unsigned char prefix[kPrefix];
        std::size_t n = 0;
        if (!decodeBase64(text.substr(0, kPrefixText), prefix, n) || n != kPrefix ||
            std::memcmp(prefix, kMark, sizeof kMark) != 0 ||
            crypto_secretstream_xchacha20poly1305_init_pull(&state_->stream, prefix + sizeof kMark,
                                                            keyCopy_) != 0) {
            return fail(Error::Damaged);
        }
        // The stream state now holds the key, so the copy is no longer needed.
        sodium_memzero(keyCopy_, sizeof keyCopy_);
        started_ = true;
        at = kPrefixText;
    }
    if (started_) {
        // A chunk is opened only when more than kSlack characters follow it, because the final
        // chunk's text can be as long as a whole one's (87,404 characters); the final chunk and
        // any trailing spaces stay in text_ for finish.
        while (text.size() - at > kChunkText + kSlack) {
            if (!openChunk(text.substr(at, kChunkText), false)) {
                return false;
            }
            at += kChunkText;
        }
    }
    // True only when held text was joined above; an empty text_ points at its own buffer, never at
    // the caller's.
    if (text.data() == text_.data()) {
        text_.erase(0, at);
    } else {
        text_.assign(text.substr(at));
    }
    return true;
}

bool Decipherer::finish() {
    if (error_ != Error::None || ended_) {
        return false;
    }
    ended_ = true;
    // Trailing spaces are trimmed so they are not decoded as part of the last chunk.
    while (!text_.empty() && isSpace(text_.back())) {
        text_.pop_back();
    }
    if (!started_) {
        return fail(Error::Damaged);
    }
    std::string_view rest(text_);
    // Example: 91,000 characters left after trimming open one whole chunk of 87,404, then 3,596 as
    // the final one.
    while (rest.size() > kChunkText) {
        if (!openChunk(rest.substr(0, kChunkText), false)) {
            return false;
        }
        rest.remove_prefix(kChunkText);
    }
    const bool ok = openChunk(rest, true);
    text_.clear();
    return ok;
}

std::string encipherText(const DocumentKey& key, std::string_view plain) {
    std::string out;
    // One tag per started chunk plus one: for 100,000 bytes this reserves 36 + 133,380 + 8, and
    // the actual form is 36 + 87,404 + 45,976.
    out.reserve(base64Length(kPrefix) +
                base64Length(plain.size() + (plain.size() / kChunkPlain + 1) * kTag) + 8);
    Encipherer e(key, [&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
    e.update(plain);
    e.finish();
    return out;
}

std::optional<std::string> decipherText(const DocumentKey& key, std::string_view stored) {
    std::string out;
    Decipherer d(key, [&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
    if (!d.update(stored) || !d.finish()) {
        // Text from chunks that authenticated before a later failure is already in out, so it is
        // wiped rather than returned.
        store::wipe(out);
        return std::nullopt;
    }
    return out;
}

} // namespace quorvel::crypt

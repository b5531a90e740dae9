/*
 * Parses a minisign public key and checks a detached minisign signature against a file with
 * libsodium's Ed25519. parseMinisignKey yields the key id and key. checkSignature decodes the four
 * lines of the signature text and matches its key id. It verifies the global signature over the
 * file signature and trusted comment, and only then opens the file. It checks the file signature
 * over the file's BLAKE2b-512 digest or over the mapped file itself, reading through one Input
 * handle.
 */
#include "update/minisign.hpp"

#include "text/text.hpp"

#include <sodium.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace quorvel::update {

namespace {

// These are the line prefixes of a signature text, and the two-byte algorithm tags that open a
// decoded key or signature.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::string_view kLegacy = "Ed";
constexpr std::string_view kHashed = "ED";

// Drops trailing spaces, tabs and carriage returns and leading spaces and tabs, so CRLF or
// indented lines still decode.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    return s;
}

// Decodes standard base64 into exactly n bytes.
std::optional<std::vector<unsigned char>> decode(std::string_view b64, size_t n) {
    // One spare byte: an input decoding to n+1 bytes is caught by the length test, and a longer
    // one makes the decoder fail. The end test rejects any non-base64 tail. A key's 42 bytes are
    // 56 characters.
    std::vector<unsigned char> out(n + 1);
    size_t length = 0;
    const char* end = nullptr;
    if (b64.empty() ||
        sodium_base642bin(out.data(), out.size(), b64.data(), b64.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != b64.data() + b64.size() || length != n) {
        return std::nullopt;
    }
    out.resize(n);
    return out;
}

// A read-only file, never through a link.
class Input {
public:
    // O_NOFOLLOW fails the open when the last path component is a symbolic link, leaving fd_
    // negative.
    explicit Input(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) {}
    ~Input() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// BLAKE2b-512 of the file, read in pieces.
bool hashFile(int fd, unsigned char (&digest)[crypto_generichash_BYTES_MAX]) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, sizeof digest);
    // Reading 1 MiB pieces keeps memory flat for a large image; zero from read ends the file, and
    // a negative count fails the hash.
    std::vector<unsigned char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0) {
            break;
        }
        if (n < 0) {
            return false;
        }
        crypto_generichash_update(&state, buffer.data(), static_cast<size_t>(n));
    }
    crypto_generichash_final(&state, digest, sizeof digest);
    return true;
}

// The legacy signature covers the file itself: it is mapped (its pages are the file's, read as
// the check goes, not a copy in memory) and checked in one call.
std::optional<bool> verifyWhole(int fd, const unsigned char* signature, const unsigned char* key) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    const auto size = static_cast<size_t>(st.st_size);
    // A zero-length file cannot be mapped, so it is verified as an empty message.
    if (size == 0) {
        static const unsigned char nothing = 0;
        return crypto_sign_verify_detached(signature, &nothing, 0, key) == 0;
    }
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        return std::nullopt;
    }
    ::madvise(data, size, MADV_SEQUENTIAL);
    const bool good = crypto_sign_verify_detached(
                          signature, static_cast<const unsigned char*>(data), size, key) == 0;
    ::munmap(data, size);
    return good;
}

} // namespace

std::optional<MinisignKey> parseMinisignKey(std::string_view text) {
    // Take the last line that is neither empty nor a comment.
    std::string chosen;
    for (const auto& l : text::splitLines(text)) {
        const std::string_view t = trimmed(l);
        if (!t.empty() && t.substr(0, kUntrusted.size()) != kUntrusted) {
            chosen = std::string(t);
        }
    }
    // The key is 2 bytes of algorithm, 8 bytes of key id and 32 bytes of key; only the legacy "Ed"
    // tag is accepted as a key.
    const auto bytes = decode(chosen, 2 + 8 + 32);
    if (!bytes || std::memcmp(bytes->data(), kLegacy.data(), 2) != 0) {
        return std::nullopt;
    }
    MinisignKey key;
    std::memcpy(key.id.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, 32);
    return key;
}

SignatureCheck checkSignature(const std::filesystem::path& file, std::string_view signature,
                              const MinisignKey& key, std::string* trustedComment) {
    if (sodium_init() < 0) {
        return SignatureCheck::Unreadable;
    }
    const auto lines = text::splitLines(signature);
    // Needs at least four lines: untrusted comment, signature, trusted comment and global
    // signature; any further lines are ignored.
    if (lines.size() < 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
        lines[2].substr(0, kTrusted.size()) != kTrusted) {
        return SignatureCheck::Malformed;
    }
    // The signature line holds the tag, the 8-byte key id and the 64-byte Ed25519 signature, 74
    // bytes in all.
    const auto sig = decode(trimmed(lines[1]), 2 + 8 + crypto_sign_BYTES);
    const auto global = decode(trimmed(lines[3]), crypto_sign_BYTES);
    if (!sig || !global) {
        return SignatureCheck::Malformed;
    }
    const std::string_view algorithm(reinterpret_cast<const char*>(sig->data()), 2);
    if (algorithm != kLegacy && algorithm != kHashed) {
        return SignatureCheck::Malformed;
    }
    // Compared before any verification, so a signature made with another key reports OtherKey
    // rather than Forged.
    if (std::memcmp(sig->data() + 2, key.id.data(), key.id.size()) != 0) {
        return SignatureCheck::OtherKey;
    }
    const unsigned char* fileSignature = sig->data() + 10;

    // The trusted comment is bound to this signature by the global signature.
    const std::string comment = lines[2].substr(kTrusted.size());
    // The global signature covers the 64 file-signature bytes followed by the comment text, so
    // neither can be swapped without failing here; the file is not opened until this passes.
    std::vector<unsigned char> signedComment(fileSignature, fileSignature + crypto_sign_BYTES);
    signedComment.insert(signedComment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), signedComment.data(), signedComment.size(),
                                    key.key.data()) != 0) {
        return SignatureCheck::Forged;
    }

    const Input input(file);
    if (input.fd() < 0) {
        return SignatureCheck::Unreadable;
    }
    bool good = false;
    // "ED" signs the file's 64-byte BLAKE2b digest, while "Ed" signs the file's bytes themselves.
    if (algorithm == kHashed) {
        unsigned char digest[crypto_generichash_BYTES_MAX];
        if (!hashFile(input.fd(), digest)) {
            return SignatureCheck::Unreadable;
        }
        good =
            crypto_sign_verify_detached(fileSignature, digest, sizeof digest, key.key.data()) == 0;
    } else {
        const auto checked = verifyWhole(input.fd(), fileSignature, key.key.data());
        if (!checked) {
            return SignatureCheck::Unreadable;
        }
        good = *checked;
    }
    if (!good) {
        return SignatureCheck::Forged;
    }
    if (trustedComment) {
        *trustedComment = comment;
    }
    return SignatureCheck::Good;
}

} // namespace quorvel::update

#pragma once
// Checks a detached minisign signature (the "<file>.minisig" the maker publishes beside the
// image) against the maker's public key, with libsodium's Ed25519. Both kinds of signature the
// minisign tool makes are accepted: the legacy one ("Ed", over the file itself) and the
// pre-hashed one ("ED", over the file's BLAKE2b-512 digest). The trusted comment is signed too
// (the global signature over the signature and the comment) and must verify as well.
//
// Written here rather than taken from a library: Debian ships minisign only as a program, and
// the format is four lines over libsodium's primitives, which the program already links.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::update {

struct MinisignKey {
    std::array<unsigned char, 8> id{};
    std::array<unsigned char, 32> key{};
};

// The key from the base64 line of a minisign ".pub" file, or from the whole file; nullopt when
// it is not an Ed25519 minisign key.
std::optional<MinisignKey> parseMinisignKey(std::string_view text);

enum class SignatureCheck {
    Good,
    Malformed,  // not a minisign signature
    OtherKey,   // made with another key
    Forged,     // the file, or the trusted comment, is not what was signed
    Unreadable, // the file could not be read
};

// Checks the file against the signature file's text. trustedComment, when given, receives the
// trusted comment of a good signature.
SignatureCheck checkSignature(const std::filesystem::path& file, std::string_view signature,
                              const MinisignKey& key, std::string* trustedComment = nullptr);

} // namespace quorvel::update

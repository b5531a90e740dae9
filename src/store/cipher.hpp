#pragma once
// The field cipher: every value the program stores enciphered becomes one line of standard
// Base64 holding a format byte, a random nonce and the XChaCha20-Poly1305 ciphertext with its
// tag. Two keys exist: the user-list key (the program's pass phrase and the installation code)
// and the user-data key (from the signed-in user's password, see UserSecret).
//
// Formats (the first byte):
//   0x01  the value as it is; authenticated with the format byte only (lines of earlier
//         releases, still read).
//   0x02  the value padded (ISO/IEC 7816-4) to a multiple of 32 bytes, so that a stored line
//         tells its value's length only to the next 32 bytes; authenticated with the format byte
//         and the caller's associated data, which binds the line to its place.
//   0x03  as 0x02; marks the first line of a record-file entry, so that a reader finds entries
//         without deciphering every line twice.

#include "store/secret.hpp"

#include <string>
#include <string_view>

namespace quorvel::store {

class Key {
public:
    static constexpr size_t kSize = 32;

    Key() = default;
    bool valid() const { return !bytes_.empty(); }
    void clear() { bytes_.clear(); }
    const unsigned char* data() const { return bytes_.data(); }

    // The user-list key. Its pass phrase is written in the program, so a slow derivation would
    // buy nothing: a keyed generic hash keeps start-up instant.
    static Key forUserList(std::string_view installationCode);

    // The user-data key of earlier releases: Argon2id (interactive limits) over password +
    // installation code, with a salt derived from the code. Read only to upgrade such a user.
    static Key forUserData(std::string_view password, std::string_view installationCode);

    // A key from raw bytes (tests and tools).
    static Key fromBytes(const unsigned char* bytes);
    // A second key of the same bytes (for a second user value of the same key).
    Key clone() const { return valid() ? fromBytes(data()) : Key(); }

private:
    SecretBytes bytes_;
};

enum class LineKind : unsigned char { Value = 0x02, EntryStart = 0x03 };

// The stored form of plain under key: one Base64 line, a fresh nonce each time, the value padded
// and bound to associated (empty when the caller has no place to bind to).
std::string encryptLine(const Key& key, std::string_view plain);
std::string encryptLine(const Key& key, std::string_view plain, std::string_view associated,
                        LineKind kind = LineKind::Value);

// Deciphers a stored line. Never fails: a line that does not authenticate (wrong key, damaged,
// never enciphered, or bound to another place than associated) gives the empty text, and *ok
// (when given) tells whether it authenticated. Lines of earlier releases carry no binding and
// are read whatever associated holds.
std::string decryptLine(const Key& key, std::string_view line, bool* ok = nullptr);
std::string decryptLine(const Key& key, std::string_view line, std::string_view associated,
                        bool* ok = nullptr);

// The format byte of a stored line (0 when it is not Base64 of one of ours) and its nonce (a
// random per-line value, empty when there is none): the record file binds an entry's lines to
// the nonce of its first line.
unsigned char lineFormat(std::string_view line);
std::string lineNonce(std::string_view line);

// Standard Base64 without line breaks.
std::string base64Encode(std::string_view bytes);
// nullopt-like: returns false when the text is not valid Base64.
bool base64Decode(std::string_view text, std::string& out);

// Password verifiers of earlier releases (Argon2id password-hash strings with their own random
// salt). A verifier is checked only when it asks for the limits this program wrote (interactive:
// 64 MiB, 2 passes, 1 lane); any other cost is refused as a wrong password, so a forged user
// list cannot make a sign-in run for minutes or exhaust memory. makePasswordVerifier gives the
// empty text when the derivation could not have its memory.
std::string makePasswordVerifier(std::string_view password);
bool checkPasswordVerifier(std::string_view verifier, std::string_view password);
bool isLegacyVerifier(std::string_view verifier);

// One Argon2id derivation per sign-in gives both the user-data key and the check of the password.
// The stored verifier is
//   "$quorvel-v2$m=<KiB>,t=<passes>$<salt, Base64>$<check, Base64>"
// where the salt is random per user and the check is a keyed hash of the derivation's output;
// the key is another keyed hash of it, so the verifier tells nothing about the key.
struct UserSecret {
    static constexpr unsigned long long kOpsLimit = 3;
    static constexpr size_t kMemLimit = size_t{128} << 20; // 128 MiB

    // A new verifier (fresh salt) for password, and the key that goes with it. The empty text
    // (and an invalid key) when the derivation could not have its memory.
    static std::string create(std::string_view password, std::string_view installationCode,
                              Key& key);
    // The key when password matches verifier; an invalid key for a wrong password, a verifier
    // of another form, or limits other than kOpsLimit and kMemLimit, and when the derivation
    // could not have its memory (*outOfMemory, when given, tells that case apart).
    static Key unlock(std::string_view verifier, std::string_view password,
                      std::string_view installationCode, bool* outOfMemory = nullptr);
    // True for a verifier of this form (whatever its limits).
    static bool isCurrent(std::string_view verifier);

    // Test programs only: derive with other limits (0, 0 restores kOpsLimit and kMemLimit), so
    // that tests creating many users run fast. Verifiers carry their limits and are accepted only
    // under the limits in force, so no file can choose them.
    static void setLimitsForTests(unsigned long long ops, size_t mem);
};

} // namespace quorvel::store

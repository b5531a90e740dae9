#pragma once
// Reading KeePass databases (KDBX 3.1 and 4.x) for an import, in memory only.
//
// The container is read here; the libraries do the rest: libargon2 (Argon2d, Argon2id),
// OpenSSL's libcrypto (AES-256 for AES-KDF and the CBC cipher), libsodium (SHA-256, SHA-512,
// HMAC-SHA-256, ChaCha20, Salsa20), zlib (gzip) and libxml2 (the XML document). Every integrity
// check of the format is enforced before anything is handed out: the header's SHA-256 and
// HMAC-SHA-256 and every block's HMAC (KDBX 4), the stream start bytes, every block's SHA-256 and
// the header hash of the document (KDBX 3.1). A database that fails one is refused whole with the
// reason; nothing of it is written anywhere, and the decrypted buffers are wiped.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::format {

// One entry of the database (entries of the recycle bin and older versions are left out).
struct KdbxEntry {
    // The names of its groups below the root group, outermost first (empty: the root group).
    std::vector<std::string> groupPath;
    // Its strings in file order: "Title", "UserName", "Password", "URL", "Notes", "otp" and the
    // custom attributes, with protected values deciphered.
    std::vector<std::pair<std::string, std::string>> strings;
    // Attachments and older versions (history items) of the entry.
    size_t attachments = 0;
    size_t history = 0;

    const std::string* find(std::string_view name) const;
};

struct KdbxDatabase {
    KdbxDatabase() = default;
    KdbxDatabase(KdbxDatabase&&) = default;
    KdbxDatabase& operator=(KdbxDatabase&&) = default;
    ~KdbxDatabase() { wipe(); }

    int major = 0;
    int minor = 0;
    std::vector<KdbxEntry> entries;
    // Entries found in the recycle bin (not in entries).
    size_t recycled = 0;

    // Overwrites every value and forgets the entries.
    void wipe();
};

// What opens the database: a password (optional; an empty one is also tried as none) and the
// contents of a key file (optional). A
// key file is an XML key file (version 1.0 or 2.0), 32 bytes used as they are, 64 hexadecimal
// digits, or any other file (its SHA-256).
struct KdbxKey {
    std::optional<std::string_view> password;
    std::optional<std::string_view> keyFile;
};

struct KdbxRead {
    std::optional<KdbxDatabase> database;
    // Why the file was refused, when database is empty.
    std::string error;
};

// Messages of a refused database.
namespace kdbx_text {
inline constexpr std::string_view kNotKdbx = "The file is not a KeePass database.";
inline constexpr std::string_view kKdb =
    "The file is a KeePass 1 database (.kdb), which cannot be read: save it as KDBX with "
    "KeePassXC or KeePass first.";
inline constexpr std::string_view kVersion =
    "The KeePass database has a version that cannot be read (KDBX 3.1 and 4.x can).";
inline constexpr std::string_view kTruncated = "The database is damaged: it is cut short.";
inline constexpr std::string_view kHeader = "The database is damaged: its header is malformed.";
inline constexpr std::string_view kHeaderHash =
    "The database is damaged: its header does not match its checksum.";
inline constexpr std::string_view kWrongKey =
    "The password or key file is wrong (or the database is damaged).";
inline constexpr std::string_view kBlock =
    "The database is damaged: a block of its content fails its integrity check.";
inline constexpr std::string_view kCipher =
    "The database uses a cipher that cannot be read (AES-256 and ChaCha20 can).";
inline constexpr std::string_view kKdf =
    "The database uses a key derivation that cannot be read (AES-KDF, Argon2d and Argon2id "
    "can).";
inline constexpr std::string_view kKdfLimits =
    "The database asks for key derivation parameters out of range.";
inline constexpr std::string_view kKeyFile = "The key file is damaged: its key does not match its "
                                             "checksum or cannot be read.";
inline constexpr std::string_view kContent = "The database is damaged: its content cannot be read";
} // namespace kdbx_text

// Reads a whole database file. The result holds the entries, or the reason for refusing it.
KdbxRead readKdbx(std::string_view file, const KdbxKey& key);

// Caps the work a database may ask of the key derivation (AES-KDF rounds; Argon2 memory in KiB
// and passes), for fuzzing: a mutated header must not ask for hours. Beyond the caps a database
// is refused as out of range. The defaults are those of real databases' extremes.
void setKdfLimitsForFuzzing(uint64_t aesRounds, uint64_t argon2MemoryKiB,
                            uint64_t argon2Iterations);

// The 32-byte key a key file gives, or nullopt (a damaged XML key file).
std::optional<std::array<unsigned char, 32>> keyFileKey(std::string_view contents);

} // namespace quorvel::format

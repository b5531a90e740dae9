#pragma once
// The backup archive: a zip file (libzip) holding the data files as they are stored (enciphered)
// and a manifest that lists each file's name, size and SHA-256 digest, and the version of the
// program that made it. Reading an archive trusts nothing in it: every entry is checked (name,
// kind, declared size, content against the manifest) before anything is handed out, and the
// archive is refused as a whole with the first reason found.
//
// Manifest layout ("Quorvel.manifest", the archive's first entry), one item per line:
//   Quorvel Pro backup
//   version 1.0.0
//   <sha-256 in hex> <size in bytes> <file name>      (one line per file)

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::backup {

namespace fs = std::filesystem;

inline constexpr std::string_view kManifestName = "Quorvel.manifest";
inline constexpr std::string_view kManifestHeading = "Quorvel Pro backup";

// Bounds of what an archive may hold. A record file of 100,000 entries takes about 70 MB.
inline constexpr std::uint64_t kMaxArchiveBytes = 512ull << 20;
inline constexpr std::uint64_t kMaxFileBytes = 256ull << 20;
inline constexpr std::uint64_t kMaxTotalBytes = 512ull << 20;
inline constexpr std::uint64_t kMaxEntries = 100000;
inline constexpr std::uint64_t kMaxManifestBytes = 16ull << 20;

// The lower-case hex SHA-256 digest of data.
std::string sha256Hex(std::string_view data);

// A file to pack: its name in the archive and the file it is read from.
struct PackedFile {
    std::string name;
    fs::path source;
    std::uint64_t size = 0;
    std::string sha256; // of the content, as sha256Hex gives it
};

// The zip archive's bytes: the manifest, then the files in the order given, each deflated (at
// the fastest level: enciphered Base64 gains nothing from a slower one) and marked as an
// owner-only plain file. nullopt (and error set) when a source cannot be read or
// libzip fails.
// progress, when given, is told the share done (0 to 1) while the archive is made; returning
// false stops it (then nullopt, with cancelled set).
std::optional<std::string> packArchive(const std::vector<PackedFile>& files,
                                       std::string_view version, std::string& error,
                                       const std::function<bool(double)>& progress = {},
                                       bool* cancelled = nullptr);

struct ArchiveFile {
    std::string name;
    std::string content;
    std::string sha256; // of the content, checked against the manifest
};

struct Unpacked {
    bool ok = false;
    std::string refusal; // why the archive is refused (set when !ok)
    std::string version; // of the program that made it
    std::vector<ArchiveFile> files;
};

// Reads and checks a whole archive given as bytes. Refused: what is not a readable zip file
// (damaged, truncated), entries that are folders, links or not plain files, names that are
// paths or absolute or that acceptName refuses, a name given twice, encrypted entries, declared
// sizes over the bounds, contents that do not read back whole or differ from the manifest, a
// manifest that is missing, malformed or lists other files than the archive holds.
Unpacked unpackArchive(std::string_view bytes,
                       const std::function<bool(std::string_view)>& acceptName);

// Reads the archive file (refusing one larger than kMaxArchiveBytes) and unpacks it.
Unpacked unpackArchiveFile(const fs::path& archive,
                           const std::function<bool(std::string_view)>& acceptName);

// A name from an archive as it can be shown in a message: control characters and bytes that are
// not UTF-8 become '?', and a long name is cut.
std::string shownName(std::string_view name);

} // namespace quorvel::backup

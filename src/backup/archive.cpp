/*
 * Builds backup archives in memory with libzip and reads them back under strict checks.
 * packArchive adds the manifest from manifestText and then each staged file to an in-memory
 * buffer, lets zip_close write them, and reads the buffer back as bytes. unpackArchive opens the
 * bytes twice: a lenient pass runs every entry through refuseEntry and the size bounds, and a
 * consistency-checked pass reads each entry with readEntry, parses the manifest and compares each
 * file's size and SHA-256 with it. The first failure refuses the whole archive with one reason,
 * and any archive name in that reason goes through shownName.
 */
#include "backup/archive.hpp"

#include "store/files.hpp"
#include "store/secret.hpp"
#include "text/text.hpp"

#include <sodium.h>
#include <sys/stat.h>
#include <zip.h>

#include <charconv>
#include <map>
#include <memory>
#include <set>

namespace quorvel::backup {

namespace {

// Discarding closes the archive without writing anything. This suits the read-only archives, and
// the failure paths of packing; the successful path releases the pointer after zip_close.
struct ZipCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

std::string inQuotes(std::string_view name) {
    return "\"" + shownName(name) + "\"";
}

// The message text belongs to the error object, so it is copied into the string before
// zip_error_fini frees it.
std::string zipError(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

// Lines follow the order of files. For example, a file of 120 bytes named a gives its 64 hex
// digits, then " 120 a", then a newline.
std::string manifestText(const std::vector<PackedFile>& files, std::string_view version) {
    std::string out;
    out += kManifestHeading;
    out += "\nversion ";
    out += version;
    out += "\n";
    for (const PackedFile& f : files) {
        out += f.sha256 + " " + std::to_string(f.size) + " " + f.name + "\n";
    }
    return out;
}

struct ManifestLine {
    std::uint64_t size = 0;
    std::string sha256;
};

// Parses a manifest; nullopt when it is malformed or names a file twice.
std::optional<std::map<std::string, ManifestLine>> parseManifest(std::string_view content,
                                                                 std::string& version) {
    if (!text::isValidUtf8(content)) {
        return std::nullopt;
    }
    const std::vector<std::string> lines = text::splitLines(content);
    if (lines.size() < 2 || lines[0] != kManifestHeading || !lines[1].starts_with("version ")) {
        return std::nullopt;
    }
    // Drops the eight characters of "version ", so the rest of the line is the version.
    version = lines[1].substr(8);
    std::map<std::string, ManifestLine> out;
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t firstSpace = line.find(' ');
        // A SHA-256 in hex is 64 characters, so the first space must be at index 64. This also
        // refuses a line with no space at all, where find gives npos.
        if (firstSpace != 64) {
            return std::nullopt;
        }
        // The name is everything after the second space, so a name may itself contain spaces.
        const size_t secondSpace = line.find(' ', firstSpace + 1);
        if (secondSpace == std::string::npos) {
            return std::nullopt;
        }
        ManifestLine entry;
        entry.sha256 = line.substr(0, firstSpace);
        // Only lower-case hex is accepted, which is the form sha256Hex produces.
        if (entry.sha256.find_first_not_of("0123456789abcdef") != std::string::npos) {
            return std::nullopt;
        }
        const char* begin = line.data() + firstSpace + 1;
        const char* end = line.data() + secondSpace;
        auto [ptr, ec] = std::from_chars(begin, end, entry.size);
        // begin == end refuses an empty size field (two spaces in a row). ptr != end refuses
        // digits followed by anything else. A value too large for 64 bits sets ec.
        if (ec != std::errc() || ptr != end || begin == end) {
            return std::nullopt;
        }
        // emplace fails when the name is already present, so a name listed twice refuses the
        // manifest.
        if (!out.emplace(line.substr(secondSpace + 1), std::move(entry)).second) {
            return std::nullopt;
        }
    }
    return out;
}

// Why an entry's name or kind is refused; empty when it is acceptable so far.
std::string refuseEntry(zip_t* za, zip_uint64_t index, std::string_view name,
                        const std::function<bool(std::string_view)>& acceptName) {
    if (name.empty()) {
        return "it holds an entry without a name";
    }
    // name[1] == ':' catches a drive-letter form such as "C:x".
    if (name.front() == '/' || name.front() == '\\' || (name.size() > 1 && name[1] == ':')) {
        return "it holds " + inQuotes(name) + ", an absolute path";
    }
    if (name.back() == '/' || name.back() == '\\') {
        return "it holds the folder " + inQuotes(name);
    }
    if (name.find_first_of("/\\") != std::string_view::npos) {
        return "it holds " + inQuotes(name) + ", a path instead of a file name";
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // When the attributes cannot be read, the kind checks are skipped and only the name check
    // below applies.
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) == 0) {
        if (opsys == ZIP_OPSYS_UNIX) {
            // A Unix mode is kept in the upper 16 bits. A type of 0, meaning no mode was recorded,
            // is accepted like a plain file.
            const unsigned type = (attributes >> 16) & S_IFMT;
            if (type == S_IFLNK) {
                return "it holds " + inQuotes(name) + ", a symbolic link";
            }
            if (type == S_IFDIR) {
                return "it holds the folder " + inQuotes(name);
            }
            if (type != 0 && type != S_IFREG) {
                return "it holds " + inQuotes(name) + ", which is not a plain file";
            }
        } else if (opsys == ZIP_OPSYS_DOS && (attributes & 0x10) != 0) {
            return "it holds the folder " + inQuotes(name);
        }
    }
    // The manifest is exempt from acceptName; every other entry must be a name the caller accepts.
    if (name != kManifestName && !acceptName(name)) {
        return "it holds " + inQuotes(name) + ", which is not a Quorvel data file";
    }
    return {};
}

// Reads an entry whole; nullopt when it does not read back as exactly size bytes.
std::optional<std::string> readEntry(zip_t* za, zip_uint64_t index, std::uint64_t size) {
    // Flag 0 opens the entry decompressed, so size is the size after decompression.
    ZipFilePtr file(zip_fopen_index(za, index, 0));
    if (!file) {
        return std::nullopt;
    }
    // The allocation is bounded because unpackArchive checked size against kMaxFileBytes or
    // kMaxManifestBytes first.
    std::string content(static_cast<size_t>(size), '\0');
    std::uint64_t got = 0;
    while (got < size) {
        const zip_int64_t n = zip_fread(file.get(), content.data() + got, size - got);
        // A result of 0 or less means a read error, or an entry that ends before its declared
        // size.
        if (n <= 0) {
            return std::nullopt;
        }
        got += static_cast<std::uint64_t>(n);
    }
    // Nothing may follow the declared size, and the end is where the checksum is tested.
    char extra = 0;
    if (zip_fread(file.get(), &extra, 1) != 0) {
        return std::nullopt;
    }
    return content;
}

} // namespace

std::string sha256Hex(std::string_view data) {
    store::ensureSodium();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // The 32-byte digest gives 64 hex digits plus the terminating null that sodium_bin2hex writes.
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

std::string shownName(std::string_view name) {
    constexpr size_t kLongest = 80;
    const bool utf8 = text::isValidUtf8(name);
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // The cut is made only at the start of a character (an ASCII byte or a UTF-8 lead byte),
        // never inside a multibyte sequence. Continuation bytes are therefore still copied after
        // 80 until the next start.
        if (out.size() >= kLongest && (c < 0x80 || c >= 0xC0)) {
            out += "...";
            break;
        }
        // When the whole name is not valid UTF-8, every byte of 0x80 or above becomes '?'. When it
        // is valid, multibyte characters are kept.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
            out += '?';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

// Both libzip callbacks share this state. The progress callback latches cancelled when report
// first returns false, and from then on the cancel callback returns 1 so that zip_close stops.
struct PackProgress {
    const std::function<bool(double)>* report;
    bool cancelled = false;
};

void packProgress(zip_t*, double share, void* state) {
    auto* p = static_cast<PackProgress*>(state);
    // After cancellation report is no longer called.
    if (!p->cancelled && !(*p->report)(share)) {
        p->cancelled = true;
    }
}

int packCancelled(zip_t*, void* state) {
    return static_cast<PackProgress*>(state)->cancelled ? 1 : 0;
}

} // namespace

std::optional<std::string> packArchive(const std::vector<PackedFile>& files,
                                       std::string_view version, std::string& error,
                                       const std::function<bool(double)>& progress,
                                       bool* cancelled) {
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &zerr);
    if (buffer == nullptr) {
        error = zipError(&zerr);
        return std::nullopt;
    }
    ZipPtr za(zip_open_from_source(buffer, ZIP_TRUNCATE, &zerr));
    if (!za) {
        // The archive did not take the source, so it is freed here. Once zip_open_from_source
        // succeeds, the archive owns the source.
        zip_source_free(buffer);
        error = zipError(&zerr);
        return std::nullopt;
    }
    // The extra reference keeps the buffer alive when zip_close frees the archive. The unique_ptr
    // drops that reference on every return.
    zip_source_keep(buffer); // read back after zip_close
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keep(buffer, &zip_source_free);

    const std::string manifest = manifestText(files, version);
    // If zip_file_add fails, the source is freed because the archive did not take it. Entries use
    // deflate at level 1 and a 0600 regular-file mode in the upper attribute bits, which
    // refuseEntry reads back.
    const auto add = [&](std::string_view name, zip_source_t* source) -> bool {
        if (source == nullptr) {
            return false;
        }
        const zip_int64_t index =
            zip_file_add(za.get(), std::string(name).c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        const auto i = static_cast<zip_uint64_t>(index);
        return zip_set_file_compression(za.get(), i, ZIP_CM_DEFLATE, 1) == 0 &&
               zip_file_set_external_attributes(za.get(), i, 0, ZIP_OPSYS_UNIX,
                                                (S_IFREG | 0600u) << 16) == 0;
    };
    // With freep 0 the manifest's bytes are referenced rather than copied. manifest is a local
    // that lives past zip_close, where the entries are written.
    if (!add(kManifestName, zip_source_buffer(za.get(), manifest.data(), manifest.size(), 0))) {
        error = zip_strerror(za.get());
        return std::nullopt;
    }
    for (const PackedFile& f : files) {
        if (!add(f.name, zip_source_file(za.get(), f.source.c_str(), 0, -1))) {
            error = zip_strerror(za.get());
            return std::nullopt;
        }
    }
    // The state lives on the stack through zip_close, the only time the callbacks run.
    PackProgress state{&progress};
    if (progress) {
        // With a precision of 0.01, libzip reports at most once per hundredth of progress.
        zip_register_progress_callback_with_state(za.get(), 0.01, &packProgress, nullptr, &state);
        zip_register_cancel_callback_with_state(za.get(), &packCancelled, nullptr, &state);
    }
    // zip_close compresses and writes every entry, so read errors of a source and cancellation
    // both surface here. cancelled lets the caller tell the two apart.
    if (zip_close(za.get()) != 0) {
        error = zip_strerror(za.get());
        if (cancelled != nullptr) {
            *cancelled = state.cancelled;
        }
        return std::nullopt;
    }
    (void)za.release(); // zip_close freed it

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0 ||
        zip_source_open(buffer) != 0) {
        error = "the archive could not be read back";
        return std::nullopt;
    }
    // The buffer is read back whole in one call; a short read is treated like a failed read.
    std::string bytes(static_cast<size_t>(st.size), '\0');
    const zip_int64_t n = zip_source_read(buffer, bytes.data(), st.size);
    zip_source_close(buffer);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
        error = "the archive could not be read back";
        return std::nullopt;
    }
    return bytes;
}

Unpacked unpackArchive(std::string_view bytes,
                       const std::function<bool(std::string_view)>& acceptName) {
    Unpacked result;
    const auto refuse = [&](std::string reason) {
        result.ok = false;
        result.refusal = std::move(reason);
        result.files.clear();
        return result;
    };
    const std::string unreadable = "it is not a readable zip archive (damaged or cut short)";
    // The size is bounded before libzip parses anything.
    if (bytes.size() > kMaxArchiveBytes) {
        return refuse("it is larger than a backup of Quorvel Pro can be");
    }

    // Opened twice: first leniently, so that a name given twice is named as such; then with
    // every consistency check of libzip.
    const auto open = [&](int flags) -> ZipPtr {
        // The source wraps bytes without copying, so bytes must outlive the archive. If opening
        // fails, the source is freed because no archive took it.
        zip_error_t zerr;
        zip_error_init(&zerr);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerr);
        if (source == nullptr) {
            zip_error_fini(&zerr);
            return nullptr;
        }
        zip_t* za = zip_open_from_source(source, flags, &zerr);
        zip_error_fini(&zerr);
        if (za == nullptr) {
            zip_source_free(source);
        }
        return ZipPtr(za);
    };
    ZipPtr za = open(ZIP_RDONLY);
    if (!za) {
        return refuse(unreadable);
    }
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count < 0) {
        return refuse(unreadable);
    }
    // The entry count is bounded before any per-entry work is done.
    if (static_cast<std::uint64_t>(count) > kMaxEntries) {
        return refuse("it holds more files than a backup of Quorvel Pro can");
    }

    struct Entry {
        zip_uint64_t index;
        std::string name;
        std::uint64_t size;
    };
    std::vector<Entry> entries;
    // std::less<> allows contains to be called with the string_view kManifestName.
    std::set<std::string, std::less<>> seen;
    std::uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // ZIP_FL_ENC_RAW gives the names as stored bytes, so the checks and shownName see exactly
        // what the archive holds.
        if (zip_stat_index(za.get(), i, ZIP_FL_ENC_RAW, &st) != 0 ||
            (st.valid & ZIP_STAT_NAME) == 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
            return refuse(unreadable);
        }
        const std::string name = st.name;
        if (std::string reason = refuseEntry(za.get(), i, name, acceptName); !reason.empty()) {
            return refuse(std::move(reason));
        }
        if (!seen.insert(name).second) {
            return refuse("it holds " + inQuotes(name) + " twice");
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE) {
            return refuse(inQuotes(name) + " is encrypted by the archive");
        }
        // The total is checked as well. For example, three files of 200 MiB pass the 256 MiB file
        // limit, but the third brings the total to 600 MiB, over 512 MiB, and is refused. No
        // overflow is possible, since each size is at most 256 MiB and the total stays at or under
        // 512 MiB.
        const std::uint64_t limit = name == kManifestName ? kMaxManifestBytes : kMaxFileBytes;
        if (st.size > limit || total + st.size > kMaxTotalBytes) {
            return refuse(inQuotes(name) + " declares " + std::to_string(st.size) +
                          " bytes, more than a data file of Quorvel Pro can hold");
        }
        total += st.size;
        entries.push_back(Entry{i, name, st.size});
    }
    if (!seen.contains(kManifestName)) {
        return refuse("it holds no manifest, so it was not made by the backup of Quorvel Pro");
    }

    // The second open adds libzip's consistency checks. The count must match so that the indices
    // kept from the first pass name the same entries.
    za = open(ZIP_RDONLY | ZIP_CHECKCONS);
    if (!za || zip_get_num_entries(za.get(), 0) != count) {
        return refuse(unreadable);
    }
    std::optional<std::map<std::string, ManifestLine>> manifest;
    for (const Entry& e : entries) {
        std::optional<std::string> content = readEntry(za.get(), e.index, e.size);
        if (!content) {
            return refuse(inQuotes(e.name) + " is damaged: it does not read back whole");
        }
        if (e.name == kManifestName) {
            // The manifest may be any entry. The first pass ensured it exists, so manifest is set
            // once the loop ends.
            manifest = parseManifest(*content, result.version);
            if (!manifest) {
                return refuse("its manifest is damaged");
            }
        } else {
            result.files.push_back(ArchiveFile{e.name, std::move(*content), {}});
        }
    }
    // Names in the archive are unique. A manifest that lists more files than the archive holds
    // therefore names a missing one here; one that lists fewer leaves an unlisted file, which the
    // next loop refuses.
    if (manifest->size() != result.files.size()) {
        for (const auto& [name, line] : *manifest) {
            (void)line;
            if (!seen.contains(name)) {
                return refuse("the manifest lists " + inQuotes(name) + ", which the archive lacks");
            }
        }
    }
    for (ArchiveFile& f : result.files) {
        const auto it = manifest->find(f.name);
        if (it == manifest->end()) {
            return refuse("it holds " + inQuotes(f.name) + ", which its manifest does not list");
        }
        // The digest is kept in the result so that callers can compare files without hashing
        // again.
        f.sha256 = sha256Hex(f.content);
        if (it->second.size != f.content.size() || it->second.sha256 != f.sha256) {
            return refuse(inQuotes(f.name) +
                          " does not match the manifest: the archive is damaged");
        }
    }
    result.ok = true;
    return result;
}

Unpacked unpackArchiveFile(const fs::path& archive,
                           const std::function<bool(std::string_view)>& acceptName) {
    Unpacked result;
    // An unknown size does not stop the read; unpackArchive applies the same bound to the bytes.
    const auto size = store::fileSize(archive);
    if (size && *size > kMaxArchiveBytes) {
        result.refusal = "it is larger than a backup of Quorvel Pro can be";
        return result;
    }
    std::error_code ec;
    const std::optional<std::string> bytes = store::readFile(archive, ec);
    if (!bytes) {
        result.refusal = "it can not be read (" + ec.message() + ")";
        return result;
    }
    return unpackArchive(*bytes, acceptName);
}

} // namespace quorvel::backup

#pragma once
// Documents and notes enciphered under the signed-in user's key, as the "Encrypt Doc's" and
// "Encrypt Notes" pages and the command line use them. Both share the stored form of
// crypt/document_cipher.hpp, so a note deciphers as a document and the other way round.
//
// What is enciphered: a rich-text document (its content begins with "{\rtf", after an optional
// byte-order mark and white space) is read through the rich-text reader, and its plain text
// (paragraph ends as carriage returns) is enciphered; any other document is enciphered byte for
// byte, as a stream, whatever its size. Outputs are written whole or not at all (temporary
// file, flush, rename) and never replace an existing file: a taken name gets a free variant
// ("name 2.txt", ...). An enciphered source goes to the Trash only after its enciphered file
// is complete and flushed.

#include "crypt/document_cipher.hpp"
#include "store/outcome.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::store {
struct Places;
}

namespace quorvel::crypt {

namespace fs = std::filesystem;

// The folder on the desktop that receives enciphered documents.
inline constexpr std::string_view kEncryptedFolder = "Quorvel Encrypted";

namespace crypt_text {
inline constexpr std::string_view kEncryptionComplete = "Encryption complete...";
inline constexpr std::string_view kDecryptionComplete = "Decryption complete...";
inline constexpr std::string_view kCantFindFile = "Can't find file...";
inline constexpr std::string_view kAlreadySelected = "This file has already been selected.";
inline constexpr std::string_view kEncryptionStopped = "Encryption stopped...";
inline constexpr std::string_view kDecryptionStopped = "Decryption stopped...";
// A document that exists but cannot be read.
std::string cantRead(std::string_view name);
// A file that is not a stored form under the user's key (another key, damaged, never
// enciphered).
std::string cantDecrypt(std::string_view name);
// An output that could not be written whole (a full disk, a folder without write access).
std::string cantSave(std::string_view name);
// A source whose enciphered copy is complete but that could not be moved to the Trash.
std::string cantTrash(std::string_view name);
} // namespace crypt_text

// True when the content begins, after an optional UTF-8 byte-order mark and white space, with
// "{\rtf".
bool isRichText(std::string_view head);

// The text of a document for the note area: a rich-text document's plain text, else its
// content as UTF-8 (read as Windows-1252 when it is not valid UTF-8, a byte-order mark
// dropped) with its line ends as they are.
std::string noteTextOf(std::string_view content);

struct RunControl {
    // Stops the work as soon as it turns true; nothing is left behind.
    const std::atomic<bool>* cancel = nullptr;
    // Bytes of the source read so far in the current file.
    std::function<void(std::uint64_t)> progress;
};

enum class FileStatus {
    Done,
    Skipped,    // no path: passed over without a word
    Missing,    // "Can't find file..."
    Unreadable, // exists, cannot be read
    Damaged,    // does not decipher under this key
    Unwritable, // the output could not be written whole
    NotTrashed, // enciphered, but the source stays where it was
    Cancelled,
};

struct FileResult {
    FileStatus status = FileStatus::Done;
    fs::path output;     // where the output was put (Done, NotTrashed)
    std::string message; // what to tell the user; empty when nothing
};

// One row's work. outputName is the name the output takes in outputFolder (a bare file name;
// the folder is created when missing). With a trash folder the source is moved there after its
// enciphered copy is complete.
FileResult encipherDocument(const DocumentKey& key, const fs::path& source,
                            std::string_view outputName, const fs::path& outputFolder,
                            const fs::path* trash, const RunControl& control = {});
FileResult decipherDocument(const DocumentKey& key, const fs::path& source,
                            std::string_view outputName, const fs::path& outputFolder,
                            const RunControl& control = {});

// A batch of documents, as the page's list and the command line give them.
enum class Direction { Encipher, Decipher };

struct BatchItem {
    std::string path; // the document
    std::string name; // the output's name
};

struct BatchTarget {
    fs::path outputFolder;
    std::optional<fs::path> trash; // enciphered sources go here; none: they stay
};

// Desktop/"Quorvel Encrypted" and the Trash; the desktop.
BatchTarget encipherTarget(const store::Places& places);
BatchTarget decipherTarget(const store::Places& places);

struct BatchProgress {
    std::size_t file = 0; // index of the file being worked on
    std::size_t files = 0;
    std::uint64_t bytesDone = 0; // of all the sources
    std::uint64_t bytesTotal = 0;
};

struct BatchResult {
    // The files' messages in order, then the completion message (or the stopped one).
    Outcome outcome;
    std::vector<FileResult> files; // one per item worked on
    bool cancelled = false;
};

BatchResult runBatch(Direction direction, const DocumentKey& key,
                     const std::vector<BatchItem>& items, const BatchTarget& target,
                     const std::atomic<bool>* cancel = nullptr,
                     const std::function<void(const BatchProgress&)>& progress = {},
                     const std::function<void(std::size_t, const FileResult&)>& fileDone = {});

// Notes. The note area is read from a document, saved enciphered and opened again.
// Open: nullopt when the file cannot be read (no message).
std::optional<std::string> openPlain(const fs::path& file);

struct OpenedNote {
    Outcome outcome;
    std::optional<std::string> text; // set when the note deciphered
};
// Open Encrypt: a file that does not decipher is reported by name and gives no text; a file
// that cannot be read gives neither text nor message.
OpenedNote openEnciphered(const DocumentKey& key, const fs::path& file);
// Save Encrypt As: the file is created or replaced, atomically.
Outcome saveEnciphered(const DocumentKey& key, std::string_view note, const fs::path& file);

} // namespace quorvel::crypt

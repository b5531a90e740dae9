#pragma once
// The update check: the start-up message file, and the download of the disk image to the
// Desktop. The HTTP transfers are the window's; here are the names, the rules, the limits, the
// download folder, the signature check and the file moves.

#include "update/site.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvel::update {

namespace fs = std::filesystem;

inline constexpr std::string_view kMessageFile = "QuorvelProUnregMess3.txt";
inline constexpr std::string_view kIncompleteFile = "incomplete";
inline constexpr std::string_view kSignatureSuffix = ".minisig";
inline constexpr std::string_view kPrompt = "A New Update is available, download it now?";
inline constexpr std::string_view kDownloadComplete = " Download Complete";
inline constexpr std::string_view kNoUpdates = "No New Updates are available";
inline constexpr std::string_view kInterrupted =
    "The download was interrupted before it was complete, please try again.";
inline constexpr std::string_view kNotMoved =
    "The update could not be placed on the Desktop, please try again.";
inline constexpr std::string_view kSocketError = "Socket Error: ";
// An answer announcing fewer bytes than this is not the image.
inline constexpr std::uint64_t kSmallestImage = 10000;

// How much the transfers may take. The image's maximum is build configuration
// (QUORVEL_UPDATE_MAX_BYTES, 1 GiB by default).
struct Limits {
    std::uint64_t message = 64 * 1024;   // a longer message file counts as no message
    std::uint64_t signature = 64 * 1024; // the ".minisig" file
    std::uint64_t image = builtMaxImage();
    int messageTimeoutMs = 30 * 1000; // the start-up check and the signature, whole
    int imageTimeoutMs = 2 * 60 * 60 * 1000;

    static std::uint64_t builtMaxImage();
};

// update server + "/quorvel/QuorvelProUnregMess3.txt", with the configured scheme.
std::string messageFileUrl(const Site& site);
// web site + "/Quorvel/" + the image's name, with the configured scheme.
std::string imageUrl(const Site& site);
// The image's URL + ".minisig".
std::string signatureUrl(const Site& site);

// The question the message file asks: its second-to-last line when that equals the prompt
// (letter case ignored), as the server wrote it; nullopt otherwise.
std::optional<std::string> updateQuestion(const std::vector<std::string>& lines);

// What the download window does at a chunk (received bytes of announced ones).
struct ProgressStep {
    std::uint64_t maximum; // of the progress bar
    std::uint64_t value;
    bool close; // the window closes
    std::string_view message;
};
ProgressStep progressStep(std::uint64_t received, std::uint64_t announced);

// How a download ends.
enum class Outcome {
    NoUpdates,   // the answer was not the image
    Complete,    // the image is verified and on the Desktop
    Interrupted, // the transfer broke off before the announced length
    NotMoved,    // verified, but it could not be placed on the Desktop
    TooLarge,    // larger than the build's maximum, or more than announced
    WriteFailed, // the download could not be written (the disk is full, ...)
    TimedOut,    // the transfer took too long
    NotVerified, // no signature, a wrong one, or one of another key
};

// The answer once its transfer ended: the image (Outcome::Complete, still to be verified) only
// when it was a success, announced at least kSmallestImage bytes and all of them arrived.
Outcome judgeAnswer(int status, std::uint64_t received, std::uint64_t announced, bool brokenOff);

// The long-standing message of an outcome (NoUpdates, Complete, Interrupted, NotMoved); empty for
// the others, whose texts are the window's.
std::string_view outcomeMessage(Outcome outcome);

struct DownloadEnd {
    Outcome outcome;
    std::optional<fs::path> image; // where the image now is, when it was placed
};

// Checks the downloaded image against the signature file's text and the maker's public key
// (base64), then moves it to the Desktop under name (or a free variant of it). An image that
// does not verify is deleted and never placed.
DownloadEnd placeImage(const fs::path& image, std::string_view signature,
                       std::string_view publicKey, const fs::path& desktop, std::string_view name);

// A folder of our own for one download, made fresh (mkdtemp, owner-only) in the temporary
// folder and removed with all it holds when the object goes.
class DownloadFolder {
public:
    static std::unique_ptr<DownloadFolder> create(const fs::path& temp, std::error_code& ec);
    ~DownloadFolder();
    DownloadFolder(const DownloadFolder&) = delete;
    DownloadFolder& operator=(const DownloadFolder&) = delete;

    const fs::path& path() const { return path_; }
    // Where the image is written ("incomplete").
    fs::path image() const { return path_ / std::string(kIncompleteFile); }

private:
    explicit DownloadFolder(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

// Moves a file into folder under name, or under "stem 2.ext", "stem 3.ext", ... when that is
// taken; never replaces a file. Works across file systems, where the copy gets its name only
// once whole. Returns the path used.
std::optional<fs::path> moveToFreeName(const fs::path& from, const fs::path& folder,
                                       std::string_view name, std::error_code& ec);

} // namespace quorvel::update

#pragma once
// The update check: the start-up message file, and the download of the disk image to the
// Desktop. The HTTP transfers are the window's; here are the names, the rules and the file
// moves.

#include "update/site.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::update {

namespace fs = std::filesystem;

inline constexpr std::string_view kMessageFile = "QuorvelProUnregMess3.txt";
inline constexpr std::string_view kImageFile = "QuorvelProUnreg1_3.dmg";
inline constexpr std::string_view kIncompleteFile = "incomplete";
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

// "http://" + update server + "/quorvel/QuorvelProUnregMess3.txt".
std::string messageFileUrl(const Site& site);
// Web site + "/Quorvel/QuorvelProUnreg1_3.dmg", without a scheme.
std::string imageUrl(const Site& site);

// The question the message file asks: its second-to-last line when that equals the prompt
// (letter case ignored), as the server wrote it; nullopt otherwise.
std::optional<std::string> updateQuestion(const std::vector<std::string>& lines);

// Where the download is written: "incomplete" in the Trash's files folder.
fs::path incompleteFile(const fs::path& trash);

// What the download window does at a chunk (received bytes of announced ones).
struct ProgressStep {
    std::uint64_t maximum; // of the progress bar
    std::uint64_t value;
    bool close; // the window closes
    std::string_view message;
};
ProgressStep progressStep(std::uint64_t received, std::uint64_t announced);

// How a finished download ends.
struct DownloadEnd {
    std::string message;
    std::optional<fs::path> image; // where the image now is, when it was placed
};

// Decides at the end of the transfer: the image is placed on the Desktop only when the answer
// was a success, announced at least kSmallestImage bytes and all of them arrived. A small
// answer leaves "No New Updates are available"; a transfer broken off leaves no part of itself
// on the Desktop. The file "incomplete" is gone afterwards in every case.
DownloadEnd finishDownload(const fs::path& incomplete, const fs::path& desktop, int status,
                           std::uint64_t received, std::uint64_t announced, bool brokenOff);

// Moves a file into folder under name, or under "stem 2.ext", "stem 3.ext", ... when that is
// taken; never replaces a file. Works across file systems. Returns the path used.
std::optional<fs::path> moveToFreeName(const fs::path& from, const fs::path& folder,
                                       std::string_view name, std::error_code& ec);

} // namespace quorvel::update

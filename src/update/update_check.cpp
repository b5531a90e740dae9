/*
 * Derives the update URLs and turns a download's byte counts and HTTP status into a progress step
 * or an Outcome. It places a downloaded image by checking it against the minisign signature and
 * public key, then moving it to the Desktop without replacing any file. The image is written into
 * a DownloadFolder made with mkdtemp, whose contents are deleted with the object. moveToFreeName
 * renames when it can and otherwise falls back to copyNew.
 */
#include "update/update_check.hpp"

#include "store/files.hpp"
#include "text/text.hpp"
#include "update/minisign.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#ifndef QUORVEL_UPDATE_MAX_BYTES
#define QUORVEL_UPDATE_MAX_BYTES 1073741824ULL
#endif

namespace quorvel::update {

std::uint64_t Limits::builtMaxImage() {
    return QUORVEL_UPDATE_MAX_BYTES;
}

std::string messageFileUrl(const Site& site) {
    return updateServerUrl(site) + "/quorvel/" + std::string(kMessageFile);
}

std::string imageUrl(const Site& site) {
    return webSiteUrl(site) + "/Quorvel/" + site.imageFile;
}

std::string signatureUrl(const Site& site) {
    return imageUrl(site) + std::string(kSignatureSuffix);
}

std::optional<std::string> updateQuestion(const std::vector<std::string>& lines) {
    // The question is the second-to-last line; for two lines that is the first, and fewer lines
    // hold no question.
    if (lines.size() < 2) {
        return std::nullopt;
    }
    const std::string& line = lines[lines.size() - 2];
    if (!text::equalsIgnoreCase(line, kPrompt)) {
        return std::nullopt;
    }
    return line;
}

ProgressStep progressStep(std::uint64_t received, std::uint64_t announced) {
    // Starts as a running bar. For example, 4000 of 4000 bytes sets maximum to 0 and closes, and
    // since 4000 is under kSmallestImage the message becomes kNoUpdates.
    ProgressStep step{announced, received, false, kDownloadComplete};
    if (received == announced) {
        step.maximum = 0;
        step.close = true;
    }
    if (announced < kSmallestImage) {
        step.close = true;
        step.message = kNoUpdates;
    }
    return step;
}

Outcome judgeAnswer(int status, std::uint64_t received, std::uint64_t announced, bool brokenOff) {
    // Any status outside 200-299, or an announcement under kSmallestImage, is NoUpdates before the
    // byte counts are looked at. Status 200 with 20000 announced and 19000 received is
    // Interrupted.
    const bool success = status >= 200 && status < 300;
    if (!success || announced < kSmallestImage) {
        return Outcome::NoUpdates;
    }
    if (brokenOff || received != announced) {
        return Outcome::Interrupted;
    }
    return Outcome::Complete;
}

std::string_view outcomeMessage(Outcome outcome) {
    switch (outcome) {
    case Outcome::NoUpdates:
        return kNoUpdates;
    case Outcome::Complete:
        return kDownloadComplete;
    case Outcome::Interrupted:
        return kInterrupted;
    case Outcome::NotMoved:
        return kNotMoved;
    default:
        return {};
    }
}

DownloadEnd placeImage(const fs::path& image, std::string_view signature,
                       std::string_view publicKey, const fs::path& desktop, std::string_view name) {
    const auto key = parseMinisignKey(publicKey);
    // A key that does not parse, or any result other than Good, deletes the image so no unverified
    // file remains.
    if (!key || checkSignature(image, signature, *key) != SignatureCheck::Good) {
        (void)store::removeFile(image);
        return {Outcome::NotVerified, std::nullopt};
    }
    std::error_code ec;
    auto placed = moveToFreeName(image, desktop, name, ec);
    if (!placed) {
        (void)store::removeFile(image);
        return {Outcome::NotMoved, std::nullopt};
    }
    return {Outcome::Complete, std::move(placed)};
}

std::unique_ptr<DownloadFolder> DownloadFolder::create(const fs::path& temp, std::error_code& ec) {
    ec = store::makeFolders(temp);
    if (ec) {
        return nullptr;
    }
    // mkdtemp makes a new folder of a name no one could have planted, owner-only.
    std::string pattern = (temp / "QuorvelUpdate-XXXXXX").string();
    // mkdtemp replaces the Xs in place, so pattern then names the created folder.
    if (::mkdtemp(pattern.data()) == nullptr) {
        ec = {errno, std::generic_category()};
        return nullptr;
    }
    ec.clear();
    return std::unique_ptr<DownloadFolder>(new DownloadFolder(pattern));
}

DownloadFolder::~DownloadFolder() {
    (void)store::deleteDirectoryContents(path_, true);
}

namespace {

// Copies from into a new file under name (or a free variant) in folder; the copy gets its name
// only once whole and flushed.
std::optional<fs::path> copyNew(const fs::path& from, const fs::path& folder, std::string_view name,
                                std::error_code& ec) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        ec = {errno, std::generic_category()};
        return std::nullopt;
    }
    store::StagedFile out;
    ec = out.open(folder / std::string(name));
    std::vector<char> buffer(1 << 20);
    // The loop stops at the first error from open, read or write; in is closed either way before
    // committing.
    while (!ec) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) {
            break;
        }
        if (n < 0) {
            ec = {errno, std::generic_category()};
            break;
        }
        ec = out.write(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
    ::close(in);
    fs::path placed;
    if (!ec) {
        ec = out.commitNew(&placed);
    }
    if (ec) {
        out.discard();
        return std::nullopt;
    }
    return placed;
}

} // namespace

std::optional<fs::path> moveToFreeName(const fs::path& from, const fs::path& folder,
                                       std::string_view name, std::error_code& ec) {
    ec.clear();
    const fs::path target = folder / std::string(name);
    // Tries variants 1 to 999 of the name; RENAME_NOREPLACE fails with EEXIST when a variant is
    // taken, so an existing file is never overwritten. After 999 taken names the result is
    // file_exists.
    for (int n = 1; n < 1000; ++n) {
        const fs::path to = store::freeVariant(target, n);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return to;
        }
        if (errno == EEXIST) {
            continue;
        }
        // Errors other than EXDEV and EINVAL end the move with errno in ec and the source left in
        // place.
        if (errno != EXDEV && errno != EINVAL) {
            ec = {errno, std::generic_category()};
            return std::nullopt;
        }
        // Another file system (or one without the no-replace rename): copy, then remove.
        auto placed = copyNew(from, folder, name, ec);
        // The source is unlinked only after the copy has been committed.
        if (placed) {
            ::unlink(from.c_str());
        }
        return placed;
    }
    ec = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

} // namespace quorvel::update

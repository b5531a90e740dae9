#include "update/update_check.hpp"

#include "store/files.hpp"
#include "text/text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace quorvel::update {

std::string messageFileUrl(const Site& site) {
    return "http://" + site.updateServer + "/quorvel/" + std::string(kMessageFile);
}

std::string imageUrl(const Site& site) {
    return site.webSite + "/Quorvel/" + std::string(kImageFile);
}

std::optional<std::string> updateQuestion(const std::vector<std::string>& lines) {
    if (lines.size() < 2) {
        return std::nullopt;
    }
    const std::string& line = lines[lines.size() - 2];
    if (!text::equalsIgnoreCase(line, kPrompt)) {
        return std::nullopt;
    }
    return line;
}

fs::path incompleteFile(const fs::path& trash) {
    return trash / "files" / std::string(kIncompleteFile);
}

ProgressStep progressStep(std::uint64_t received, std::uint64_t announced) {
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

DownloadEnd finishDownload(const fs::path& incomplete, const fs::path& desktop, int status,
                           std::uint64_t received, std::uint64_t announced, bool brokenOff) {
    DownloadEnd end;
    const bool success = status >= 200 && status < 300;
    if (!success || announced < kSmallestImage) {
        end.message = std::string(kNoUpdates);
    } else if (brokenOff || received != announced) {
        end.message = std::string(kInterrupted);
    } else {
        std::error_code ec;
        if (auto placed = moveToFreeName(incomplete, desktop, kImageFile, ec)) {
            end.message = std::string(kDownloadComplete);
            end.image = std::move(placed);
        } else {
            end.message = std::string(kNotMoved);
        }
    }
    (void)store::removeFile(incomplete);
    return end;
}

namespace {

std::string variantName(std::string_view name, int n) {
    if (n == 1) {
        return std::string(name);
    }
    const auto dot = name.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot);
    return std::string(stem) + " " + std::to_string(n) + std::string(ext);
}

// Copies from into a new file to (which must not exist), then flushes it. EEXIST when taken.
std::error_code copyNew(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return {errno, std::generic_category()};
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return {e, std::generic_category()};
    }
    char buffer[1 << 16];
    std::error_code ec;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0 || ::write(out, buffer, static_cast<size_t>(n)) != n) {
            ec = {errno != 0 ? errno : EIO, std::generic_category()};
            break;
        }
    }
    if (!ec && ::fsync(out) != 0) {
        ec = {errno, std::generic_category()};
    }
    ::close(in);
    ::close(out);
    if (ec) {
        ::unlink(to.c_str());
    }
    return ec;
}

} // namespace

std::optional<fs::path> moveToFreeName(const fs::path& from, const fs::path& folder,
                                       std::string_view name, std::error_code& ec) {
    ec.clear();
    for (int n = 1; n < 1000; ++n) {
        const fs::path to = folder / variantName(name, n);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return to;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (errno != EXDEV && errno != EINVAL) {
            ec = {errno, std::generic_category()};
            return std::nullopt;
        }
        // Another file system (or one without the no-replace rename): copy, then remove.
        ec = copyNew(from, to);
        if (ec == std::errc::file_exists) {
            continue;
        }
        if (ec) {
            return std::nullopt;
        }
        ::unlink(from.c_str());
        return to;
    }
    ec = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

} // namespace quorvel::update

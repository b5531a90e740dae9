#pragma once
// Small services of the desktop: the browser, the beep, a new printer; and the HTTP client.

#include "platform/printer.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::platform {

class Services {
public:
    virtual ~Services() = default;
    // Hands a web address to the browser.
    virtual void openUrl(std::string_view url) = 0;
    // The system beep.
    virtual void beep() = 0;
    // A new printer with a fresh page setup (nothing remembered from an earlier job).
    virtual std::unique_ptr<Printer> newPrinter() = 0;
};

// What to fetch and how much of it to take.
struct HttpRequest {
    std::string url;
    // The file the body goes into: created new (never an existing file, never through a link),
    // owner-only. Empty: the body is kept in memory (HttpResult::body).
    std::filesystem::path file;
    // The body may not grow past this many bytes; an answer announcing more is not read at all.
    std::uint64_t maxBytes = UINT64_MAX;
    // The whole transfer must be over after this long (0: no limit besides the stall timeout).
    int timeoutMs = 0;
};

// Why the client broke a transfer off on its own.
enum class HttpStop {
    None,
    TooLarge,      // more than maxBytes announced or sent
    PastAnnounced, // more sent than the announced length
    WriteFailed,   // the file could not take a chunk (the first failed write ends it)
    TimedOut,      // the whole transfer took longer than timeoutMs
};

// The answer of a GET, once the transfer has ended.
struct HttpResult {
    std::string url;
    int status = 0; // the HTTP status code
    // Response headers in the order received, names as the server wrote them.
    std::vector<std::pair<std::string, std::string>> headers;
    std::filesystem::path file;  // the file the body went into (empty: the body is in body)
    std::string body;            // the body, for a request kept in memory
    std::uint64_t received = 0;  // body bytes written
    std::uint64_t announced = 0; // the "Content-length" value, 0 when there was none
    // The connection broke off before the response was whole (fewer bytes than announced, or
    // a network error after the response had begun).
    bool brokenOff = false;
    // Why the client stopped the transfer itself (brokenOff is then set too).
    HttpStop stopped = HttpStop::None;

    // The value of a header, name compared without regard to letter case; empty when absent.
    std::string header(std::string_view name) const;
};

// Why a GET brought no answer: no connection could be made (refused, unknown host, timeout,
// TLS failure), a redirect was refused or the download file could not be created.
struct HttpError {
    int code = 0; // the socket error code (positive), kFileError or kRedirectRefused
    std::string text;
    static constexpr int kFileError = 1000;
    // A redirect to another host, or from https to plain http.
    static constexpr int kRedirectRefused = 1001;
};

// A running GET. Destroying it cancels the transfer: no event is raised after that.
class HttpTransfer {
public:
    virtual ~HttpTransfer() = default;
    // Stops the transfer and closes its connection; no further event is raised.
    virtual void cancel() = 0;
    virtual bool running() const = 0;
};

// An asynchronous HTTP client. Events are raised on the event thread, never from inside get().
class Http {
public:
    virtual ~Http() = default;

    struct Events {
        // After every chunk of body data has been written to the file: the body bytes received
        // so far, the announced total ("Content-length", 0 when there is none) and the chunk.
        std::function<void(std::uint64_t received, std::uint64_t announced, std::string_view chunk)>
            progress;
        // Once, when a response that had begun has ended (also when it broke off early).
        std::function<void(const HttpResult&)> complete;
        // Once, instead of complete, when no connection could be made or the file could not be
        // created.
        std::function<void(const HttpError&)> error;
    };

    // Starts a GET of request.url (with "http://", "https://" or no scheme, which means
    // "http://"; without a port the scheme's port). Redirects are followed only to the same
    // host and never from https to plain http. The body goes into request.file or memory.
    virtual std::unique_ptr<HttpTransfer> start(const HttpRequest& request, Events events) = 0;

    // A GET into a new file, with no limits but the stall timeout.
    std::unique_ptr<HttpTransfer> get(std::string_view url, const std::filesystem::path& file,
                                      Events events) {
        return start(HttpRequest{std::string(url), file}, std::move(events));
    }
};

// The URL as the client requests it: "http://" put before a URL without a scheme.
std::string withScheme(std::string_view url);

} // namespace quorvel::platform

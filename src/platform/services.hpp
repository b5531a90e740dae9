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

// The answer of a GET, once the transfer has ended.
struct HttpResult {
    std::string url;
    int status = 0; // the HTTP status code
    // Response headers in the order received, names as the server wrote them.
    std::vector<std::pair<std::string, std::string>> headers;
    std::filesystem::path file;  // the file the body went into
    std::uint64_t received = 0;  // body bytes written
    std::uint64_t announced = 0; // the "Content-length" value, 0 when there was none
    // The connection broke off before the response was whole (fewer bytes than announced, or
    // a network error after the response had begun).
    bool brokenOff = false;

    // The value of a header, name compared without regard to letter case; empty when absent.
    std::string header(std::string_view name) const;
};

// Why a GET brought no answer: no connection could be made (refused, unknown host, timeout,
// TLS failure) or the download file could not be created.
struct HttpError {
    int code = 0; // the socket error code (positive), or kFileError
    std::string text;
    static constexpr int kFileError = 1000;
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

    // Starts a GET of url (with "http://", "https://" or no scheme, which means "http://";
    // without a port the scheme's port) and writes the body into file, created anew or emptied
    // first (owner-only).
    virtual std::unique_ptr<HttpTransfer> get(std::string_view url,
                                              const std::filesystem::path& file, Events events) = 0;
};

// The URL as the client requests it: "http://" put before a URL without a scheme.
std::string withScheme(std::string_view url);

} // namespace quorvel::platform

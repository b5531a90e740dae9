#include "platform/scripted.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel::platform {

namespace {

// Shown is taken by value because onShow may show another dialog. The push_back into shown_ that
// this causes could move the element a reference would point to.
template <typename T, typename D>
T take(std::deque<T>& queue, D fallback, std::vector<Shown>& unexpected, Shown shown,
       const std::function<void(const Shown&)>& onShow) {
    // The hook runs before the answer is taken, so it can still add an answer for this very call.
    if (onShow) {
        onShow(shown);
    }
    // With no scripted answer, the call is recorded as unexpected and the fallback stands in, for
    // example kNo for askYesNo.
    if (queue.empty()) {
        unexpected.push_back(shown);
        return fallback;
    }
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}

} // namespace

std::vector<std::string> ScriptedDialogs::messages() const {
    std::vector<std::string> out;
    for (const auto& s : shown_) {
        if (s.kind == "message") {
            out.push_back(s.text);
        }
    }
    return out;
}

// True once every queued answer has been consumed; message() has no queue and so never counts
// here.
bool ScriptedDialogs::allAnswersUsed() const {
    return yesNo_.empty() && retryCancel_.empty() && open_.empty() && save_.empty() &&
           folder_.empty() && pageSetup_.empty() && print_.empty() && importOptions_.empty() &&
           databaseKey_.empty();
}

void ScriptedDialogs::clear() {
    // The hook is moved out first, since assigning a fresh ScriptedDialogs would replace it too.
    // All recorded and queued state is dropped.
    auto hook = std::move(onShow);
    *this = ScriptedDialogs();
    onShow = std::move(hook);
}

void ScriptedDialogs::message(std::string_view text) {
    shown_.push_back({"message", std::string(text)});
    if (onShow) {
        // A copy is passed so that a hook which shows another dialog is not left holding a
        // reference into shown_ that has moved.
        onShow(Shown(shown_.back()));
    }
}

int ScriptedDialogs::askYesNo(std::string_view text) {
    shown_.push_back({"yesno", std::string(text)});
    return take(yesNo_, kNo, unexpected_, shown_.back(), onShow);
}

int ScriptedDialogs::askRetryCancel(std::string_view text) {
    shown_.push_back({"retrycancel", std::string(text)});
    return take(retryCancel_, kCancel, unexpected_, shown_.back(), onShow);
}

std::vector<std::string> ScriptedDialogs::openFiles(std::string_view title,
                                                    const std::vector<FileFilter>& filters, bool) {
    shown_.push_back({"open", std::string(title)});
    // Only the latest filter list is kept, so it shows what the most recent open dialog offered;
    // the multiple flag is ignored.
    lastFilters_ = filters;
    return take(open_, std::vector<std::string>{}, unexpected_, shown_.back(), onShow);
}

std::optional<std::string> ScriptedDialogs::saveFile(std::string_view title,
                                                     std::string_view prompt,
                                                     std::string_view suggestedName) {
    // Title, prompt and name are joined with '|'; for example "Export", "Save as" and "a.csv" give
    // "Export|Save as|a.csv".
    shown_.push_back({"save", std::string(title) + "|" + std::string(prompt) + "|" +
                                  std::string(suggestedName)});
    return take(save_, std::optional<std::string>{}, unexpected_, shown_.back(), onShow);
}

std::optional<std::string> ScriptedDialogs::chooseFolder(std::string_view title) {
    shown_.push_back({"folder", std::string(title)});
    return take(folder_, std::optional<std::string>{}, unexpected_, shown_.back(), onShow);
}

std::optional<ImportChoices> ScriptedDialogs::importOptions(std::string_view title) {
    shown_.push_back({"importoptions", std::string(title)});
    return take(importOptions_, std::optional<ImportChoices>{}, unexpected_, shown_.back(), onShow);
}

std::optional<DatabaseKey> ScriptedDialogs::databaseKey(std::string_view file) {
    shown_.push_back({"databasekey", std::string(file)});
    return take(databaseKey_, std::optional<DatabaseKey>{}, unexpected_, shown_.back(), onShow);
}

// The printer is ignored; the scripted answer alone says whether setup was accepted.
bool ScriptedDialogs::pageSetup(Printer&) {
    shown_.push_back({"pagesetup", ""});
    return take(pageSetup_, false, unexpected_, shown_.back(), onShow);
}

bool ScriptedDialogs::printDialog(Printer&) {
    shown_.push_back({"print", ""});
    return take(print_, false, unexpected_, shown_.back(), onShow);
}

// --- counting printer

class CountingTextPrinter : public TextPrinter {
public:
    CountingTextPrinter(CountingPrinter& printer, std::string_view text)
        : printer_(printer), lines_(splitAnyLineEnd(text)) {}

    // Here height counts lines, not pixels, and each call takes up to that many lines. With lines
    // a to e and height 2, the blocks hold a and b, then c and d, then e, and the calls return
    // true, true, false. A block is pushed even when it is empty.
    bool drawNextBlock(int, int, int height) override {
        std::string block;
        for (int n = 0; n < height && next_ < lines_.size(); ++n, ++next_) {
            block += lines_[next_];
            block += '\n';
        }
        // The block goes onto the current page, where a full-page clear() can still drop it.
        printer_.page_.push_back(std::move(block));
        ++printer_.log_->blocksDrawn;
        return next_ < lines_.size();
    }

private:
    // A CR LF pair, a lone CR and a lone LF each end one line, and a final line end adds no empty
    // line. So "a", CR LF, "b", CR, "c", LF gives a, b, c, and empty text gives no lines.
    static std::vector<std::string> splitAnyLineEnd(std::string_view text) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' || text[i] == '\n') {
                lines.emplace_back(text.substr(start, i - start));
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                    ++i;
                }
                start = i + 1;
            }
        }
        if (start < text.size()) {
            lines.emplace_back(text.substr(start));
        }
        return lines;
    }

    CountingPrinter& printer_;
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

CountingPrinter::CountingPrinter(std::shared_ptr<PrintLog> log, PrinterSetup setup)
    : log_(std::move(log)), setup_(setup) {
    ++log_->printersMade;
}

CountingPrinter::~CountingPrinter() {
    // An empty last page is not logged, whereas newPage() logs a page even when it is empty.
    if (!page_.empty()) {
        log_->pages.push_back(std::move(page_));
    }
    ++log_->printersReleased;
}

void CountingPrinter::newPage() {
    log_->pages.push_back(std::move(page_));
    // A moved-from vector is valid but unspecified, so clear() makes the next page start empty.
    page_.clear();
    ++log_->newPages;
}

void CountingPrinter::clear(int x, int y, int width, int height) {
    ++log_->clears;
    // Only a rectangle that starts at or before the origin and covers the whole setup size empties
    // the page; a partial clear is only counted.
    if (x <= 0 && y <= 0 && width >= setup_.width && height >= setup_.height) {
        page_.clear();
    }
}

std::unique_ptr<TextPrinter> CountingPrinter::textPrinter(std::string_view text, int) {
    return std::make_unique<CountingTextPrinter>(*this, text);
}

std::unique_ptr<Printer> ScriptedServices::newPrinter() {
    // Every printer writes into the same printLog, so the log sums over all of them and outlives
    // each one.
    return std::make_unique<CountingPrinter>(printLog, printerSetup);
}

// --- scripted HTTP

struct ScriptedHttp::Pending {
    HttpRequest request;
    Http::Events events;
    // Set to false by cancel, by an error, or when delivery ends; deliver() skips or stops a
    // transfer once this is false.
    bool running = true;
};

namespace {

class ScriptedTransfer : public HttpTransfer {
public:
    explicit ScriptedTransfer(std::shared_ptr<ScriptedHttp::Pending> pending)
        : pending_(std::move(pending)) {}
    // Destroying the transfer cancels it, so its request is never delivered afterwards.
    ~ScriptedTransfer() override { cancel(); }
    void cancel() override { pending_->running = false; }
    bool running() const override { return pending_->running; }

private:
    std::shared_ptr<ScriptedHttp::Pending> pending_;
};

} // namespace

std::unique_ptr<HttpTransfer> ScriptedHttp::start(const HttpRequest& request, Events events) {
    // The URL is recorded at once, but the request waits in pending_ until deliver() is called.
    requested.push_back(request.url);
    auto pending = std::make_shared<Pending>(Pending{request, std::move(events)});
    // pending_ keeps the request only weakly, so the returned transfer alone keeps it alive.
    pending_.push_back(pending);
    return std::make_unique<ScriptedTransfer>(pending);
}

int ScriptedHttp::deliver() {
    int ran = 0;
    // The queue is taken out first, so a transfer started from inside an event waits for the next
    // deliver() instead of running in this one.
    auto queue = std::move(pending_);
    pending_.clear();
    for (const auto& weak : queue) {
        // The transfer (and whoever holds it) may go away inside any event.
        auto alive = [&weak] {
            auto p = weak.lock();
            return p && p->running ? p : nullptr;
        };
        auto p = alive();
        if (!p) {
            continue;
        }
        // ran counts only the transfers that were still alive and running when their turn came.
        ++ran;
        const HttpRequest& request = p->request;
        const auto found = responses.find(request.url);
        ScriptedResponse response;
        if (found == responses.end()) {
            // An unscripted URL fails as a refused connection with code 1.
            response.error = HttpError{1, "Connection refused"};
        } else {
            response = found->second;
        }
        const auto fail = [&](HttpError error) {
            // The transfer is marked stopped before the handler runs, so it reads as not running
            // inside that handler.
            p->running = false;
            if (p->events.error) {
                p->events.error(error);
            }
        };
        if (response.error) {
            fail(*response.error);
            continue;
        }
        const bool toMemory = request.file.empty();
        const int fd = toMemory
                           ? -1
                           : ::open(request.file.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (!toMemory && fd < 0) {
            fail(HttpError{HttpError::kFileError, std::strerror(errno)});
            continue;
        }
        HttpResult result;
        result.url = request.url;
        result.status = response.status;
        result.headers = response.headers;
        result.file = request.file;
        // A value that does not parse as a number gives 0, which counts as unannounced and turns
        // off the PastAnnounced check.
        result.announced = std::strtoull(result.header("Content-length").c_str(), nullptr, 10);
        // An announced length over maxBytes stops delivery as TooLarge before any chunk is
        // handled.
        if (result.announced > request.maxBytes) {
            result.stopped = HttpStop::TooLarge;
        }
        for (const auto& chunk : response.chunks) {
            if (result.stopped != HttpStop::None) {
                break;
            }
            // The announced length is checked first, so a chunk that breaks both limits reports
            // PastAnnounced.
            if (result.announced > 0 && result.received + chunk.size() > result.announced) {
                result.stopped = HttpStop::PastAnnounced;
                break;
            }
            // A chunk is refused whole. With maxBytes 10, 8 bytes received and a 3-byte chunk, 11
            // exceeds 10, so delivery stops as TooLarge, none of the chunk is kept, and received
            // stays at 8.
            if (result.received + chunk.size() > request.maxBytes) {
                result.stopped = HttpStop::TooLarge;
                break;
            }
            if (toMemory) {
                result.body += chunk;
            } else if (::write(fd, chunk.data(), chunk.size()) !=
                       static_cast<ssize_t>(chunk.size())) {
                result.stopped = HttpStop::WriteFailed;
                break;
            }
            result.received += chunk.size();
            if (p->events.progress) {
                p->events.progress(result.received, result.announced, chunk);
            }
            // A progress handler may cancel or drop the transfer; delivery then stops and no
            // complete event follows.
            p = alive();
            if (!p) {
                break;
            }
        }
        // The file is closed on every path out of the chunk loop, stopped ones included.
        if (fd >= 0) {
            ::close(fd);
        }
        if (!p) {
            continue;
        }
        p->running = false;
        // A short body counts as broken off even without a stop reason; for example, 100 announced
        // and 60 received.
        result.brokenOff = response.brokenOff || result.stopped != HttpStop::None ||
                           (result.announced > 0 && result.received < result.announced);
        if (p->events.complete) {
            p->events.complete(result);
        }
    }
    return ran;
}

} // namespace quorvel::platform

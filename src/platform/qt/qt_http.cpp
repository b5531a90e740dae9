#include "platform/qt/qt_platform.hpp"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel::platform {

namespace {

// A transfer stalled this long (no byte in either direction) ends as a network error.
constexpr int kStallTimeoutMs = 60000;

class QtHttpTransfer : public HttpTransfer {
public:
    QtHttpTransfer(QNetworkAccessManager& manager, std::string_view url,
                   const std::filesystem::path& file, Http::Events events)
        : events_(std::move(events)), guard_(std::make_unique<QObject>()) {
        result_.url = std::string(url);
        result_.file = file;
        // Created anew (or emptied), owner-only, before any connection is made.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::fchmod(fd, 0600) != 0) {
            const HttpError error{HttpError::kFileError, std::strerror(errno)};
            if (fd >= 0) {
                ::close(fd);
            }
            // Reported from the event loop, never from inside get().
            QTimer::singleShot(0, guard_.get(), [this, error] { fail(error); });
            return;
        }
        file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);

        QNetworkRequest request(QUrl(QString::fromStdString(withScheme(url))));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        // The body arrives as the server sends it, so that its length is the announced one.
        request.setRawHeader("Accept-Encoding", "identity");
        request.setTransferTimeout(kStallTimeoutMs);
        reply_ = manager.get(request);
        QObject::connect(reply_, &QNetworkReply::readyRead, guard_.get(), [this] { read(); });
        QObject::connect(reply_, &QNetworkReply::finished, guard_.get(), [this] { finished(); });
    }

    ~QtHttpTransfer() override { cancel(); }

    void cancel() override {
        *alive_ = false;
        running_ = false;
        guard_.reset(); // no event after this
        if (reply_) {
            QNetworkReply* reply = reply_;
            reply_ = nullptr;
            reply->abort();
            reply->deleteLater();
        }
        file_.close();
    }

    bool running() const override { return running_; }

private:
    // Raises an event; false when the receiver cancelled or destroyed the transfer meanwhile.
    template <typename F> bool raise(F&& event) {
        const auto alive = alive_;
        event();
        return *alive;
    }

    void fail(const HttpError& error) {
        running_ = false;
        if (events_.error) {
            raise([&] { events_.error(error); });
        }
    }

    void headersArrived(QNetworkReply& reply) {
        if (headersSeen_) {
            return;
        }
        headersSeen_ = true;
        result_.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        for (const auto& [name, value] : reply.rawHeaderPairs()) {
            result_.headers.emplace_back(name.toStdString(), value.toStdString());
        }
        result_.announced = std::strtoull(result_.header("Content-length").c_str(), nullptr, 10);
    }

    // False when the receiver cancelled or destroyed the transfer in the progress event.
    bool read() {
        headersArrived(*reply_);
        const QByteArray chunk = reply_->readAll();
        if (chunk.isEmpty()) {
            return true;
        }
        if (file_.write(chunk) != chunk.size() || !file_.flush()) {
            writeFailed_ = true;
        }
        result_.received += static_cast<std::uint64_t>(chunk.size());
        if (events_.progress) {
            return raise([&] {
                events_.progress(
                    result_.received, result_.announced,
                    std::string_view(chunk.constData(), static_cast<size_t>(chunk.size())));
            });
        }
        return true;
    }

    void finished() {
        if (reply_->bytesAvailable() > 0 && (!read() || !reply_)) {
            return; // cancelled in the progress event
        }
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        reply->deleteLater();
        file_.close();
        running_ = false;
        const bool answered =
            headersSeen_ || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (!answered) {
            fail(HttpError{static_cast<int>(reply->error()), reply->errorString().toStdString()});
            return;
        }
        headersArrived(*reply);
        // An error status (404 and the like) is an answer like any other; a network error after
        // the answer began is a transfer broken off.
        const auto e = reply->error();
        const bool networkError =
            e != QNetworkReply::NoError &&
            (e < QNetworkReply::ContentAccessDenied || e == QNetworkReply::UnknownNetworkError ||
             e == QNetworkReply::ProtocolFailure);
        result_.brokenOff = networkError || writeFailed_ ||
                            (result_.announced > 0 && result_.received < result_.announced);
        if (events_.complete) {
            raise([&] { events_.complete(result_); });
        }
    }

    Http::Events events_;
    std::unique_ptr<QObject> guard_; // context of the connections: gone, no event arrives
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QPointer<QNetworkReply> reply_; // the manager may delete it first
    QFile file_;
    HttpResult result_;
    bool headersSeen_ = false;
    bool writeFailed_ = false;
    bool running_ = true;
};

} // namespace

QtHttp::QtHttp() : manager_(std::make_unique<QNetworkAccessManager>()) {}

QtHttp::~QtHttp() = default;

std::unique_ptr<HttpTransfer> QtHttp::get(std::string_view url, const std::filesystem::path& file,
                                          Events events) {
    return std::make_unique<QtHttpTransfer>(*manager_, url, file, std::move(events));
}

} // namespace quorvel::platform

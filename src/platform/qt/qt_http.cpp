#include "platform/qt/qt_platform.hpp"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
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
// What the reply may hold unread; the socket is not read further until it is taken, so a fast
// server cannot fill the memory faster than the body is written away.
constexpr qint64 kReadBuffer = 1 << 20;
constexpr int kMaxRedirects = 5;

// A redirect stays on the host asked for and never drops from https to plain http.
bool redirectAllowed(const QUrl& from, const QUrl& to) {
    const QString scheme = to.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        return false;
    }
    if (from.scheme().toLower() == QLatin1String("https") && scheme != QLatin1String("https")) {
        return false;
    }
    return !to.host().isEmpty() && to.host().compare(from.host(), Qt::CaseInsensitive) == 0;
}

class QtHttpTransfer : public HttpTransfer {
public:
    QtHttpTransfer(QNetworkAccessManager& manager, const QList<QSslCertificate>& trust,
                   const HttpRequest& request, Http::Events events)
        : events_(std::move(events)), guard_(std::make_unique<QObject>()),
          maxBytes_(request.maxBytes), toMemory_(request.file.empty()) {
        result_.url = request.url;
        result_.file = request.file;
        if (!toMemory_) {
            // A new file, owner-only, before any connection is made: an existing file or a
            // link of that name is an error, never written through.
            const int fd = ::open(request.file.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                const HttpError error{HttpError::kFileError, std::strerror(errno)};
                // Reported from the event loop, never from inside get().
                QTimer::singleShot(0, guard_.get(), [this, error] { fail(error); });
                return;
            }
            file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
        }

        current_ = QUrl(QString::fromStdString(withScheme(request.url)));
        QNetworkRequest r(current_);
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::UserVerifiedRedirectPolicy);
        r.setMaximumRedirectsAllowed(kMaxRedirects);
        // The body arrives as the server sends it, so that its length is the announced one.
        r.setRawHeader("Accept-Encoding", "identity");
        r.setTransferTimeout(kStallTimeoutMs);
        if (!trust.isEmpty()) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.addCaCertificates(trust);
            r.setSslConfiguration(tls);
        }
        reply_ = manager.get(r);
        reply_->setReadBufferSize(kReadBuffer);
        QObject::connect(reply_, &QNetworkReply::redirected, guard_.get(),
                         [this](const QUrl& to) { redirected(to); });
        QObject::connect(reply_, &QNetworkReply::metaDataChanged, guard_.get(),
                         [this] { metaData(); });
        QObject::connect(reply_, &QNetworkReply::readyRead, guard_.get(), [this] { read(); });
        QObject::connect(reply_, &QNetworkReply::finished, guard_.get(), [this] { finished(); });
        if (request.timeoutMs > 0) {
            QTimer::singleShot(request.timeoutMs, guard_.get(),
                               [this] { stop(HttpStop::TimedOut); });
        }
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

    void redirected(const QUrl& to) {
        if (!reply_) {
            return;
        }
        if (redirectAllowed(current_, to)) {
            current_ = to;
            emit reply_->redirectAllowed();
            return;
        }
        refusedRedirect_ = to.toString().toStdString();
        reply_->abort(); // finished() follows and reports the refusal
    }

    // The headers of the answer (not of a redirect on the way).
    void headersArrived(QNetworkReply& reply) {
        const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || headersSeen_) {
            return;
        }
        const int code = status.toInt();
        if (code >= 300 && code < 400 && reply.hasRawHeader("Location") && !reply.isFinished()) {
            return;
        }
        headersSeen_ = true;
        result_.status = code;
        for (const auto& [name, value] : reply.rawHeaderPairs()) {
            result_.headers.emplace_back(name.toStdString(), value.toStdString());
        }
        result_.announced = std::strtoull(result_.header("Content-length").c_str(), nullptr, 10);
    }

    void metaData() {
        if (!reply_) {
            return;
        }
        headersArrived(*reply_);
        // An answer announcing more than may be taken is not read at all.
        if (headersSeen_ && result_.announced > maxBytes_) {
            stop(HttpStop::TooLarge);
        }
    }

    // False when the transfer was stopped, or cancelled or destroyed in the progress event.
    bool read() {
        headersArrived(*reply_);
        if (result_.announced > maxBytes_) {
            stop(HttpStop::TooLarge);
            return false;
        }
        const QByteArray chunk = reply_->readAll();
        if (chunk.isEmpty()) {
            return true;
        }
        const auto size = static_cast<std::uint64_t>(chunk.size());
        if (result_.announced > 0 && result_.received + size > result_.announced) {
            stop(HttpStop::PastAnnounced);
            return false;
        }
        if (result_.received + size > maxBytes_) {
            stop(HttpStop::TooLarge);
            return false;
        }
        if (toMemory_) {
            result_.body.append(chunk.constData(), static_cast<size_t>(chunk.size()));
        } else if (file_.write(chunk) != chunk.size() || !file_.flush()) {
            stop(HttpStop::WriteFailed);
            return false;
        }
        result_.received += size;
        if (events_.progress) {
            return raise([&] {
                events_.progress(
                    result_.received, result_.announced,
                    std::string_view(chunk.constData(), static_cast<size_t>(chunk.size())));
            });
        }
        return true;
    }

    // Breaks the transfer off: an answer that had begun ends as broken off with the reason, one
    // that had not is an error.
    void stop(HttpStop why) {
        if (!reply_) {
            return;
        }
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        QObject::disconnect(reply, nullptr, guard_.get(), nullptr);
        reply->abort();
        reply->deleteLater();
        file_.close();
        running_ = false;
        if (!headersSeen_) {
            fail(HttpError{QNetworkReply::TimeoutError, "No answer in time"});
            return;
        }
        result_.stopped = why;
        result_.brokenOff = true;
        if (events_.complete) {
            raise([&] { events_.complete(result_); });
        }
    }

    void finished() {
        if (!reply_) {
            return;
        }
        if (reply_->bytesAvailable() > 0 && (!read() || !reply_)) {
            return; // stopped, or cancelled in the progress event
        }
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        reply->deleteLater();
        file_.close();
        running_ = false;
        if (!refusedRedirect_.empty()) {
            fail(HttpError{HttpError::kRedirectRefused, "Redirect refused: " + refusedRedirect_});
            return;
        }
        headersArrived(*reply);
        if (!headersSeen_) {
            fail(HttpError{static_cast<int>(reply->error()), reply->errorString().toStdString()});
            return;
        }
        // An error status (404 and the like) is an answer like any other; a network error after
        // the answer began is a transfer broken off.
        const auto e = reply->error();
        const bool networkError =
            e != QNetworkReply::NoError &&
            (e < QNetworkReply::ContentAccessDenied || e == QNetworkReply::UnknownNetworkError ||
             e == QNetworkReply::ProtocolFailure);
        result_.brokenOff =
            networkError || (result_.announced > 0 && result_.received < result_.announced);
        if (events_.complete) {
            raise([&] { events_.complete(result_); });
        }
    }

    Http::Events events_;
    std::unique_ptr<QObject> guard_; // context of the connections: gone, no event arrives
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QPointer<QNetworkReply> reply_; // the manager may delete it first
    QUrl current_;                  // where the last request went (redirects included)
    QFile file_;
    HttpResult result_;
    std::uint64_t maxBytes_;
    bool toMemory_;
    std::string refusedRedirect_;
    bool headersSeen_ = false;
    bool running_ = true;
};

} // namespace

QtHttp::QtHttp() : manager_(std::make_unique<QNetworkAccessManager>()) {}

QtHttp::~QtHttp() = default;

void QtHttp::trustForTests(const QList<QSslCertificate>& certificates) {
    trust_ = certificates;
}

std::unique_ptr<HttpTransfer> QtHttp::start(const HttpRequest& request, Events events) {
    return std::make_unique<QtHttpTransfer>(*manager_, trust_, request, std::move(events));
}

} // namespace quorvel::platform

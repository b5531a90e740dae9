#pragma once
// An HTTP server on 127.0.0.1 for tests, plain or TLS, run by the Qt event loop of the test.
// Each connection reads a request up to its blank line, records it and sends the answer
// scripted for its path (or the default one): the status line, the headers, then the body in
// the chunks given (each written and flushed on its own, so that the client sees several
// chunks), then closes the connection. With breakAfter set, the connection is cut after that
// many body bytes. A streamed answer makes its body as it goes (never held whole in memory):
// as fast as the client takes it, or one piece every dripMs; an endless one stops only when
// the client goes (or, as a bound, after kEndlessCap bytes).

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::test {

struct HttpAnswer {
    QByteArray statusLine = "HTTP/1.1 200 OK";
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::vector<QByteArray> chunks;
    std::optional<qsizetype> breakAfter;
    // A body made as it is sent: streamBytes of 'x' (negative: endless), in pieces.
    std::optional<qint64> streamBytes;
    qsizetype piece = 64 * 1024;
    int dripMs = 0; // 0: as fast as the client reads

    static constexpr qint64 kEndlessCap = qint64(8) << 30;

    // A body of n bytes in chunks of at most chunk bytes, with or without its length announced.
    static HttpAnswer body(qsizetype n, bool announce = true, qsizetype chunk = 4096) {
        HttpAnswer a;
        for (qsizetype done = 0; done < n; done += chunk) {
            a.chunks.push_back(QByteArray(std::min(chunk, n - done), 'x'));
        }
        if (announce) {
            a.headers.push_back({"Content-Length", QByteArray::number(n)});
        }
        return a;
    }
    // The given content, its length announced.
    static HttpAnswer content(const QByteArray& data, qsizetype chunk = 16384) {
        HttpAnswer a;
        for (qsizetype done = 0; done < data.size(); done += chunk) {
            a.chunks.push_back(data.mid(done, chunk));
        }
        a.headers.push_back({"Content-Length", QByteArray::number(data.size())});
        return a;
    }
    // n bytes made as they go (n < 0: endless), announcing `announced` when given.
    static HttpAnswer streamed(qint64 n, std::optional<qint64> announced, int dripMs = 0,
                               qsizetype piece = 64 * 1024) {
        HttpAnswer a;
        a.streamBytes = n;
        a.dripMs = dripMs;
        a.piece = piece;
        if (announced) {
            a.headers.push_back({"Content-Length", QByteArray::number(*announced)});
        }
        return a;
    }
    static HttpAnswer redirect(const QByteArray& location) {
        HttpAnswer a;
        a.statusLine = "HTTP/1.1 302 Found";
        a.headers = {{"Location", location}, {"Content-Length", "0"}};
        return a;
    }
    static HttpAnswer notFound() {
        HttpAnswer a = body(9);
        a.statusLine = "HTTP/1.1 404 Not Found";
        return a;
    }
};

// A self-signed certificate for a host name or address, made with the openssl command.
struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey key;

    static TlsIdentity make(const std::filesystem::path& dir, const std::string& host) {
        const auto cert = dir / ("cert-" + host + ".pem");
        const auto key = dir / ("key-" + host + ".pem");
        const std::string san =
            (host.find_first_not_of("0123456789.") == std::string::npos ? "IP:" : "DNS:") + host;
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
            " -subj '/CN=" +
            host + "' -addext 'subjectAltName=" + san + "' -keyout '" + key.string() + "' -out '" +
            cert.string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("openssl could not make a certificate");
        }
        TlsIdentity id;
        QFile c(QString::fromStdString(cert.string()));
        QFile k(QString::fromStdString(key.string()));
        if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("certificate files missing");
        }
        id.certificate = QSslCertificate(c.readAll());
        id.key = QSslKey(k.readAll(), QSsl::Ec);
        return id;
    }
};

class LocalHttpServer {
public:
    explicit LocalHttpServer(HttpAnswer answer = {}) : answer_(std::move(answer)) {
        server_ = std::make_unique<QTcpServer>();
        listen();
    }
    LocalHttpServer(HttpAnswer answer, const TlsIdentity& tls) : answer_(std::move(answer)) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(tls.certificate);
        config.setPrivateKey(tls.key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(config);
        server_ = std::move(server);
        tls_ = true;
        listen();
    }

    quint16 port() const { return server_->serverPort(); }
    // "127.0.0.1:PORT" + path, with no scheme.
    std::string hostPath(const std::string& path) const {
        return "127.0.0.1:" + std::to_string(port()) + path;
    }
    // "http(s)://127.0.0.1:PORT".
    std::string origin() const { return (tls_ ? "https://" : "http://") + hostPath(""); }
    std::string url(const std::string& path) const { return origin() + path; }

    void setAnswer(HttpAnswer answer) { answer_ = std::move(answer); }
    // The answer for one path (the request target, e.g. "/Quorvel/x.dmg").
    void setAnswer(const QByteArray& path, HttpAnswer answer) {
        answers_[path] = std::move(answer);
    }
    // The request lines received (the first line of each request).
    const QList<QByteArray>& requests() const { return requests_; }

    // A port on 127.0.0.1 on which nothing listens.
    static quint16 closedPort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

private:
    void listen() {
        server_->listen(QHostAddress::LocalHost, 0);
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(),
                         [this] { accept(); });
    }

    void accept() {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const auto end = buffer->indexOf("\r\n\r\n");
                if (end < 0) {
                    return;
                }
                const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
                requests_.push_back(line);
                buffer->clear();
                const QList<QByteArray> parts = line.split(' ');
                const auto found = parts.size() > 1 ? answers_.find(parts[1]) : answers_.end();
                respond(socket, found != answers_.end() ? found->second : answer_);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    static void respond(QTcpSocket* socket, const HttpAnswer& answer) {
        QByteArray head = answer.statusLine + "\r\n";
        for (const auto& [name, value] : answer.headers) {
            head += name + ": " + value + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        if (answer.streamBytes) {
            stream(socket, answer);
            return;
        }
        auto parts = std::make_shared<std::vector<QByteArray>>();
        qsizetype sent = 0;
        for (const QByteArray& chunk : answer.chunks) {
            QByteArray part = chunk;
            if (answer.breakAfter && sent + part.size() > *answer.breakAfter) {
                part.truncate(*answer.breakAfter - sent);
            }
            parts->push_back(part);
            sent += part.size();
            if (answer.breakAfter && sent >= *answer.breakAfter) {
                break;
            }
        }
        auto* timer = new QTimer(socket);
        timer->setInterval(3);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, parts] {
            if (parts->empty()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(parts->front());
            parts->erase(parts->begin());
        });
        timer->start();
    }

    static void stream(QTcpSocket* socket, const HttpAnswer& answer) {
        auto left = std::make_shared<qint64>(*answer.streamBytes < 0 ? HttpAnswer::kEndlessCap
                                                                     : *answer.streamBytes);
        const QByteArray piece(answer.piece, 'x');
        // What waits to be sent, the TLS layer's encrypted bytes included: the next pieces are
        // made only when little is left, so that the server's memory stays small.
        auto backlog = [socket] {
            const auto* tls = qobject_cast<QSslSocket*>(socket);
            return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
        };
        auto send = [socket, left, piece, backlog](bool one) {
            while (*left > 0 && socket->state() == QAbstractSocket::ConnectedState &&
                   backlog() < 4 * piece.size()) {
                const qint64 n = std::min<qint64>(*left, piece.size());
                socket->write(piece.constData(), n);
                *left -= n;
                if (one) {
                    break;
                }
            }
            if (*left == 0 && backlog() == 0) {
                socket->disconnectFromHost();
            }
        };
        if (answer.dripMs > 0) {
            auto* timer = new QTimer(socket);
            timer->setInterval(answer.dripMs);
            QObject::connect(timer, &QTimer::timeout, socket, [send] { send(true); });
            timer->start();
            return;
        }
        // Refilled from the event loop, never from inside the socket's own writing.
        QObject::connect(
            socket, &QTcpSocket::bytesWritten, socket, [send] { send(false); },
            Qt::QueuedConnection);
        if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
            QObject::connect(
                tls, &QSslSocket::encryptedBytesWritten, tls, [send] { send(false); },
                Qt::QueuedConnection);
        }
        send(false);
    }

    std::unique_ptr<QTcpServer> server_;
    bool tls_ = false;
    HttpAnswer answer_;
    std::map<QByteArray, HttpAnswer> answers_;
    QList<QByteArray> requests_;
};

// Runs the event loop until done() holds or the time is up; returns done().
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

} // namespace quorvel::test

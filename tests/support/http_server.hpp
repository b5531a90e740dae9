#pragma once
// A one-answer HTTP server on 127.0.0.1 for tests, run by the Qt event loop of the test. Each
// connection reads a request up to its blank line, records it and sends the scripted answer:
// the status line, the headers, then the body in the chunks given (each written and flushed on
// its own, so that the client sees several chunks), then closes the connection. With
// breakAfter set, the connection is cut after that many body bytes.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

struct HttpAnswer {
    QByteArray statusLine = "HTTP/1.1 200 OK";
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::vector<QByteArray> chunks;
    std::optional<qsizetype> breakAfter;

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
};

class LocalHttpServer {
public:
    explicit LocalHttpServer(HttpAnswer answer = {}) : answer_(std::move(answer)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    }

    quint16 port() const { return server_.serverPort(); }
    // "127.0.0.1:PORT" + path, with no scheme.
    std::string hostPath(const std::string& path) const {
        return "127.0.0.1:" + std::to_string(port()) + path;
    }
    std::string url(const std::string& path) const { return "http://" + hostPath(path); }

    void setAnswer(HttpAnswer answer) { answer_ = std::move(answer); }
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
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const auto end = buffer->indexOf("\r\n\r\n");
                if (end < 0) {
                    return;
                }
                requests_.push_back(buffer->left(buffer->indexOf("\r\n")));
                buffer->clear();
                respond(socket);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // Sends the head at once, then one chunk every few milliseconds, then closes.
    void respond(QTcpSocket* socket) {
        QByteArray head = answer_.statusLine + "\r\n";
        for (const auto& [name, value] : answer_.headers) {
            head += name + ": " + value + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        auto parts = std::make_shared<std::vector<QByteArray>>();
        qsizetype sent = 0;
        for (const QByteArray& chunk : answer_.chunks) {
            QByteArray part = chunk;
            if (answer_.breakAfter && sent + part.size() > *answer_.breakAfter) {
                part.truncate(*answer_.breakAfter - sent);
            }
            parts->push_back(part);
            sent += part.size();
            if (answer_.breakAfter && sent >= *answer_.breakAfter) {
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

    QTcpServer server_;
    HttpAnswer answer_;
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

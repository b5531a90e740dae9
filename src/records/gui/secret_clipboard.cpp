/*
 * Puts entry values on the system clipboard. For a secret it keeps only a SHA-256 digest and
 * starts a single-shot timer. The timeout, quitting, destruction or an explicit clearNow() then
 * compare the clipboard's current text with that digest and clear the clipboard only when they
 * match.
 */
#include "records/gui/secret_clipboard.hpp"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QMimeData>
#include <QTimer>

namespace quorvel::records::gui {

namespace {

QByteArray digestOf(const QString& text) {
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

SecretClipboard::SecretClipboard(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    timer_->setInterval(kClipboardClearDelay);
    connect(timer_, &QTimer::timeout, this, &SecretClipboard::clearNow);
    // Quitting clears it too, also when this object outlives the event loop.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SecretClipboard::clearNow);
}

SecretClipboard::~SecretClipboard() {
    clearNow();
}

void SecretClipboard::copy(const QString& text, bool secret) {
    auto* data = new QMimeData;
    data->setText(text);
    if (secret) {
        data->setData(QString::fromLatin1(kPasswordManagerHint), QByteArrayLiteral("secret"));
    }
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
    if (secret) {
        digest_ = digestOf(text);
        timer_->start();
    } else {
        // Copying something else replaced the secret.
        digest_.clear();
        timer_->stop();
    }
}

void SecretClipboard::clearNow() {
    timer_->stop();
    // With no secret pending, or no application object left to own a clipboard, there is nothing
    // to compare.
    if (digest_.isEmpty() || qApp == nullptr) {
        return;
    }
    QClipboard* clipboard = QApplication::clipboard();
    // A different text means the user copied something since; it stays, and the digest is dropped
    // anyway.
    if (digestOf(clipboard->text()) == digest_) {
        clipboard->clear();
    }
    digest_.clear();
}

void SecretClipboard::setClearDelay(std::chrono::milliseconds delay) {
    timer_->setInterval(delay);
}

std::chrono::milliseconds SecretClipboard::clearDelay() const {
    return std::chrono::milliseconds(timer_->interval());
}

bool SecretClipboard::pending() const {
    return !digest_.isEmpty();
}

} // namespace quorvel::records::gui

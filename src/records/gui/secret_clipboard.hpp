#pragma once
// Copying values of entries to the system clipboard. A password is marked as secret for
// clipboard managers ("x-kde-passwordManagerHint" = "secret", which they honour by keeping it out
// of their history) and taken off the clipboard after a delay, but only while it is still the
// clipboard's content: whatever the user copied since stays. clearNow() does the same at once
// (sign-out, quitting).

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>

class QTimer;

namespace quorvel::records::gui {

inline constexpr std::chrono::milliseconds kClipboardClearDelay{20000};
inline constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";

class SecretClipboard : public QObject {
    Q_OBJECT
public:
    explicit SecretClipboard(QObject* parent = nullptr);
    ~SecretClipboard() override;

    // Puts text on the clipboard. A secret is marked and cleared after the delay.
    void copy(const QString& text, bool secret);

    // Takes the last copied secret off the clipboard if it is still there.
    void clearNow();

    // Tests make the delay short.
    void setClearDelay(std::chrono::milliseconds delay);
    std::chrono::milliseconds clearDelay() const;
    // Whether a copied secret waits to be cleared.
    bool pending() const;

private:
    QTimer* timer_;
    // A digest of the copied secret, to recognise it without keeping it.
    QByteArray digest_;
};

} // namespace quorvel::records::gui

#pragma once
// Shows a one-time-code URI as a QR code (libqrencode), to move the code to a phone's
// authenticator app. The URI itself is not shown as text.

#include <QDialog>

#include <string_view>

class QLabel;

namespace quorvel::totp::gui {

class QrDialog : public QDialog {
    Q_OBJECT
public:
    QrDialog(std::string_view uri, const QString& title, QWidget* parent);

    // The code's picture; null when the URI could not be encoded.
    QImage image() const;

private:
    QLabel* picture_;
};

// The QR code of text as a black-on-white image, each module scale pixels, with the usual
// quiet zone of four modules; a null image when libqrencode cannot encode it.
QImage qrImage(std::string_view text, int scale);

} // namespace quorvel::totp::gui

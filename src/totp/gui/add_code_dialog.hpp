#pragma once
// Asks for the secret of a one-time code: the Base32 key a site shows beside its QR code, or a
// whole otpauth://totp/ URI.

#include <QDialog>

class QLineEdit;

namespace quorvel::totp::gui {

class AddCodeDialog : public QDialog {
    Q_OBJECT
public:
    AddCodeDialog(const QString& title, QWidget* parent);
    QLineEdit* input() const { return input_; }

private:
    QLineEdit* input_;
};

} // namespace quorvel::totp::gui

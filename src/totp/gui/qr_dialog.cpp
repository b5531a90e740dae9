/*
 * Turns an otpauth URI into a QR code and shows it in a dialog. qrImage encodes the text with
 * libqrencode at level M in 8-bit mode, then paints each dark module as a scale by scale black
 * square on a white grayscale image with a quiet margin. QrDialog shows that image, or a note when
 * encoding fails, and image() reads the picture back from the label.
 */
#include "totp/gui/qr_dialog.hpp"

#include "store/secret.hpp"

#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <qrencode.h>

#include <string>

namespace quorvel::totp::gui {

namespace {
// Blank modules kept on every side of the code, so that scanners can find its edges.
constexpr int kQuietZone = 4;
constexpr int kScale = 6;
} // namespace

QImage qrImage(std::string_view text, int scale) {
    std::string copy(text); // the URI holds the secret
    QRcode* code = QRcode_encodeString(copy.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    // The copy exists only to give the encoder a terminated string, and it is wiped as soon as
    // encoding is done.
    store::wipe(copy);
    // Encoding fails when the text cannot fit, and the caller then gets a null image.
    if (code == nullptr) {
        return {};
    }
    // Example: a 25-module code plus 4 modules on each side gives 33 modules, which is 198 pixels
    // at scale 6.
    const int modules = code->width + 2 * kQuietZone;
    QImage image(modules * scale, modules * scale, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit of a module byte marks it dark.
            if ((code->data[y * code->width + x] & 1) == 0) {
                continue;
            }
            for (int dy = 0; dy < scale; ++dy) {
                // Each module row becomes scale pixel rows, and the value 0 is black in
                // Grayscale8.
                uchar* line = image.scanLine((y + kQuietZone) * scale + dy);
                for (int dx = 0; dx < scale; ++dx) {
                    line[(x + kQuietZone) * scale + dx] = 0;
                }
            }
        }
    }
    QRcode_free(code);
    return image;
}

QrDialog::QrDialog(std::string_view uri, const QString& title, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("QrDialog"));
    setWindowTitle(tr("One-time code of %1").arg(title));
    auto* note = new QLabel(
        tr("Scan this code with the authenticator app of your phone. Anyone who sees it can make "
           "your one-time codes: close it when you are done."),
        this);
    note->setWordWrap(true);
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("QrPicture"));
    picture_->setAccessibleName(tr("QR code of the one-time code"));
    picture_->setAlignment(Qt::AlignCenter);
    const QImage image = qrImage(uri, kScale);
    if (image.isNull()) {
        picture_->setText(tr("The code is too long for a QR code."));
    } else {
        picture_->setPixmap(QPixmap::fromImage(image));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(tr("Close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(picture_, 1);
    layout->addWidget(buttons);
}

QImage QrDialog::image() const {
    return picture_->pixmap().toImage();
}

} // namespace quorvel::totp::gui

/*
 * Builds the prompt for a one-time code secret: a label that names the entry's title, a single
 * line edit that callers read through input(), and Add and Cancel buttons wired to accept and
 * reject.
 */
#include "totp/gui/add_code_dialog.hpp"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel::totp::gui {

AddCodeDialog::AddCodeDialog(const QString& title, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AddCodeDialog"));
    setWindowTitle(tr("Add One-Time Code"));
    auto* prompt = new QLabel(tr("The secret key of the one-time code of %1 (as the site shows it "
                                 "beside its QR code), or an otpauth://totp/ address:")
                                  .arg(title),
                              this);
    prompt->setWordWrap(true);
    input_ = new QLineEdit(this);
    input_->setObjectName(QStringLiteral("AddCodeEditField"));
    input_->setAccessibleName(tr("Secret key or otpauth address"));
    // The secret is shown only while it is being edited and is masked once focus leaves the field.
    input_->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    input_->setMinimumWidth(360);
    prompt->setBuddy(input_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only the text of the OK button changes; clicking it still emits accepted and so closes with
    // accept.
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Add"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(input_);
    layout->addWidget(buttons);
}

} // namespace quorvel::totp::gui

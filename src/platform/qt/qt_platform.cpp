/*
 * Shows the application's dialogs with Qt widgets and provides the desktop services and the
 * printer factory on Qt. Each dialog is built on the stack with parent_ as its owner window and
 * run through exec(). exec() records the dialog in open_ for as long as its modal loop runs, so
 * closeAll() can reject every dialog still open, nested ones included. Each method turns the
 * dialog's outcome into the platform interface's answer: any ending but the affirmative button
 * reads as No, Cancel, an empty list or no value. The printer dialogs work only on a QtPrinter and
 * edit its QPrinter in place.
 */
#include "platform/qt/qt_platform.hpp"

#include "platform/doc_types.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvel::platform {

namespace {

// Converts using the view's explicit length, so the text need not end in a null character.
QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

int QtDialogs::exec(QDialog& dialog) {
    // The dialog is registered before its modal loop starts, because a closeAll() run from an
    // event inside that loop must find it. It is removed when exec returns, so open_ lists only
    // dialogs still in their loop.
    open_.push_back(&dialog);
    const int result = dialog.exec();
    open_.removeAll(QPointer<QDialog>(&dialog));
    return result;
}

void QtDialogs::closeAll() {
    // Iterates over a copy so that open_ may change while dialogs are being rejected. The QPointer
    // test skips any dialog that has already been destroyed.
    for (const QPointer<QDialog>& dialog : QList<QPointer<QDialog>>(open_)) {
        if (dialog) {
            // Rejected makes every caller treat the dialog as cancelled: No, Cancel, no file or no
            // key.
            dialog->done(QDialog::Rejected);
        }
    }
}

void QtDialogs::message(std::string_view text) {
    // The box is titled with the application's display name and parented to parent_, which may be
    // null.
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), q(text),
                    QMessageBox::Ok, parent_);
    exec(box);
}

int QtDialogs::askYesNo(std::string_view text) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), q(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    // Closed under a sign-out, the box counts as answered No.
    return exec(box) == QMessageBox::Yes ? kYes : kNo;
}

int QtDialogs::askRetryCancel(std::string_view text) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), q(text),
                    QMessageBox::Retry | QMessageBox::Cancel, parent_);
    // Escape or closing the window also gives kCancel, as does anything but Retry.
    return exec(box) == QMessageBox::Retry ? kRetry : kCancel;
}

std::vector<std::string> QtDialogs::openFiles(std::string_view title,
                                              const std::vector<FileFilter>& filters,
                                              bool multiple) {
    // Qt separates the filters in one string with ";;", so each FileFilter becomes one entry of
    // that joined list.
    QStringList parts;
    for (const auto& f : filters) {
        parts << QString::fromStdString(filterText(f));
    }
    QFileDialog dialog(parent_, q(title), {}, parts.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFiles lets the user pick several files that must already exist; ExistingFile allows
    // just one.
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    std::vector<std::string> out;
    // A cancelled dialog returns an empty vector, the same as an empty selection.
    if (exec(dialog) == QDialog::Accepted) {
        for (const QString& f : dialog.selectedFiles()) {
            out.push_back(f.toStdString());
        }
    }
    return out;
}

std::optional<std::string> QtDialogs::saveFile(std::string_view title, std::string_view prompt,
                                               std::string_view suggestedName) {
    QFileDialog dialog(parent_, q(title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setLabelText(QFileDialog::FileName, q(prompt));
    // Preselects the suggested name in the file name field.
    dialog.selectFile(q(suggestedName));
    // Only the first selected path is returned; cancelling or an empty selection gives no value.
    if (exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtDialogs::chooseFolder(std::string_view title) {
    QFileDialog dialog(parent_, q(title));
    dialog.setFileMode(QFileDialog::Directory);
    // Directory mode with ShowDirsOnly lists folders alone, and the path returned is the chosen
    // folder itself.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

bool QtDialogs::pageSetup(Printer& printer) {
    // The Qt dialogs can only edit a QPrinter, so no other Printer implementation can be
    // configured here.
    auto* qt = dynamic_cast<QtPrinter*>(&printer);
    if (qt == nullptr) {
        return false;
    }
    // The dialog edits the QtPrinter's own QPrinter, so accepted settings are already in place for
    // the printing that follows.
    QPageSetupDialog dialog(&qt->printer(), parent_);
    return exec(dialog) == QDialog::Accepted;
}

bool QtDialogs::printDialog(Printer& printer) {
    auto* qt = dynamic_cast<QtPrinter*>(&printer);
    if (qt == nullptr) {
        return false;
    }
    QPrintDialog dialog(&qt->printer(), parent_);
    return exec(dialog) == QDialog::Accepted;
}

void QtServices::openUrl(std::string_view url) {
    QDesktopServices::openUrl(QUrl(q(url)));
}

void QtServices::beep() {
    QApplication::beep();
}

std::unique_ptr<Printer> QtServices::newPrinter() {
    return std::make_unique<QtPrinter>();
}

std::optional<ImportChoices> QtDialogs::importOptions(std::string_view title) {
    QDialog dialog(parent_);
    dialog.setWindowTitle(q(title));
    // The widgets are created with new and parented to the stack dialog, which deletes them when
    // it goes out of scope. They are read after exec, while the dialog still exists.
    auto* layout = new QVBoxLayout(&dialog);
    auto* create = new QCheckBox(
        QApplication::translate("QtDialogs", "Create custom categories for unknown groups"),
        &dialog);
    // The accessible name gives screen readers a short label in place of the long check box text.
    create->setAccessibleName(QApplication::translate("QtDialogs", "Create categories"));
    auto* skip = new QCheckBox(
        QApplication::translate("QtDialogs", "Skip entries whose title is already used"), &dialog);
    skip->setAccessibleName(QApplication::translate("QtDialogs", "Skip existing"));
    auto* dry = new QCheckBox(
        QApplication::translate("QtDialogs", "Dry run: only report what would be imported"),
        &dialog);
    dry->setAccessibleName(QApplication::translate("QtDialogs", "Dry run"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(create);
    layout->addWidget(skip);
    layout->addWidget(dry);
    layout->addWidget(buttons);
    if (exec(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return ImportChoices{create->isChecked(), skip->isChecked(), dry->isChecked()};
}

std::optional<DatabaseKey> QtDialogs::databaseKey(std::string_view file) {
    QDialog dialog(parent_);
    dialog.setWindowTitle(QApplication::translate("QtDialogs", "Import KeePass Database"));
    auto* form = new QFormLayout(&dialog);
    form->addRow(
        new QLabel(QApplication::translate("QtDialogs", "Database: %1").arg(q(file)), &dialog));
    auto* password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    password->setAccessibleName(QApplication::translate("QtDialogs", "Database password"));
    form->addRow(QApplication::translate("QtDialogs", "Password:"), password);
    auto* keyFile = new QLineEdit(&dialog);
    keyFile->setAccessibleName(QApplication::translate("QtDialogs", "Key file"));
    auto* browse = new QPushButton(QApplication::translate("QtDialogs", "Browse…"), &dialog);
    browse->setAccessibleName(QApplication::translate("QtDialogs", "Choose the key file"));
    // Capturing dialog and keyFile by reference holds because the connection's context is the
    // dialog itself. The connection therefore ends with the dialog, before those locals go out of
    // scope.
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
        const QString chosen = QFileDialog::getOpenFileName(
            &dialog, QApplication::translate("QtDialogs", "Key File"), keyFile->text());
        // An empty result means the chooser was cancelled, which keeps the key file already
        // entered.
        if (!chosen.isEmpty()) {
            keyFile->setText(chosen);
        }
    });
    auto* row = new QHBoxLayout;
    row->addWidget(keyFile);
    row->addWidget(browse);
    form->addRow(QApplication::translate("QtDialogs", "Key file (optional):"), row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // The outcome is stored first so the key can be built from the fields before the password
    // field is wiped.
    const bool accepted = exec(dialog) == QDialog::Accepted;
    std::optional<DatabaseKey> key;
    if (accepted) {
        // Both fields are taken as typed; an untouched key file field yields an empty string.
        key = DatabaseKey{password->text().toStdString(), keyFile->text().toStdString()};
    }
    // Leave no copy of the password in the field's buffer.
    password->setText(QString(password->text().size(), QChar(u' ')));
    password->clear();
    return key;
}

} // namespace quorvel::platform

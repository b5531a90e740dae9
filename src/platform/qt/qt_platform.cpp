#include "platform/qt/qt_platform.hpp"

#include "platform/doc_types.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>

namespace quorvel::platform {

namespace {

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

int QtDialogs::exec(QDialog& dialog) {
    open_.push_back(&dialog);
    const int result = dialog.exec();
    open_.removeAll(QPointer<QDialog>(&dialog));
    return result;
}

void QtDialogs::closeAll() {
    for (const QPointer<QDialog>& dialog : QList<QPointer<QDialog>>(open_)) {
        if (dialog) {
            dialog->done(QDialog::Rejected);
        }
    }
}

void QtDialogs::message(std::string_view text) {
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
    return exec(box) == QMessageBox::Retry ? kRetry : kCancel;
}

std::vector<std::string> QtDialogs::openFiles(std::string_view title,
                                              const std::vector<FileFilter>& filters,
                                              bool multiple) {
    QStringList parts;
    for (const auto& f : filters) {
        parts << QString::fromStdString(filterText(f));
    }
    QFileDialog dialog(parent_, q(title), {}, parts.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    std::vector<std::string> out;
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
    dialog.selectFile(q(suggestedName));
    if (exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtDialogs::chooseFolder(std::string_view title) {
    QFileDialog dialog(parent_, q(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

bool QtDialogs::pageSetup(Printer& printer) {
    auto* qt = dynamic_cast<QtPrinter*>(&printer);
    if (qt == nullptr) {
        return false;
    }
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

} // namespace quorvel::platform

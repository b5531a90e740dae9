/*
 * Runs the program's own dialogs while tracking them in open_, so closeAll() can reject any still
 * open before closing the platform's boxes; message texts pass through shown() for translation.
 */
#include "app/dialog_host.hpp"

#include "app/translation.hpp"

#include <QDialog>

namespace quorvel::app {

int DialogHost::run(QDialog& dialog) {
    open_.push_back(&dialog);
    if (runner_) {
        runner_(dialog);
    } else {
        dialog.exec();
    }
    open_.removeAll(QPointer<QDialog>(&dialog));
    return dialog.result();
}

std::string DialogHost::shown(std::string_view text) {
    return shownText(text).toStdString();
}

void DialogHost::closeAll() {
    // Iterates a copy so open_ may change while dialogs close; QPointer skips dialogs already
    // destroyed.
    for (const QPointer<QDialog>& dialog : QList<QPointer<QDialog>>(open_)) {
        if (dialog) {
            dialog->reject();
        }
    }
    platform_.closeAll();
}

void DialogHost::show(const std::vector<std::string>& messages) {
    for (const auto& m : messages) {
        message(m);
    }
}

} // namespace quorvel::app

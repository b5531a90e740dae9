#include "app/dialog_host.hpp"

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

void DialogHost::closeAll() {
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

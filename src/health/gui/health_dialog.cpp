/*
 * Shows a password health report in a dialog. The constructor lays out a summary label, a
 * three-column list and a Close button, then runs checkHealth on a copy of the entries in a
 * QThread, with the busy cursor set. When the thread finishes, a slot running on the dialog's
 * thread restores the cursor and passes the report to showReport, which fills in the summary and
 * one row per finding, keeps the report and emits reportReady. The destructor waits for the
 * worker, so closing the dialog early blocks until the check ends.
 */
#include "health/gui/health_dialog.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace quorvel::health::gui {

HealthDialog::HealthDialog(std::span<const records::Entry> entries, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("HealthDialog"));
    setWindowTitle(tr("Password Health"));
    summary_ = new QLabel(tr("Checking your passwords…"), this);
    summary_->setObjectName(QStringLiteral("HealthSummary"));
    summary_->setWordWrap(true);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("HealthList"));
    list_->setAccessibleName(tr("Entries with a password problem"));
    list_->setHeaderLabels({tr("Title"), tr("Category"), tr("Problem")});
    list_->setRootIsDecorated(false);
    list_->setWordWrap(true);
    list_->header()->setStretchLastSection(true);
    list_->setMinimumSize(560, 280);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);

    // The worker keeps its own copy of the entries, wiped when it is done.
    auto copy = std::make_shared<std::vector<records::Entry>>(entries.begin(), entries.end());
    auto result = std::make_shared<HealthReport>();
    worker_ = QThread::create([copy, result] {
        *result = checkHealth(*copy);
        for (auto& e : *copy) {
            records::wipe(e);
        }
    });
    // Records that the override cursor is set, so the destructor can restore it if the finished
    // slot never ran.
    busy_ = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // With this as context the connection is queued to the dialog's thread and dropped if the
    // dialog is destroyed first.
    connect(worker_, &QThread::finished, this, [this, result] {
        QApplication::restoreOverrideCursor();
        busy_ = false;
        showReport(std::move(*result));
    });
    worker_->start();
}

HealthDialog::~HealthDialog() {
    if (worker_ != nullptr) {
        // A QThread must not be destroyed while running, so this blocks until checkHealth and the
        // wipe are done.
        worker_->wait();
        delete worker_;
    }
    if (busy_) {
        QApplication::restoreOverrideCursor();
    }
}

void HealthDialog::showReport(HealthReport report) {
    summary_->setText(tr("%1 passwords checked: %2 weak, %3 reused, %4 empty.")
                          .arg(report.checked)
                          .arg(report.weakCount)
                          .arg(report.reusedCount)
                          .arg(report.emptyCount));
    list_->clear();
    for (const Finding& f : report.findings) {
        QStringList problems;
        // One finding can carry several problems; they are joined into the single Problem cell.
        if (f.empty) {
            problems << tr("Empty.");
        }
        if (f.weak) {
            problems << tr("Weak (score %1 of 4): %2")
                            .arg(f.weak->score)
                            .arg(QString::fromStdString(f.weak->hint));
        }
        if (!f.reusedWith.empty()) {
            QStringList others;
            for (const auto& t : f.reusedWith) {
                others << QString::fromStdString(t);
            }
            problems << tr("Also used by: %1").arg(others.join(QStringLiteral(", ")));
        }
        auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(f.title),
                                                     QString::fromStdString(f.category),
                                                     problems.join(QLatin1Char(' '))});
        // The tooltip repeats the full text, which a narrow column may cut off.
        item->setToolTip(2, item->text(2));
        list_->addTopLevelItem(item);
    }
    // Only Title and Category are sized to their contents; Problem stretches to fill the remaining
    // width.
    list_->resizeColumnToContents(0);
    list_->resizeColumnToContents(1);
    // Stored only after the list is filled, because the loop above reads report's findings.
    report_ = std::move(report);
    emit reportReady();
}

} // namespace quorvel::health::gui

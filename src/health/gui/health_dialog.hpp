#pragma once
// "Password Health" (Customize menu): the signed-in user's entries whose password is weak (with
// the estimator's score and hint), used by other entries too (naming them) or empty. The report
// is made off the event thread from a copy of the entries, under a busy cursor; nothing of it
// is written anywhere.

#include "health/health.hpp"

#include <QDialog>

#include <optional>
#include <span>
#include <vector>

class QLabel;
class QThread;
class QTreeWidget;

namespace quorvel::health::gui {

class HealthDialog : public QDialog {
    Q_OBJECT
public:
    HealthDialog(std::span<const records::Entry> entries, QWidget* parent);
    ~HealthDialog() override;

    // True once the report is shown.
    bool ready() const { return report_.has_value(); }
    const std::optional<HealthReport>& report() const { return report_; }
    QTreeWidget* list() const { return list_; }

signals:
    void reportReady();

private:
    void showReport(HealthReport report);

    QLabel* summary_;
    QTreeWidget* list_;
    QThread* worker_ = nullptr;
    std::optional<HealthReport> report_;
    bool busy_ = false;
};

} // namespace quorvel::health::gui

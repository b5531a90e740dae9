#pragma once
// The one-time code of the entry the Records page shows, under the "Notes:" label: the current
// code and the seconds it has left, refreshed each second, "Copy code" (the page's secret
// clipboard, cleared after its delay) and "QR code…". An entry without a code gets "Add code…",
// which writes an otpauth://totp/ line into its notes through the ordinary edit of the entry.
// Shown only while browsing; a line that cannot be read is reported with the entry's title.

#include "app/page.hpp"

#include <QWidget>

#include <string>

class QLabel;
class QPushButton;
class QTimer;

namespace quorvel::records::gui {
class RecordsTab;
}

namespace quorvel::totp::gui {

class TotpPanel : public QWidget {
    Q_OBJECT
public:
    TotpPanel(records::gui::RecordsTab& tab, app::PageContext& context);

    // Reads the shown entry again (each second, and when the selection changes).
    void refresh();
    void copyCode();
    void showQrCode();
    void addCode();

    // What the panel shows now, for tests and assistive technology.
    QString shownCode() const;
    QString shownTimeLeft() const;
    QString shownProblem() const;
    bool addOffered() const;

private:
    // The shown entry's URI line and title; false when no entry is shown in browsing.
    bool shownLine(std::string& title, std::string& line, bool& hasLine) const;

    records::gui::RecordsTab& tab_;
    app::PageContext& context_;
    QTimer* timer_;
    QLabel* code_;
    QLabel* left_;
    QLabel* problem_;
    QPushButton* copy_;
    QPushButton* qr_;
    QPushButton* add_;
};

} // namespace quorvel::totp::gui

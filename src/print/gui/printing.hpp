#pragma once
// "Print" and "Page Setup": the listed entries composed into the print text with the progress
// sheet PrintUpdateWin showing, then the dialogs, then the page loop on a new printer.

#include "app/page.hpp"
#include "platform/printer.hpp"

#include <QDialog>
#include <QObject>

#include <memory>
#include <string>

class QProgressBar;

namespace quorvel::vault {
class User;
}
namespace quorvel::users {
using User = vault::User;
}
namespace quorvel::records::gui {
class RecordsTab;
}

namespace quorvel::print::gui {

// The progress sheet: "Building Pages:" and a progress bar.
class PrintUpdateWin : public QDialog {
    Q_OBJECT
public:
    explicit PrintUpdateWin(QWidget* parent);
    QProgressBar* progressBar() const { return bar_; }

private:
    app::Form form_;
    QProgressBar* bar_;
};

class Printing : public QObject {
    Q_OBJECT
public:
    Printing(app::PageContext& context, records::gui::RecordsTab& records, QWidget* window);
    ~Printing() override;

    void P_Action();
    void PS_Action();

    // The progress sheet while composing (nullptr otherwise); a test looks at it.
    PrintUpdateWin* progressWindow() const { return progress_; }

signals:
    // After every step of composing, with the progress bar's value and maximum.
    void composing(int value, int maximum);

private:
    // Composes the text into printField_; false when the user was signed out meanwhile.
    bool compose();
    void Print();
    void PrintPS();
    void DoPrinting(platform::Printer& printer);
    // True while the session that started the command goes on (nobody signed in counts).
    bool sameSession(const users::User* user) const;
    void wipeText();

    app::PageContext& context_;
    records::gui::RecordsTab& records_;
    QWidget* window_;
    PrintUpdateWin* progress_ = nullptr;
    std::string printField_;
};

} // namespace quorvel::print::gui

#include "print/gui/printing.hpp"

#include "app/dialog_host.hpp"
#include "platform/services.hpp"
#include "print/page_loop.hpp"
#include "print/print_text.hpp"
#include "records/gui/records_tab.hpp"
#include "store/secret.hpp"
#include "users/session.hpp"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

namespace quorvel::print::gui {

namespace {

using K = app::Kind;

const app::ControlSpec kPrintUpdateWin[] = {
    {"StaticText1", K::Label, 39, 35, 84, 16, "Building Pages:", 10, app::kBold},
};

// Composing gives the event loop a turn at least this often (milliseconds).
constexpr int kSliceMs = 15;

} // namespace

PrintUpdateWin::PrintUpdateWin(QWidget* parent) : QDialog(parent, Qt::Sheet) {
    setObjectName(QStringLiteral("PrintUpdateWin"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(app::scaled(QSize(438, 86)));
    app::buildForm(form_, this, QPoint(0, 0), kPrintUpdateWin);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("ProgressBar1"));
    // The bar starts after the caption, however long the caption is in the user's language.
    QRect bar = app::scaled(QRect(123, 40, 276, 15));
    const QWidget* caption = form_.widget(QStringLiteral("StaticText1"));
    bar.setLeft(std::max(bar.left(), caption->geometry().right() + app::scaled(6)));
    bar_->setGeometry(bar);
    bar_->setTextVisible(false);
    bar_->setMaximum(100);
    form_.add(bar_->objectName(), bar_);
}

Printing::Printing(app::PageContext& context, records::gui::RecordsTab& records, QWidget* window)
    : QObject(window), context_(context), records_(records), window_(window) {
    connect(context.commands.action(QStringLiteral("P")), &QAction::triggered, this,
            &Printing::P_Action);
    connect(context.commands.action(QStringLiteral("PS")), &QAction::triggered, this,
            &Printing::PS_Action);
}

Printing::~Printing() {
    wipeText();
}

void Printing::wipeText() {
    store::wipe(printField_);
    printField_.clear();
}

void Printing::P_Action() {
    if (compose()) {
        Print();
    }
    wipeText();
}

void Printing::PS_Action() {
    if (compose()) {
        PrintPS();
    }
    wipeText();
}

bool Printing::compose() {
    users::Session& session = context_.session;
    const users::User* user = session.user();
    if (user == nullptr) {
        // Nobody signed in (the commands stay on after an auto-logout): nothing is listed, the
        // text is the header alone and the dialogs appear as usual.
        printField_ = std::string(kHeader) + kLineEnd + kLineEnd;
        return true;
    }
    std::vector<ListedRow> rows;
    for (auto& [title, category] : records_.listedRows()) {
        rows.push_back({std::move(title), std::move(category)});
    }
    Shown start;
    start.labels = records_.shownLabels();
    const records::EntryFields fields = records_.shownFields();
    start.values = fields.values;
    start.title = fields.title;
    start.category = records_.shownCategory();

    const size_t entryCount = session.records().entryCount();
    PrintComposer composer(session.records(), session.installation().categories(), std::move(rows),
                           std::move(start));
    QPointer<PrintUpdateWin> sheet = new PrintUpdateWin(window_);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    progress_ = sheet;
    QProgressBar* bar = sheet->progressBar();
    const int maximum = std::max(0, static_cast<int>(composer.rowCount()) - 1);
    bar->setMaximum(maximum);
    sheet->show();

    bool stillSignedIn = true;
    QElapsedTimer slice;
    while (!composer.done()) {
        slice.start();
        do {
            composer.compose(64);
        } while (!composer.done() && slice.elapsed() < kSliceMs);
        const int value = static_cast<int>(composer.composedRows()) - 1;
        if (sheet) {
            bar->setValue(value);
            bar->repaint();
            if (value >= maximum) {
                bar->setMaximum(0);
                sheet->close();
            }
        }
        emit composing(value, maximum);
        QApplication::processEvents();
        // The session may have ended meanwhile (the auto-logout timer): its entries are gone.
        if (session.user() != user || session.records().entryCount() != entryCount) {
            stillSignedIn = false;
            break;
        }
    }
    if (sheet) {
        sheet->close();
    }
    progress_ = nullptr;
    if (!stillSignedIn) {
        return false;
    }
    printField_ = composer.text();
    // The tab shows its first entry again; a new or edited entry being typed stays as it is.
    if (records_.passSwitcher() == records::gui::RecordsTab::Browsing) {
        records_.showFirstRow();
    }
    return true;
}

bool Printing::sameSession(const users::User* user) const {
    return context_.session.user() == user;
}

void Printing::Print() {
    // A session that ends while a dialog is open takes the composed text with it.
    const users::User* user = context_.session.user();
    const auto printer = context_.services.newPrinter();
    if (!context_.dialogs.printDialog(*printer) || !sameSession(user)) {
        return;
    }
    DoPrinting(*printer);
}

void Printing::PrintPS() {
    // A new page setup every time: nothing is remembered from an earlier job.
    const users::User* user = context_.session.user();
    const auto printer = context_.services.newPrinter();
    if (!context_.dialogs.pageSetup(*printer) || !sameSession(user)) {
        return;
    }
    if (!context_.dialogs.printDialog(*printer) || !sameSession(user)) {
        return;
    }
    DoPrinting(*printer);
}

void Printing::DoPrinting(platform::Printer& printer) {
    const users::User* user = context_.session.user();
    print::DoPrinting(printer, printField_, [this, user] {
        QApplication::processEvents();
        return context_.session.user() == user;
    });
}

} // namespace quorvel::print::gui

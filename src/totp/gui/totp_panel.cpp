#include "totp/gui/totp_panel.hpp"

#include "app/dialog_host.hpp"
#include "records/gui/records_extras.hpp"
#include "records/gui/records_tab.hpp"
#include "store/secret.hpp"
#include "totp/gui/add_code_dialog.hpp"
#include "totp/gui/qr_dialog.hpp"
#include "totp/totp.hpp"
#include "users/session.hpp"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <ctime>

namespace quorvel::totp::gui {

namespace {

// The timer period: the seconds-left text can only change once a second, so refreshing faster
// would show nothing new.
constexpr int kRefreshMs = 1000;
constexpr int kGap = 3;

// "123 456", "123 4567", "1234 5678": easier to read and type.
QString grouped(const std::string& code) {
    // Splits the code at half its length, rounded down: 6 digits give 3+3, 7 give 3+4, 8 give 4+4.
    // An empty code becomes a single blank.
    const QString c = QString::fromStdString(code);
    const qsizetype half = c.size() / 2;
    return c.left(half) + QLatin1Char(' ') + c.mid(half);
}

} // namespace

// The panel's parent is the widget that holds the "Notes:" label, so the label and notes
// geometries read below share its coordinates.
TotpPanel::TotpPanel(records::gui::RecordsTab& tab, app::PageContext& context)
    : QWidget(tab.form().widget(QStringLiteral("NotesBevel"))->parentWidget()), tab_(tab),
      context_(context), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("TotpPanel"));
    setAccessibleName(tr("One-time code"));
    // Under the "Notes:" label, beside the notes, down to the notes' bottom.
    const QRect label = tab.form().widget(QStringLiteral("NotesBevel"))->geometry();
    const QRect notes = tab.form().widget(QStringLiteral("PassNoteEditField"))->geometry();
    // For example, a label whose bottom is 100 gives top 104, and notes ending at 199 give a
    // height of 96; the height is never less than 60.
    const int top = label.bottom() + 1 + kGap;
    setGeometry(label.x(), top, label.width(), std::max(60, notes.bottom() + 1 - top));

    code_ = new QLabel(this);
    code_->setObjectName(QStringLiteral("TotpCodeText"));
    code_->setAccessibleName(tr("Current one-time code"));
    // The system's fixed-width font keeps digits of equal width, so the code does not shift as its
    // digits change.
    QFont big = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    big.setPointSize(14);
    big.setBold(true);
    code_->setFont(big);
    code_->setTextInteractionFlags(Qt::NoTextInteraction);
    left_ = new QLabel(this);
    left_->setObjectName(QStringLiteral("TotpTimeLeftText"));
    left_->setAccessibleName(tr("Seconds left"));
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("TotpProblemText"));
    problem_->setAccessibleName(tr("One-time code problem"));
    problem_->setWordWrap(true);
    QFont small = problem_->font();
    // The smaller font is 80% of the default size, but never below 7 points.
    small.setPointSizeF(std::max(7.0, small.pointSizeF() * 0.8));
    problem_->setFont(small);
    left_->setFont(small);
    problem_->setStyleSheet(QStringLiteral("color: #b03a2e;"));

    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromUtf8(name));
        b->setAccessibleName(text);
        b->setAutoDefault(false);
        return b;
    };
    copy_ = button("TotpCopyButton", tr("Copy code"));
    qr_ = button("TotpQrButton", tr("QR code…"));
    add_ = button("TotpAddButton", tr("Add code…"));
    for (QPushButton* b : {copy_, qr_, add_}) {
        b->setFont(small);
    }

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Rows run code, seconds left, problem, then Copy and QR side by side, then Add across both
    // columns. The stretch in row 5 keeps them packed at the top.
    layout->addWidget(code_, 0, 0, 1, 2);
    layout->addWidget(left_, 1, 0, 1, 2);
    layout->addWidget(problem_, 2, 0, 1, 2);
    layout->addWidget(copy_, 3, 0);
    layout->addWidget(qr_, 3, 1);
    layout->addWidget(add_, 4, 0, 1, 2);
    layout->setRowStretch(5, 1);

    connect(copy_, &QPushButton::clicked, this, &TotpPanel::copyCode);
    connect(qr_, &QPushButton::clicked, this, &TotpPanel::showQrCode);
    connect(add_, &QPushButton::clicked, this, &TotpPanel::addCode);
    // After the page's own handler has shown the selected entry.
    connect(tab.form().get<QTreeWidget>(QStringLiteral("PasswordListBox")),
            &QTreeWidget::itemSelectionChanged, this, &TotpPanel::refresh, Qt::QueuedConnection);
    // Each timeout calls refresh, which recomputes the code from the clock, so no stored code goes
    // stale.
    connect(timer_, &QTimer::timeout, this, &TotpPanel::refresh);
    timer_->start(kRefreshMs);
    // The first refresh fills or hides the panel before the first timer tick.
    refresh();
}

// Returns false when no one is signed in, when the page is not browsing, or when the shown entry
// has no title. When it returns true, hasLine tells whether line was filled.
bool TotpPanel::shownLine(std::string& title, std::string& line, bool& hasLine) const {
    if (!context_.session.signedIn() || tab_.passSwitcher() != records::gui::RecordsTab::Browsing) {
        return false;
    }
    // A copy of all the shown values; every value is wiped on both return paths below.
    records::EntryFields fields = tab_.shownFields();
    title = fields.title;
    hasLine = false;
    if (title.empty()) {
        for (auto& v : fields.values) {
            store::wipe(v);
        }
        return false;
    }
    // values[3] is the notes. The line is copied out before the wipe below, because found points
    // into that value.
    if (const auto found = findTotpLine(fields.values[3])) {
        line = std::string(*found);
        hasLine = true;
    }
    for (auto& v : fields.values) {
        store::wipe(v);
    }
    return true;
}

// The panel is hidden while shownLine finds nothing to show. If the entry has no code, only "Add
// code…" stays visible. If the line cannot be read, only the problem text shows. Otherwise the
// code, the seconds left and the two buttons show.
void TotpPanel::refresh() {
    std::string title;
    std::string line;
    bool hasLine = false;
    const bool shown = shownLine(title, line, hasLine);
    setVisible(shown);
    if (!shown) {
        code_->clear();
        left_->clear();
        problem_->clear();
        return;
    }
    add_->setVisible(!hasLine);
    if (!hasLine) {
        for (QWidget* w : {static_cast<QWidget*>(code_), static_cast<QWidget*>(left_),
                           static_cast<QWidget*>(problem_), static_cast<QWidget*>(copy_),
                           static_cast<QWidget*>(qr_)}) {
            w->hide();
        }
        code_->clear();
        return;
    }
    const ParsedTotp parsed = parseTotpUri(line);
    // The decoded secret now lives only in parsed, so the URI text can be wiped.
    store::wipe(line);
    if (!parsed.ok()) {
        problem_->setText(QString::fromStdString(totpProblem(title, parsed.error)));
        problem_->setToolTip(problem_->text());
        problem_->show();
        code_->clear();
        for (QWidget* w : {static_cast<QWidget*>(code_), static_cast<QWidget*>(left_),
                           static_cast<QWidget*>(copy_), static_cast<QWidget*>(qr_)}) {
            w->hide();
        }
        return;
    }
    // The code and the seconds left use the same moment, so they stay in step even if the clock
    // ticks between the two calls.
    const std::time_t now = std::time(nullptr);
    const std::string code = totpCode(*parsed.params, now);
    problem_->hide();
    code_->setText(grouped(code));
    // The %n form lets the translation choose the singular or plural form for the count.
    left_->setText(tr("%n s left", nullptr, static_cast<int>(secondsLeft(*parsed.params, now))));
    for (QWidget* w : {static_cast<QWidget*>(code_), static_cast<QWidget*>(left_),
                       static_cast<QWidget*>(copy_), static_cast<QWidget*>(qr_)}) {
        w->show();
    }
}

// The entry is read and the code computed again at the moment of the click, instead of copying the
// label, so the copied code is never one from the previous period.
void TotpPanel::copyCode() {
    std::string title;
    std::string line;
    bool hasLine = false;
    if (!shownLine(title, line, hasLine) || !hasLine) {
        return;
    }
    const ParsedTotp parsed = parseTotpUri(line);
    store::wipe(line);
    if (!parsed.ok()) {
        context_.dialogs.message(totpProblem(title, parsed.error));
        return;
    }
    // The page's clipboard helper receives the code without the blank that grouped adds for
    // display.
    tab_.extras().clipboard().copy(
        QString::fromStdString(totpCode(*parsed.params, std::time(nullptr))), true);
}

void TotpPanel::showQrCode() {
    std::string title;
    std::string line;
    bool hasLine = false;
    if (!shownLine(title, line, hasLine) || !hasLine) {
        return;
    }
    const ParsedTotp parsed = parseTotpUri(line);
    if (!parsed.ok()) {
        store::wipe(line);
        context_.dialogs.message(totpProblem(title, parsed.error));
        return;
    }
    // The dialog is built from the line before the line is wiped, since it is given only a view of
    // that text.
    QrDialog dialog(line, QString::fromStdString(title), window());
    store::wipe(line);
    context_.dialogs.run(dialog);
}

// The title is taken before the modal dialog runs and is used to label the code and to find the
// entry afterwards.
void TotpPanel::addCode() {
    std::string title;
    std::string line;
    bool hasLine = false;
    if (!shownLine(title, line, hasLine)) {
        return;
    }
    AddCodeDialog dialog(QString::fromStdString(title), window());
    // The session and the page can change while the modal dialog is open, so signed-in browsing is
    // checked again before anything is written.
    if (context_.dialogs.run(dialog) != QDialog::Accepted || !context_.session.signedIn() ||
        tab_.passSwitcher() != records::gui::RecordsTab::Browsing) {
        return;
    }
    // The typed text is copied once and then cleared from the field. The copy is wiped after
    // uriForInput has read it.
    std::string input = dialog.input()->text().toStdString();
    dialog.input()->clear();
    std::string error;
    auto uri = uriForInput(input, title, error);
    store::wipe(input);
    if (!uri) {
        context_.dialogs.message(tr("The one-time code cannot be added: %1.")
                                     .arg(QString::fromStdString(error))
                                     .toStdString());
        return;
    }
    // The ordinary edit of the entry: its other values and its category stay as they are.
    records::EntryFields fields = tab_.shownFields();
    fields.values[3] = notesWithTotp(fields.values[3], *uri);
    store::wipe(*uri);
    const auto edited =
        context_.session.records().EditPass(context_.session.user(), title, std::nullopt, fields);
    for (auto& v : fields.values) {
        store::wipe(v);
    }
    context_.dialogs.show(edited.messages);
    // The list again as the files are, with the entry selected.
    tab_.PopupMenu1_Change();
    // After the list is rebuilt, the first row whose first column equals the title is selected
    // again.
    auto* list = tab_.form().get<QTreeWidget>(QStringLiteral("PasswordListBox"));
    const QString wanted = QString::fromStdString(title);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0) == wanted) {
            list->setCurrentItem(list->topLevelItem(i));
            break;
        }
    }
    // The refresh runs at once, so the new code shows without waiting for the queued selection
    // signal or the next tick.
    refresh();
}

// Visibility is judged relative to the panel, so the result is the same while the window is
// hidden. The grouping blank is removed, so "123 456" is returned as "123456".
QString TotpPanel::shownCode() const {
    return code_->isVisibleTo(const_cast<TotpPanel*>(this)) ? code_->text().remove(QLatin1Char(' '))
                                                            : QString();
}

QString TotpPanel::shownTimeLeft() const {
    return left_->text();
}

QString TotpPanel::shownProblem() const {
    return problem_->isVisibleTo(const_cast<TotpPanel*>(this)) ? problem_->text() : QString();
}

bool TotpPanel::addOffered() const {
    // True only when the panel itself is shown within its parent and its add button is shown
    // within the panel.
    return isVisibleTo(parentWidget()) && add_->isVisibleTo(const_cast<TotpPanel*>(this));
}

} // namespace quorvel::totp::gui

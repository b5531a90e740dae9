/*
 * A progress-bar widget that re-estimates a line edit's text on every textChanged, plus the yes/no
 * check made before a weak password is taken. update() is the single place that sets the estimate,
 * bar value, colour, tool tip and, for a meter made by below(), its visibility. below() adds free
 * placement under the field, kept by an event filter on it.
 */
#include "health/gui/strength_meter.hpp"

#include "app/dialog_host.hpp"
#include "store/secret.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>

#include <algorithm>

namespace quorvel::health::gui {

namespace {

// Fixed height in pixels of a meter placed by below(); follow() uses it too, so the two stay
// equal.
constexpr int kMeterHeight = 12;
constexpr int kGap = 1;
// Past this length the estimate no longer changes the verdict and would only cost time.
constexpr qsizetype kLongest = 128;

// Looks strings up in the same context the QT_TRANSLATE_NOOP marks below use, so the marked score
// names are found.
QString tr(const char* text) {
    return QCoreApplication::translate("StrengthMeter", text);
}

const char* const kScoreNames[] = {
    QT_TRANSLATE_NOOP("StrengthMeter", "Very weak"), QT_TRANSLATE_NOOP("StrengthMeter", "Weak"),
    QT_TRANSLATE_NOOP("StrengthMeter", "Fair"), QT_TRANSLATE_NOOP("StrengthMeter", "Strong"),
    QT_TRANSLATE_NOOP("StrengthMeter", "Very strong")};
const char* const kColours[] = {"#c0392b", "#e67e22", "#d4ac0d", "#27ae60", "#1e8449"};

} // namespace

StrengthMeter::StrengthMeter(QLineEdit* field, QWidget* parent) : QWidget(parent), field_(field) {
    setObjectName(field->objectName() + QStringLiteral("Strength"));
    bar_ = new QProgressBar(this);
    // Six values: update() shows scores 0 to 4 as 1 to 5 and keeps 0 for an empty field.
    bar_->setRange(0, 5);
    bar_->setTextVisible(true);
    bar_->setAccessibleName(tr("Password strength"));
    setAccessibleName(tr("Password strength"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_);
    connect(field_, &QLineEdit::textChanged, this, &StrengthMeter::update);
    update();
}

StrengthMeter* StrengthMeter::below(QLineEdit* field, std::function<bool()> active) {
    // Made a sibling of the field so the field's geometry is in the meter's own parent
    // coordinates, which follow() relies on.
    auto* meter = new StrengthMeter(field, field->parentWidget());
    meter->active_ = std::move(active);
    meter->following_ = true;
    QFont font = meter->bar_->font();
    font.setPointSizeF(std::max(6.0, font.pointSizeF() * 0.75));
    meter->bar_->setFont(font);
    meter->bar_->setFixedHeight(kMeterHeight);
    field->installEventFilter(meter);
    meter->follow();
    meter->update();
    return meter;
}

void StrengthMeter::update() {
    // Only the first kLongest characters are estimated, and the std::string copy is handed to
    // store::wipe once the estimate is made.
    std::string text = field_->text().left(kLongest).toStdString();
    strength_ = estimate(text);
    store::wipe(text);
    const int score = std::clamp(strength_.score, 0, 4);
    // The bar shows at least a sliver for a typed password.
    bar_->setValue(field_->text().isEmpty() ? 0 : score + 1);
    // Example: score 2 gives value 3 of 5, the text "Fair" and the third colour; an empty field
    // gives value 0 and no text, while its tool tip still carries the estimator's hint for empty
    // input.
    bar_->setFormat(field_->text().isEmpty() ? QString() : tr(kScoreNames[score]));
    bar_->setStyleSheet(QStringLiteral("QProgressBar { text-align: center; } "
                                       "QProgressBar::chunk { background: %1; }")
                            .arg(QLatin1String(kColours[score])));
    const QString hint = QString::fromStdString(strength_.hint);
    setToolTip(hint);
    bar_->setAccessibleDescription(hint);
    if (following_) {
        // Only meters made by below() hide themselves; one built with the constructor keeps
        // whatever visibility its layout gives it.
        const bool show = field_->isVisibleTo(field_->parentWidget()) && field_->isEnabled() &&
                          !field_->isReadOnly() && !field_->text().isEmpty() &&
                          (!active_ || active_());
        setVisible(show);
    }
}

void StrengthMeter::follow() {
    const QRect place = field_->geometry();
    // Placed kGap pixels under the field's bottom edge at the field's width; raise() keeps it
    // above siblings that would cover it.
    setGeometry(place.x(), place.bottom() + 1 + kGap, place.width(), kMeterHeight);
    raise();
}

bool StrengthMeter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_) {
        // Another control whose state decides whether the field takes a new secret.
        const auto type = event->type();
        if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::EnabledChange) {
            update();
        }
    } else {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            follow();
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::EnabledChange:
        case QEvent::ReadOnlyChange:
            update();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool acceptWeakPassword(app::DialogHost& dialogs, std::string_view password) {
    const Strength s = estimate(password);
    // The full password is estimated here, without the kLongest cut the meter applies; only a kYes
    // answer accepts a weak one.
    if (s.score >= kWeakBelow) {
        return true;
    }
    const QString question =
        tr("This password is weak (%1): %2 Use it anyway?")
            .arg(tr(kScoreNames[std::clamp(s.score, 0, 4)]), QString::fromStdString(s.hint));
    return dialogs.askYesNo(question.toStdString()) == platform::kYes;
}

} // namespace quorvel::health::gui

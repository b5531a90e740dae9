#pragma once
// A strength meter for a field where a new secret is typed: a bar of zxcvbn's score (0 to 4)
// with its name, the estimator's hint as tool tip. It follows the field's text as it changes.
//
// In a layout: new StrengthMeter(field, parent) and add it like any widget. Under a field of a
// form with fixed places: StrengthMeter::below(field, active) places it just under the field
// and keeps it there; it shows while the field is enabled, editable, not empty and active()
// holds (a field that takes a new secret only in some modes).

#include "health/strength.hpp"

#include <QWidget>

#include <functional>
#include <string_view>

class QLabel;
class QLineEdit;
class QProgressBar;

namespace quorvel::app {
class DialogHost;
}

namespace quorvel::health::gui {

class StrengthMeter : public QWidget {
    Q_OBJECT
public:
    StrengthMeter(QLineEdit* field, QWidget* parent);

    static StrengthMeter* below(QLineEdit* field, std::function<bool()> active = {});

    // The estimate of the field's text as shown now.
    const Strength& strength() const { return strength_; }
    // Estimates the field's text again (the field changed).
    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QLineEdit* field_;
    QProgressBar* bar_;
    std::function<bool()> active_;
    bool following_ = false;
    Strength strength_;
};

// Before a weak password becomes a user's password: asks whether to use it anyway. True when
// the password is not weak or the person accepts it.
bool acceptWeakPassword(app::DialogHost& dialogs, std::string_view password);

} // namespace quorvel::health::gui

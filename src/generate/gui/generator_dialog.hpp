#pragma once
// The password generator's dialog, opened from the context menu of the password field while an
// entry is added or edited: the length and kinds of characters (or a passphrase of words), a
// preview that follows every change, and its estimated entropy. "Use" takes the preview.

#include "generate/generator.hpp"

#include <QDialog>
#include <QString>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace quorvel::generate::gui {

class GeneratorDialog : public QDialog {
    Q_OBJECT
public:
    explicit GeneratorDialog(QWidget* parent = nullptr);
    ~GeneratorDialog() override;

    // The password shown (what "Use" takes); empty when the options allow none.
    QString password() const;
    // The entropy shown, in bits.
    double entropyBits() const { return entropy_; }

    // Draws a new password with the options shown.
    void regenerate();

private:
    QSpinBox* length_;
    QCheckBox* lower_;
    QCheckBox* upper_;
    QCheckBox* digits_;
    QCheckBox* symbols_;
    QCheckBox* lookAlike_;
    QCheckBox* passphrase_;
    QSpinBox* words_;
    QLineEdit* preview_;
    QLabel* entropyLabel_;
    QDialogButtonBox* buttons_;
    double entropy_ = 0;
};

} // namespace quorvel::generate::gui

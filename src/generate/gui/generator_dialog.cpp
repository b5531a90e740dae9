/*
 * Builds the generator dialog: option widgets, a read-only fixed-width preview, an entropy label,
 * a strength meter given the preview, and Use and Cancel buttons. Every checkbox toggle, spin-box
 * change and Regenerate click calls regenerate, which also runs once from the constructor so the
 * dialog opens with a password. regenerate reads the widgets into options, validates them, draws a
 * password or passphrase, and shows either the result or the reason the options are refused.
 * password returns the preview's text, and the destructor overwrites that text before the widgets
 * go away.
 */
#include "generate/gui/generator_dialog.hpp"

#include "health/gui/strength_meter.hpp"

#include "store/secret.hpp"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::generate::gui {

namespace {

// Both helpers parent the new widget to the dialog, so Qt deletes it with the dialog, and give it
// an object name by which it can be found.
QCheckBox* check(const char* name, const char* caption, bool checked, QWidget* parent) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setChecked(checked);
    return box;
}

QSpinBox* spin(const char* name, int min, int max, int value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setRange(min, max);
    box->setValue(value);
    return box;
}

} // namespace

GeneratorDialog::GeneratorDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GeneratorDialog"));
    setWindowTitle(QStringLiteral("Generate Password"));
    setModal(true);

    // The spin ranges equal checkOptions' bounds, so in password mode only unchecking every class
    // can make the options invalid.
    length_ = spin("GenLength", kMinLength, kMaxLength, kDefaultLength, this);
    lower_ = check("GenLower", "Lower-case letters (a-z)", true, this);
    upper_ = check("GenUpper", "Capitals (A-Z)", true, this);
    digits_ = check("GenDigits", "Digits (0-9)", true, this);
    symbols_ = check("GenSymbols", "Symbols (!#$%…)", true, this);
    lookAlike_ =
        check("GenLookAlike", "Leave out look-alike characters (0 O o I l 1 |)", false, this);
    passphrase_ = check("GenPassphrase", "Passphrase of words", false, this);
    words_ = spin("GenWords", kMinWords, kMaxWords, kDefaultWords, this);
    preview_ = new QLineEdit(this);
    preview_->setObjectName(QStringLiteral("GenPreview"));
    preview_->setReadOnly(true);
    preview_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    preview_->setMinimumWidth(360);
    entropyLabel_ = new QLabel(this);
    entropyLabel_->setObjectName(QStringLiteral("GenEntropy"));
    auto* again = new QPushButton(QStringLiteral("Regenerate"), this);
    again->setObjectName(QStringLiteral("GenRegenerate"));
    // Keeps Regenerate from becoming the default button when it has focus, so Enter does not
    // redraw the password.
    again->setAutoDefault(false);

    buttons_ = new QDialogButtonBox(this);
    // The GenUse object name is what regenerate looks up with findChild to enable or disable this
    // button.
    buttons_->addButton(QStringLiteral("Use"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("GenUse"));
    buttons_->addButton(QDialogButtonBox::Cancel);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Length:"), length_);
    auto* kinds = new QVBoxLayout;
    for (QCheckBox* box : {lower_, upper_, digits_, symbols_, lookAlike_}) {
        kinds->addWidget(box);
    }
    form->addRow(QStringLiteral("Characters:"), kinds);
    auto* phrase = new QHBoxLayout;
    phrase->addWidget(passphrase_);
    phrase->addWidget(new QLabel(QStringLiteral("Words:"), this));
    phrase->addWidget(words_);
    phrase->addStretch();
    form->addRow(QString(), phrase);
    auto* shown = new QHBoxLayout;
    shown->addWidget(preview_, 1);
    shown->addWidget(again);
    form->addRow(QStringLiteral("Password:"), shown);
    form->addRow(QString(), entropyLabel_);
    form->addRow(QString(), new health::gui::StrengthMeter(preview_, this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons_);

    // The passphrase checkbox is included so switching modes redraws at once.
    for (QCheckBox* box : {lower_, upper_, digits_, symbols_, lookAlike_, passphrase_}) {
        connect(box, &QCheckBox::toggled, this, &GeneratorDialog::regenerate);
    }
    for (QSpinBox* box : {length_, words_}) {
        connect(box, &QSpinBox::valueChanged, this, &GeneratorDialog::regenerate);
    }
    connect(again, &QPushButton::clicked, this, &GeneratorDialog::regenerate);
    regenerate();
}

// preview_ still exists here, because QObject deletes child widgets only after this body runs.
GeneratorDialog::~GeneratorDialog() {
    // The preview's text is the password: leave no copy in the widget's buffer.
    preview_->setText(QString(preview_->text().size(), QLatin1Char(' ')));
    preview_->clear();
}

QString GeneratorDialog::password() const {
    return preview_->text();
}

void GeneratorDialog::regenerate() {
    const bool phrase = passphrase_->isChecked();
    // In passphrase mode every password-only control is disabled and the word count enabled; in
    // password mode it is the reverse.
    for (QWidget* w : {static_cast<QWidget*>(length_), static_cast<QWidget*>(lower_),
                       static_cast<QWidget*>(upper_), static_cast<QWidget*>(digits_),
                       static_cast<QWidget*>(symbols_), static_cast<QWidget*>(lookAlike_)}) {
        w->setEnabled(!phrase);
    }
    words_->setEnabled(phrase);
    // Stays empty when the options are refused, and is then never shown.
    Generated made;
    std::optional<std::string> problem;
    if (phrase) {
        PassphraseOptions options;
        options.words = words_->value();
        problem = checkOptions(options);
        if (!problem) {
            made = generate::passphrase(options);
        }
    } else {
        PasswordOptions options;
        options.length = length_->value();
        options.lower = lower_->isChecked();
        options.upper = upper_->isChecked();
        options.digits = digits_->isChecked();
        options.symbols = symbols_->isChecked();
        options.excludeLookAlike = lookAlike_->isChecked();
        problem = checkOptions(options);
        if (!problem) {
            made = generate::password(options);
        }
    }
    QPushButton* use = buttons_->findChild<QPushButton*>(QStringLiteral("GenUse"));
    // On refusal the preview is emptied, so password() returns an empty string, entropyBits()
    // returns 0, and Use is disabled; unchecking all four classes shows "choose at least one kind
    // of character".
    if (problem) {
        preview_->clear();
        entropy_ = 0;
        entropyLabel_->setText(QString::fromStdString(*problem));
        use->setEnabled(false);
        return;
    }
    preview_->setText(QString::fromStdString(made.text));
    // The std::string copy is handed to store::wipe only after setText has made the QString copy
    // shown in the preview.
    store::wipe(made.text);
    entropy_ = made.entropyBits;
    // Rounded down, so 131.09 bits is shown as 131.
    entropyLabel_->setText(QStringLiteral("Estimated entropy: %1 bits")
                               .arg(static_cast<long>(std::floor(made.entropyBits))));
    use->setEnabled(true);
}

} // namespace quorvel::generate::gui

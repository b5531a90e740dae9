/*
 * Builds the sign-out panel, a minutes spin box beside a screen-lock check box, and ties it to a
 * LockPrefs file. load() remembers the file and fills the controls, and save() writes values()
 * back to that same file. Every change, whether made by the user or by setValues(), raises
 * changed() carrying both values.
 */
#include "prefs/gui/lock_panel.hpp"

#include "store/files.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quorvel::prefs::gui {

LockPanel::LockPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LockPanel"));
    auto* before = new QLabel(tr("Sign out after"), this);
    minutes_ = new QSpinBox(this);
    minutes_->setObjectName(QStringLiteral("IdleMinutes"));
    // At 0, the minimum, the box shows "Off"; QSpinBox clamps any value set outside this range.
    minutes_->setRange(0, kMaxIdleMinutes);
    minutes_->setSpecialValueText(tr("Off"));
    minutes_->setSuffix(tr(" min"));
    minutes_->setAccessibleName(tr("Sign out after N minutes without activity"));
    before->setBuddy(minutes_);
    auto* after = new QLabel(tr("without activity"), this);
    lock_ = new QCheckBox(tr("Sign out when the screen locks or the computer sleeps"), this);
    lock_->setObjectName(QStringLiteral("SignOutOnLock"));
    lock_->setAccessibleName(lock_->text());

    auto* row = new QHBoxLayout;
    row->addWidget(before);
    row->addWidget(minutes_);
    row->addWidget(after);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(2);
    layout->addLayout(row);
    layout->addWidget(lock_);

    connect(minutes_, &QSpinBox::valueChanged, this, [this] { emit changed(values()); });
    connect(lock_, &QCheckBox::toggled, this, [this] { emit changed(values()); });
}

bool LockPanel::load(const std::filesystem::path& file) {
    // The path is kept even when reading fails, so save() later writes the file that could not be
    // read.
    file_ = file;
    std::error_code ec;
    const auto stored = readLockPrefs(file, ec);
    setValues(stored.value_or(LockPrefs{}));
    return stored.has_value();
}

bool LockPanel::save() const {
    // Before any load() there is nowhere to store, which counts as success.
    if (file_.empty()) {
        return true;
    }
    if (const auto parent = file_.parent_path(); !parent.empty()) {
        (void)store::makeFolders(parent);
    }
    return !saveLockPrefs(file_, values());
}

LockPrefs LockPanel::values() const {
    return LockPrefs{minutes_->value(), lock_->isChecked()};
}

void LockPanel::setValues(const LockPrefs& prefs) {
    {
        // With signals blocked, neither setter emits a half-updated pair; the blockers lift at the
        // closing brace, and a single changed() then carries both values.
        const QSignalBlocker a(minutes_);
        const QSignalBlocker b(lock_);
        minutes_->setValue(prefs.idleMinutes);
        lock_->setChecked(prefs.onScreenLock);
    }
    emit changed(values());
}

void LockPanel::setBusAvailable(bool available) {
    // A disabled box keeps its checked state, which values() still reports.
    lock_->setEnabled(available);
    lock_->setToolTip(available ? QString()
                                : tr("There is no D-Bus session bus, so the program cannot notice "
                                     "when the screen locks or the computer sleeps."));
}

} // namespace quorvel::prefs::gui

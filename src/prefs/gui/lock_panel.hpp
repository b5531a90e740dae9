#pragma once
// The two sign-out settings of the preferences window, beside the auto-logout: "Sign out after
// N minutes without activity" (Off, 1 to 60) and "Sign out when the screen locks or the
// computer sleeps". Like the window's other controls they hold the live values: a change
// applies at once (changed()), "Done" stores both in "LockPrefs" beside "Prefs".

#include "prefs/lock_prefs.hpp"

#include <QWidget>

#include <filesystem>
#include <string_view>

class QCheckBox;
class QSpinBox;

namespace quorvel::prefs::gui {

inline constexpr std::string_view kLockPrefsNotSaved = "Can't save the sign-out settings!";

class LockPanel : public QWidget {
    Q_OBJECT
public:
    explicit LockPanel(QWidget* parent);

    // Start-up: the values of the file (both off when there is none). False when it exists but
    // cannot be read.
    bool load(const std::filesystem::path& file);
    // "Done": stores the values; false when the file cannot be written.
    bool save() const;

    LockPrefs values() const;
    void setValues(const LockPrefs& prefs);

    // Without a session bus the screen lock and sleep cannot be noticed: the box is disabled,
    // and its tool tip says why.
    void setBusAvailable(bool available);

    QSpinBox* minutesBox() const { return minutes_; }
    QCheckBox* lockBox() const { return lock_; }

signals:
    void changed(const quorvel::prefs::LockPrefs& prefs);

private:
    std::filesystem::path file_;
    QSpinBox* minutes_;
    QCheckBox* lock_;
};

} // namespace quorvel::prefs::gui

#pragma once
// The preferences window: made hidden when the main window opens and only ever hidden again,
// because its controls hold the live values for the whole run (the auto-logout timer and the
// backup read them). "Preferences" shows it for editing; "Done" stores the three values in
// "Prefs" and hides it. Opening it changes nothing on disk.

#include "app/form.hpp"
#include "app/page.hpp"
#include "prefs/prefs.hpp"

#include <QDialog>

#include <filesystem>

class QCheckBox;
class QLineEdit;
class QSlider;
class QTimer;

namespace quorvel::prefs::gui {

class LockPanel;

class PrefWindow : public QDialog {
    Q_OBJECT
public:
    // logoutTimer is the main window's auto-logout timer, whose period the slider sets.
    PrefWindow(app::PageContext& context, QTimer* logoutTimer, QWidget* parent);

    // Start-up: reads prefFile into the controls (its defaults when there is none, with the
    // desktop as backup location). True when the update check is to start now: the file asks
    // for it.
    bool LoadPrefs(const std::filesystem::path& prefFile, const std::filesystem::path& desktop);

    // Handlers.
    void Preferences_Action();
    void PushButton1_Action(); // "Done"
    void PushButton2_Action(); // "Change"
    void Slider1_ValueChanged(int minutes);

    // True while the window is open for editing (between "Preferences" and "Done").
    bool editing() const { return pref_; }
    // True while an auto-logout is due at the timer's next firing.
    bool autoLogoutArmed() const;
    // The timer fired while armed: the time is remembered and the auto-logout disarmed.
    void autoLogoutFired();
    int autoTimer() const { return autoTimer_; }

    // The live values.
    Prefs values() const;
    // The hand-over flag of the backup toolbar item: "open" while the backup is to get the
    // toolbar item back at "Done".
    QString backupTool;

    const app::Form& form() const { return form_; }
    // The sign-out settings beside the auto-logout (lock_panel.hpp).
    LockPanel& lockPanel() const { return *lock_; }

signals:
    // LoadPrefs found the update flag set: the start-up update check is to run.
    void updateCheckRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    app::PageContext& context_;
    QTimer* logoutTimer_;
    app::Form form_;
    QSlider* slider_;
    QLineEdit* time_;
    QLineEdit* location_;
    QCheckBox* update_;
    LockPanel* lock_;
    std::filesystem::path prefFile_;
    QString dataLocation_;
    bool pref_ = false;
    int autoTimer_ = 0;
};

} // namespace quorvel::prefs::gui

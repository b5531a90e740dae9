#pragma once
// The "Logout" box on the window: ticking it asks, and Yes signs out. And the auto-logout: at
// each firing of the window's LogoutTimer, while the preferences hold an armed auto-logout
// time, the session ends (also when nobody is signed in: the login panel is then reset) and
// the auto-logout disarms itself until the slider is moved again.

#include "app/page.hpp"

#include <QObject>

class QCheckBox;
class QTimer;

namespace quorvel::prefs::gui {
class PrefWindow;
}

namespace quorvel::users::gui {

class Logout : public QObject {
    Q_OBJECT
public:
    Logout(app::PageContext& context, QCheckBox* box);

    // Lets timer fire LogoutTimer_Action; prefs holds the auto-logout time.
    void attachTimer(QTimer* timer, prefs::gui::PrefWindow* prefs);

    void LogoutCheckBox_Action(bool ticked);
    void LogoutTimer_Action();

private:
    prefs::gui::PrefWindow* prefs_ = nullptr;
    app::PageContext& context_;
    QCheckBox* box_;
};

} // namespace quorvel::users::gui

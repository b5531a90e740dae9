#pragma once
// The "Logout" box on the window: ticking it asks, and Yes signs out.

#include "app/page.hpp"

#include <QObject>

class QCheckBox;

namespace quorvel::users::gui {

class Logout : public QObject {
    Q_OBJECT
public:
    Logout(app::PageContext& context, QCheckBox* box);

    void LogoutCheckBox_Action(bool ticked);

private:
    app::PageContext& context_;
    QCheckBox* box_;
};

} // namespace quorvel::users::gui

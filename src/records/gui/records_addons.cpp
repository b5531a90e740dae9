/*
 * Attaches the Records page's additions: a one-time-code panel, a strength meter under the
 * password field, and the Password Health command. The meter's predicate reads the tab's mode and
 * labels each time it is evaluated, and changes in the value-2 label menu or the category menu
 * make it update. The mode buttons refresh the code panel, and signedIn and signedOut switch the
 * health command and refresh the panel.
 */
#include "records/gui/records_addons.hpp"

#include "app/dialog_host.hpp"
#include "health/gui/health_dialog.hpp"
#include "health/gui/strength_meter.hpp"
#include "health/health.hpp"
#include "records/gui/records_tab.hpp"
#include "totp/gui/totp_panel.hpp"
#include "users/session.hpp"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel::records::gui {

RecordsAddons::RecordsAddons(RecordsTab& tab, app::PageContext& context)
    : QObject(&tab), tab_(tab), context_(context) {
    totp_ = new totp::gui::TotpPanel(tab, context);

    // The meter shows while value 2 takes a password: its label is "Password:" (or the entry's
    // category is a custom one), as the health report counts them.
    const app::Form& form = tab.form();
    auto* password = form.get<QLineEdit>(QStringLiteral("PasswordEditField"));
    // False while browsing. While adding, the labels come from the four label menus, as no entry
    // is stored yet; while editing, from the shown entry. passwordValue giving 1 means value 2
    // holds a password.
    meter_ = health::gui::StrengthMeter::below(password, [this] {
        if (tab_.passSwitcher() == RecordsTab::Browsing) {
            return false;
        }
        Entry shape;
        shape.category = tab_.shownCategory();
        if (tab_.passSwitcher() == RecordsTab::Adding) {
            for (size_t n = 0; n < shape.labels.size(); ++n) {
                // The fourth label menu is named "Field5PopupMenu".
                const char* menus[] = {"Field1PopupMenu", "Field2PopupMenu", "Field3PopupMenu",
                                       "Field5PopupMenu"};
                shape.labels[n] = tab_.form()
                                      .get<QComboBox>(QString::fromUtf8(menus[n]))
                                      ->currentText()
                                      .toStdString();
            }
        } else {
            shape.labels = tab_.shownLabels();
        }
        return health::passwordValue(shape) == size_t{1};
    });
    for (const char* menu : {"Field2PopupMenu", "CatPopupMenu"}) {
        connect(form.get<QComboBox>(QString::fromUtf8(menu)), &QComboBox::currentIndexChanged,
                meter_, &health::gui::StrengthMeter::update);
    }

    // The code is shown only while browsing: the mode's buttons hide or show it at once.
    for (const char* button : {"PassAddPushButton", "PassEditPushButton", "PassDonePushButton"}) {
        // Queued: refresh runs after control returns to the event loop, after every slot connected
        // directly to the click.
        connect(form.get<QPushButton>(QString::fromUtf8(button)), &QPushButton::clicked, totp_,
                &totp::gui::TotpPanel::refresh, Qt::QueuedConnection);
    }

    QAction* health = context.commands.action(QStringLiteral("PasswordHealth"));
    // Enabled only by signedIn.
    health->setEnabled(false);
    connect(health, &QAction::triggered, this, &RecordsAddons::showHealth);
}

void RecordsAddons::signedIn() {
    context_.commands.action(QStringLiteral("PasswordHealth"))->setEnabled(true);
    totp_->refresh();
}

void RecordsAddons::signedOut() {
    context_.commands.action(QStringLiteral("PasswordHealth"))->setEnabled(false);
    totp_->refresh();
    meter_->update();
}

void RecordsAddons::showHealth() {
    // The dialog gets the shown user's entries and the list's window as parent, and runs through
    // the page's dialog host.
    if (!context_.session.signedIn()) {
        return;
    }
    health::gui::HealthDialog dialog(
        context_.session.records().entries(),
        tab_.form().widget(QStringLiteral("PasswordListBox"))->window());
    context_.dialogs.run(dialog);
}

} // namespace quorvel::records::gui

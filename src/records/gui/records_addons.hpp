#pragma once
// Additions of the Records page that cover none of its controls: the one-time code of the shown
// entry (totp/gui/totp_panel.hpp), the strength meter under the password field while an entry
// is added or edited, and Customize > "Password Health…".

#include "app/page.hpp"

#include <QObject>

namespace quorvel::health::gui {
class StrengthMeter;
}
namespace quorvel::totp::gui {
class TotpPanel;
}

namespace quorvel::records::gui {

class RecordsTab;

class RecordsAddons : public QObject {
    Q_OBJECT
public:
    RecordsAddons(RecordsTab& tab, app::PageContext& context);

    void signedIn();
    void signedOut();

    // Customize > "Password Health…".
    void showHealth();

    totp::gui::TotpPanel& totpPanel() const { return *totp_; }
    health::gui::StrengthMeter& passwordMeter() const { return *meter_; }

private:
    RecordsTab& tab_;
    app::PageContext& context_;
    totp::gui::TotpPanel* totp_;
    health::gui::StrengthMeter* meter_;
};

} // namespace quorvel::records::gui

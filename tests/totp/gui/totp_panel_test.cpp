// The one-time code of the Records page: shown and refreshed, copied as a secret, added from a
// secret through the entry's ordinary edit, shown as a QR code; a malformed line reported with
// the entry's title.

#include "records/gui/records_addons.hpp"
#include "records/gui/records_extras.hpp"
#include "records/gui/records_tab.hpp"
#include "support/gui_fixture.hpp"

#include "totp/gui/add_code_dialog.hpp"
#include "totp/gui/qr_dialog.hpp"
#include "totp/gui/totp_panel.hpp"
#include "totp/totp.hpp"
#include <gmock/gmock.h>

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <ctime>

using namespace quorvel;
using quorvel::records::gui::RecordsTab;
using quorvel::test::GuiTest;
using ::testing::HasSubstr;

namespace {

// An 8-digit, 30-second code line; expected() derives its codes from this same line, so the test
// and the panel compute the same thing.
constexpr const char* kUri = "otpauth://totp/Ex:ann?secret=JBFHX9CSUMMI2IFV&digits=8&period=30";

// Runs one pass of the event loop: the zero-delay timer quits only after queued events have been
// handled, so slots posted by a selection or an edit have run before the test checks.
void settle() {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

class TotpPanelTest : public GuiTest {
protected:
    // Saves the entry straight through the record book for the signed-in user, with notes as the
    // fourth value, the slot the add-code test later reads as values[3].
    void add(const std::string& title, const std::string& notes) {
        auto& s = window().session();
        records::Entry e{title,
                         "WebSites",
                         {"ann", "pw", "", notes},
                         s.installation().categories().labelsFor("WebSites")};
        ASSERT_TRUE(s.records().SavePassword(s.user(), e).ok);
    }
    // Every row whose first column matches becomes current in turn, so the last match wins; a
    // title with no row leaves the selection as it was.
    void select(const QString& title) {
        auto* list = control<QTreeWidget>("PasswordListBox");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(0) == title) {
                list->setCurrentItem(list->topLevelItem(i));
            }
        }
        settle();
    }
    // The panel is reached through the Records page's add-ons, so it is the same panel that page
    // shows.
    RecordsTab& tab() { return window().page<RecordsTab>(); }
    totp::gui::TotpPanel& panel() { return tab().addons().totpPanel(); }
    QPushButton* button(const char* name) {
        return panel().findChild<QPushButton*>(QString::fromUtf8(name));
    }
    // The code of kUri now or a step before (the panel may have read the clock just before).
    std::vector<QString> expected() {
        auto p = totp::parseTotpUri(kUri);
        const std::time_t now = std::time(nullptr);
        // Now and one 30-second step earlier: if the panel read the clock just before a step
        // boundary, its code matches the second value.
        return {QString::fromStdString(totp::totpCode(*p.params, now)),
                QString::fromStdString(totp::totpCode(*p.params, now - 30))};
    }
};

TEST_F(TotpPanelTest, ShowsCopiesAndReportsTheCodeOfTheShownEntry) {
    startSignedIn();
    // The otpauth line follows another line, so the panel has to find it anywhere in the notes.
    add("Mail", std::string("pin 1234\n") + kUri);
    add("Plain", "nothing");
    // Parses as a URI but names an algorithm that is not supported, so a problem is shown instead
    // of a code.
    add("Broken", "otpauth://totp/b?secret=JBFHX9CSUMMI2IFV&algorithm=MD5");
    // Tells the tab the user is signed in after the entries were saved, so its list holds the
    // three entries that select() looks for.
    tab().signedIn();

    select("Mail");
    EXPECT_THAT(expected(), ::testing::Contains(panel().shownCode()));
    EXPECT_THAT(panel().shownTimeLeft().toStdString(), ::testing::MatchesRegex("[0-9]+ s left"));
    // An entry that already has a code is not offered another.
    EXPECT_FALSE(panel().addOffered());

    // A 50 ms clear delay; pending() below shows that the copy scheduled a clear.
    tab().extras().clipboard().setClearDelay(std::chrono::milliseconds(50));
    button("TotpCopyButton")->click();
    EXPECT_THAT(expected(), ::testing::Contains(QApplication::clipboard()->text()));
    // Besides its text, the copied code carries an extra format that marks it as a password to
    // clipboard managers.
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("x-kde-passwordManagerHint"));
    EXPECT_TRUE(tab().extras().clipboard().pending());

    select("Broken");
    EXPECT_EQ(panel().shownCode(), "");
    EXPECT_THAT(panel().shownProblem().toStdString(),
                HasSubstr("The one-time code of \"Broken\" cannot be read: its algorithm"));

    select("Plain");
    EXPECT_EQ(panel().shownCode(), "");
    // An entry with no code line is offered one.
    EXPECT_TRUE(panel().addOffered());

    // Not while an entry is edited, and nothing after sign-out.
    click("PassEditPushButton");
    // Even when refreshed while the entry is being edited, the panel stays hidden.
    panel().refresh();
    EXPECT_FALSE(panel().isVisibleTo(panel().parentWidget()));
    click("PassDonePushButton");
    window().signOut(app::SessionEvent::LogoutBox);
    EXPECT_FALSE(panel().isVisibleTo(panel().parentWidget()));
    // Sign-out also empties the shown code, not just the visibility.
    EXPECT_EQ(panel().shownCode(), "");
}

TEST_F(TotpPanelTest, AddCodeWritesTheUriIntoTheNotesAndQrShowsIt) {
    startSignedIn();
    add("Plain", "keep this");
    tab().signedIn();
    select("Plain");

    // A secret that is no Base32 is refused; nothing is written.
    window().dialogHost().setRunner([](QDialog& d) {
        auto& dialog = dynamic_cast<totp::gui::AddCodeDialog&>(d);
        dialog.input()->setText("not base32!");
        dialog.accept();
    });
    button("TotpAddButton")->click();
    EXPECT_EQ(dialogs.messages().back(),
              "The one-time code cannot be added: the secret is not valid Base32.");
    // The notes, values[3], are unchanged after the refusal.
    EXPECT_EQ(window().session().records().entries()[0].values[3], "keep this");

    window().dialogHost().setRunner([](QDialog& d) {
        auto& dialog = dynamic_cast<totp::gui::AddCodeDialog&>(d);
        // Lower case with spaces: the URI below shows it uppercased with the spaces removed.
        dialog.input()->setText("jbsw y3dp ehpk 3pxp");
        dialog.accept();
    });
    button("TotpAddButton")->click();
    // The edit goes through the entry's ordinary save; settle() lets the page and panel catch up
    // before the entries are read.
    settle();
    const auto& entries = window().session().records().entries();
    ASSERT_EQ(entries.size(), 1u);
    // Appended on a new line after the existing notes, labelled with the entry's title, with the
    // defaults SHA1, 6 digits and 30 seconds written out.
    EXPECT_EQ(entries[0].values[3], "keep this\notpauth://totp/Plain?secret=JBFHX9CSUMMI2IFV"
                                    "&algorithm=SHA1&digits=6&period=30");
    // The password and the other values survive the edit.
    EXPECT_EQ(entries[0].values[1], "pw");
    EXPECT_EQ(tab().shownFields().title, "Plain");
    // Six digits, the default the new line carries.
    EXPECT_EQ(panel().shownCode().size(), 6);
    EXPECT_FALSE(panel().addOffered());

    QImage shown;
    window().dialogHost().setRunner([&](QDialog& d) {
        shown = dynamic_cast<totp::gui::QrDialog&>(d).image();
        // reject() ends the dialog without changing anything.
        d.reject();
    });
    button("TotpQrButton")->click();
    ASSERT_FALSE(shown.isNull());
    // Version 4 or so: at least 33 modules with the quiet zone, square, black modules present.
    EXPECT_EQ(shown.width(), shown.height());
    // At least 33 modules at 6 pixels each gives at least 33 * 6 = 198 pixels per side.
    EXPECT_GE(shown.width(), 33 * 6);
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::white));
    // Module (4, 4) scaled by 6, so the 4-module white border lies before it.
    EXPECT_EQ(shown.pixelColor(4 * 6, 4 * 6), QColor(Qt::black)); // the finder pattern's corner
}

} // namespace

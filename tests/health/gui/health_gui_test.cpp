// The strength meters under the fields where a new secret is typed, the warning before a weak
// user password, and the "Password Health" dialog.

#include "generate/gui/generator_dialog.hpp"
#include "health/gui/health_dialog.hpp"
#include "health/gui/strength_meter.hpp"
#include "records/gui/records_addons.hpp"
#include "records/gui/records_tab.hpp"
#include "support/gui_fixture.hpp"

#include <gmock/gmock.h>

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

using namespace quorvel;
using quorvel::health::gui::StrengthMeter;
using quorvel::test::GuiTest;

namespace {

// A password the meters rate "Very strong"; two records share it below, so it must count as
// reused, not weak.
constexpr const char* kStrong = "vX9#qT2!mLr8@wZ4pK";

class HealthGuiTest : public GuiTest {
protected:
    // Each meter is found by its field's object name plus "Strength".
    StrengthMeter* meterOf(const char* field) {
        return window().findChild<StrengthMeter*>(QString::fromUtf8(field) +
                                                  QStringLiteral("Strength"));
    }
    // isVisibleTo the window tells whether the meter would show, whether or not the window itself
    // is on screen.
    bool meterShown(const char* field) { return meterOf(field)->isVisibleTo(&window()); }
    QString meterText(const char* field) {
        return meterOf(field)->findChild<QProgressBar*>()->text();
    }
    // Picks the popup entry at index 2, signs in with the given password and asserts that the
    // session is signed in.
    void signIn(const char* password) {
        choose("UserPopupMenu", 2);
        type("PassEditField", password);
        click("LogPushButton");
        ASSERT_TRUE(window().session().signedIn());
    }
};

TEST_F(HealthGuiTest, AccountCreationWarnsOfAWeakPasswordAndTheCreatorDecides) {
    start();
    // Signing in shows no meter: the password typed there is no new one.
    type("PassEditField", "abc");
    EXPECT_FALSE(meterShown("PassEditField"));

    // Index 1 switches to account creation, where the password is a new secret and gets a meter.
    choose("UserPopupMenu", 1);
    type("UserEditField", "ann");
    type("PassEditField", "password1");
    type("ConPassEditField", "password1");
    EXPECT_TRUE(meterShown("PassEditField"));
    EXPECT_EQ(meterText("PassEditField"), "Very weak");
    EXPECT_FALSE(meterOf("PassEditField")->toolTip().isEmpty());

    // Answering No keeps the user on the form: no account is made and the fields stay shown.
    dialogs.answerYesNo(platform::kNo);
    click("OkPushButton");
    ASSERT_EQ(dialogs.shown().size(), 1u);
    // rfind at position 0 is a prefix check: the question starts with the rated strength.
    EXPECT_EQ(dialogs.shown()[0].text.rfind("This password is weak (Very weak): ", 0), 0u)
        << dialogs.shown()[0].text;
    EXPECT_FALSE(window().session().installation().find("ann"));
    EXPECT_TRUE(visible("ConPassEditField")); // still creating, the fields kept

    dialogs.answerYesNo(platform::kYes);
    click("OkPushButton");
    EXPECT_TRUE(window().session().installation().find("ann"));

    // A strong password is not questioned.
    choose("UserPopupMenu", 1);
    type("UserEditField", "bob");
    type("PassEditField", kStrong);
    type("ConPassEditField", kStrong);
    EXPECT_EQ(meterText("PassEditField"), "Very strong");
    click("OkPushButton");
    EXPECT_TRUE(window().session().installation().find("bob"));
    // Still two dialogs, both from the weak password; the strong one raised none.
    EXPECT_EQ(dialogs.shown().size(), 2u);
}

TEST_F(HealthGuiTest, MetersUnderTheEntryPasswordAndTheGenerator) {
    start();
    // Creates the account directly and reloads the user list so that the sign-in popup offers it.
    ASSERT_EQ(window().session().installation().createAccount("ann", "pw", "pw").status,
              users::CreateStatus::Created);
    window().loadUsers();
    signIn("pw");

    EXPECT_FALSE(meterShown("PasswordEditField"));
    // The meter appears only once a record is being added.
    click("PassAddPushButton");
    type("PasswordEditField", "qwerty");
    EXPECT_TRUE(meterShown("PasswordEditField"));
    EXPECT_EQ(meterText("PasswordEditField"), "Very weak");
    // A card number is no password.
    choose("Field2PopupMenu", 1);
    EXPECT_FALSE(meterShown("PasswordEditField"));
    choose("Field2PopupMenu", 0);
    EXPECT_TRUE(meterShown("PasswordEditField"));

    generate::gui::GeneratorDialog generator;
    auto* preview = generator.findChild<QLineEdit*>("GenPreview");
    auto* meter = generator.findChild<StrengthMeter*>("GenPreviewStrength");
    ASSERT_NE(meter, nullptr);
    // The generator's first preview must score the top mark, 4; the preview text is printed if it
    // does not.
    EXPECT_EQ(meter->strength().score, 4) << preview->text().toStdString();
}

TEST_F(HealthGuiTest, PasswordHealthDialogListsTheProblems) {
    start();
    // The command is disabled until a user signs in and disabled again after sign-out.
    EXPECT_FALSE(commandEnabled("PasswordHealth"));
    ASSERT_EQ(window().session().installation().createAccount("ann", "pw", "pw").status,
              users::CreateStatus::Created);
    window().loadUsers();
    signIn("pw");
    EXPECT_TRUE(commandEnabled("PasswordHealth"));
    auto& s = window().session();
    const auto labels = s.installation().categories().labelsFor("WebSites");
    // Five records: one weak, two sharing kStrong, one strong and unique, and one empty.
    for (const auto& [title, password] :
         std::vector<std::pair<std::string, std::string>>{{"Mail", "letmein"},
                                                          {"Shop", kStrong},
                                                          {"Forum", kStrong},
                                                          {"Good", "x8#Lq!2vR@9zKp$1"},
                                                          {"Blank", ""}}) {
        ASSERT_TRUE(s.records()
                        .SavePassword(s.user(), {title, "WebSites", {"", password, "", ""}, labels})
                        .ok);
    }

    QStringList rows;
    QString summary;
    // Replaces the modal run of the dialog: it polls in 5 ms event loops for up to 10 s until the
    // check is ready, reads the results, then rejects the dialog.
    window().dialogHost().setRunner([&](QDialog& d) {
        auto& dialog = dynamic_cast<health::gui::HealthDialog&>(d);
        QElapsedTimer clock;
        clock.start();
        while (!dialog.ready() && clock.elapsed() < 10000) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        }
        ASSERT_TRUE(dialog.ready());
        summary = dialog.findChild<QLabel*>("HealthSummary")->text();
        for (int i = 0; i < dialog.list()->topLevelItemCount(); ++i) {
            const auto* item = dialog.list()->topLevelItem(i);
            // Title plus column 2 cut at its first colon, so the reuse text keeps only "Also used
            // by" whichever title follows it.
            rows << item->text(0) + QStringLiteral(" | ") +
                        item->text(2).section(QLatin1Char(':'), 0, 0);
        }
        d.reject();
    });
    window().commands().action("PasswordHealth")->trigger();
    // Mail is the weak one, Shop and Forum are the reused pair, and Blank is the empty one; Good
    // raises no problem.
    EXPECT_EQ(summary, "5 passwords checked: 1 weak, 2 reused, 1 empty.");
    // Rows are in title order and hold only the records with a problem.
    EXPECT_EQ(rows, (QStringList{"Blank | Empty.", "Forum | Also used by",
                                 "Mail | Weak (score 0 of 4)", "Shop | Also used by"}));

    window().signOut(app::SessionEvent::LogoutBox);
    EXPECT_FALSE(commandEnabled("PasswordHealth"));
}

} // namespace

// The window in German: chosen from LANGUAGE, its captions, menus and the core's messages
// translated where they are shown, the names of users and categories and the labels of entries
// left as they are stored.

#include "app/translation.hpp"
#include "support/gui_fixture.hpp"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTranslator>

#include <cstdlib>

using namespace quorvel;
using quorvel::test::GuiTest;

namespace {

// A password strong enough that creating an account asks nothing about it.
constexpr const char* kStrong = "vX9#qLm2$Rt7!pWz";

class TranslationTest : public GuiTest {
protected:
    ~TranslationTest() override {
        for (QTranslator* t : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        ::unsetenv("LANGUAGE");
    }
};

} // namespace

TEST_F(TranslationTest, LanguageDeShowsTheWindowInGerman) {
    EXPECT_FALSE(app::installTranslation(*qApp, QStringLiteral("en_GB")));
    EXPECT_FALSE(app::installTranslation(*qApp, QStringLiteral("xx")));
    ::setenv("LANGUAGE", "de:en", 1);
    ASSERT_TRUE(app::installTranslation(*qApp));

    std::filesystem::create_directories(places.current);
    {
        users::Session s{store::Folder(places.current)};
        ASSERT_TRUE(s.installation().LoadQuorvel().ok);
        ASSERT_EQ(s.installation().createAccount("ann", "pw", "pw").status,
                  users::CreateStatus::Created);
    }
    start();
    EXPECT_EQ(control<QPushButton>("LogPushButton")->text(), "Anmelden");
    EXPECT_EQ(control<QLabel>("StaticText7")->text(), "Passwort:");
    EXPECT_EQ(window().menuBar()->actions().at(0)->text(), "&Datei");
    EXPECT_EQ(window().commands().action("P")->text(), "Drucken");
    EXPECT_EQ(window().workPanel()->tabBar()->tabText(3), "Benutzer");
    // Names of users stay as they are.
    EXPECT_EQ(control<QComboBox>("UserPopupMenu")->itemText(2), "ann");

    // A message of the core, translated where it is shown.
    choose("UserPopupMenu", 1);
    type("UserEditField", "ANN");
    type("PassEditField", kStrong);
    type("ConPassEditField", kStrong);
    click("OkPushButton");
    EXPECT_EQ(dialogs.messages(), (std::vector<std::string>{"Dieser Name ist bereits vergeben."}));

    choose("UserPopupMenu", 2);
    type("PassEditField", "pw");
    click("LogPushButton");
    ASSERT_TRUE(window().signedInShown());
    // The labels of an entry are data: they stay as stored.
    EXPECT_EQ(control<QToolButton>("UsernameBevel")->text(), "Username:");
}

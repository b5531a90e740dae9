// The Records page's daily-use commands: copying to the clipboard, the generator, the search line
// and CSV; and the window and quorvel-cli on one data folder.

#include "generate/generator.hpp"
#include "generate/gui/generator_dialog.hpp"
#include "records/gui/records_extras.hpp"
#include "records/gui/records_tab.hpp"
#include "support/cli_runner.hpp"
#include "support/gui_fixture.hpp"
#include "support/kdbx_maker.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>
#include <memory>

using namespace quorvel;
using quorvel::records::gui::RecordsExtras;
using quorvel::records::gui::RecordsTab;
using quorvel::test::GuiTest;
using ::testing::HasSubstr;

namespace {

// Runs a nested event loop for `ms` milliseconds, so that queued timers, such as the clipboard's
// clear timer, actually fire; a plain sleep would not process them.
void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class RecordsExtrasTest : public GuiTest {
protected:
    // Stores one entry through the core using the category's own labels, bypassing the page;
    // callers then run `tab().signedIn()` so the list picks it up.
    void add(const std::string& title, const std::string& user, const std::string& password,
             const std::string& url, const std::string& category = "WebSites") {
        auto& s = window().session();
        records::Entry e{title,
                         category,
                         {user, password, url, ""},
                         s.installation().categories().labelsFor(category)};
        ASSERT_TRUE(s.records().SavePassword(s.user(), e).ok);
    }
    RecordsTab& tab() { return window().page<RecordsTab>(); }
    RecordsExtras& extras() { return tab().extras(); }
    QTreeWidget* list() { return control<QTreeWidget>("PasswordListBox"); }
    // Rows left out by the search or a filter stay in the tree but are hidden, so only rows that
    // are not hidden count as shown.
    QStringList shownTitles() {
        QStringList out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            if (!list()->topLevelItem(i)->isHidden()) {
                out << list()->topLevelItem(i)->text(0);
            }
        }
        return out;
    }
    // Looks an action up by its object name, which the tests treat as stable, rather than by its
    // visible text.
    QAction* menuAction(QMenu* menu, const char* name) {
        return menu->findChild<QAction*>(QString::fromUtf8(name));
    }
    QString clipboardText() { return QApplication::clipboard()->text(); }
};

TEST_F(RecordsExtrasTest, CopiedPasswordIsSecretAndClearsItself) {
    startSignedIn();
    add("Mail", "ann@example.org", "s3cret", "https://mail.example");
    tab().signedIn();
    // A short delay, so that the 200 ms waits below outlast the automatic clear.
    extras().clipboard().setClearDelay(std::chrono::milliseconds(60));

    // Context menu 0 belongs to the user name field and menu 1 to the password field, and the
    // action names are one-based (`CopyValue1`, `CopyValue2`).
    std::unique_ptr<QMenu> userMenu(extras().contextMenu(0));
    std::unique_ptr<QMenu> passwordMenu(extras().contextMenu(1));
    ASSERT_NE(menuAction(userMenu.get(), "CopyValue1"), nullptr);
    EXPECT_EQ(menuAction(userMenu.get(), "CopyValue1")->text(), "Copy Username");
    EXPECT_EQ(menuAction(passwordMenu.get(), "CopyValue2")->text(), "Copy Password");
    // The generator only while adding or editing.
    EXPECT_FALSE(menuAction(passwordMenu.get(), "GeneratePassword")->isEnabled());

    menuAction(passwordMenu.get(), "CopyValue2")->trigger();
    EXPECT_EQ(clipboardText(), "s3cret");
    // Password copies carry an extra MIME entry marking them as secret; the user-name copy further
    // down must carry none.
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data(records::gui::kPasswordManagerHint),
              "secret");
    wait(200);
    EXPECT_EQ(clipboardText(), "");

    // Something copied since is left alone.
    menuAction(passwordMenu.get(), "CopyValue2")->trigger();
    // The clipboard is overwritten before the timer fires; the timer must leave text it did not
    // put there untouched.
    QApplication::clipboard()->setText("mine");
    wait(200);
    EXPECT_EQ(clipboardText(), "mine");

    // The user name is no secret and stays; the shortcut copies the password.
    menuAction(userMenu.get(), "CopyValue1")->trigger();
    EXPECT_EQ(clipboardText(), "ann@example.org");
    EXPECT_TRUE(
        QApplication::clipboard()->mimeData()->data(records::gui::kPasswordManagerHint).isEmpty());
    wait(200);
    EXPECT_EQ(clipboardText(), "ann@example.org");

    auto* shortcut = window().findChild<QShortcut*>("CopyValue2Shortcut");
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->key(), QKeySequence("Ctrl+Shift+C"));
    EXPECT_EQ(window().findChild<QShortcut*>("CopyValue1Shortcut")->key(),
              QKeySequence("Ctrl+Shift+U"));
    // A 20-second delay means the clearing at sign-out below cannot come from the timer.
    extras().clipboard().setClearDelay(std::chrono::seconds(20));
    emit shortcut->activated();
    EXPECT_EQ(clipboardText(), "s3cret");
    // Signing out clears it at once.
    window().signOut(app::SessionEvent::LogoutBox);
    EXPECT_EQ(clipboardText(), "");
    EXPECT_FALSE(shortcut->isEnabled());

    // Quitting clears it too. (The menus belong to their fields.)
    userMenu.reset();
    passwordMenu.reset();
    start(); // a new window on the same folder
    startSignedIn();
    // `copyValue` takes a zero-based field index, so 1 is the password, the same value as the
    // `CopyValue2` action.
    extras().copyValue(1);
    EXPECT_EQ(clipboardText(), "s3cret");
    // Closing and destroying the window must itself empty the clipboard, because no timer can run
    // after this point.
    window_->close();
    window_.reset();
    EXPECT_EQ(clipboardText(), "");
}

TEST_F(RecordsExtrasTest, GeneratorFillsThePasswordWhileAdding) {
    startSignedIn();
    click("PassAddPushButton");
    std::unique_ptr<QMenu> menu(extras().contextMenu(1));
    QAction* generate = menuAction(menu.get(), "GeneratePassword");
    ASSERT_TRUE(generate->isEnabled());
    double entropy = 0;
    // The runner stands in for the modal dialog's event loop: it changes the controls, checks the
    // label, records the entropy and accepts.
    window().dialogHost().setRunner([&](QDialog& d) {
        auto& dialog = dynamic_cast<generate::gui::GeneratorDialog&>(d);
        dialog.findChild<QCheckBox*>("GenSymbols")->setChecked(false);
        dialog.findChild<QSpinBox*>("GenLength")->setValue(32);
        EXPECT_THAT(dialog.findChild<QLabel*>("GenEntropy")->text().toStdString(),
                    HasSubstr("Estimated entropy: 190 bits"));
        entropy = dialog.entropyBits();
        dialog.accept();
    });
    generate->trigger();
    const QString pw = control<QLineEdit>("PasswordEditField")->text();
    EXPECT_EQ(pw.size(), 32);
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]{32}$").match(pw).hasMatch()) << pw.toStdString();
    // The entropy the dialog reports must equal the generator's own figure for the same settings,
    // within rounding.
    EXPECT_NEAR(entropy, generate::passwordEntropy({32, true, true, true, false, false}), 1e-9);
}

TEST_F(RecordsExtrasTest, FindFiltersTheListedRowsAndEscapeRestoresThem) {
    startSignedIn();
    add("Crédit Agricole", "ÉLODIE", "x", "https://ca.fr");
    add("Mail", "bob", "x", "https://élodie.example");
    add("Zoo", "keeper", "x", "");
    add("Card", "élodie", "x", "12/29", "Credit Cards");
    tab().signedIn();
    // The list's geometry is saved so we can check that the search field takes room from the top
    // of the list and gives it back on Escape.
    const QRect place = list()->geometry();
    ASSERT_TRUE(commandEnabled("EditFind"));
    EXPECT_EQ(window().commands().action("EditFind")->shortcut(), QKeySequence("Ctrl+F"));

    window().commands().action("EditFind")->trigger();
    QLineEdit* search = extras().searchField();
    ASSERT_TRUE(extras().searchOpen());
    // Above the list, which makes room for it.
    EXPECT_LE(search->geometry().bottom(), list()->geometry().top());
    EXPECT_EQ(list()->geometry().bottom(), place.bottom());

    // The search ignores letter case and accents and looks beyond titles: "Crédit Agricole"
    // matches through its user name "ÉLODIE", "Mail" through its address and "Card" through its
    // user name, while "Zoo" does not match.
    search->setText(QString::fromUtf8("élo"));
    EXPECT_EQ(shownTitles(), (QStringList{"Card", QString::fromUtf8("Crédit Agricole"), "Mail"}));
    // Only Mail's address contains "élodie.ex", so this case also checks that uppercase É matches
    // lowercase é.
    search->setText(QString::fromUtf8("ÉLODIE.EX"));
    EXPECT_EQ(shownTitles(), QStringList{"Mail"});
    // The shown entry follows the rows that stay.
    EXPECT_EQ(control<QLineEdit>("WebNameEditField")->text(), "Mail");
    search->setText("zz");
    EXPECT_EQ(shownTitles(), QStringList{});

    // Together with the category filter ("Credit Cards" is row 3).
    search->setText(QString::fromUtf8("élodie"));
    // Search and category filter work together: a row is shown only if it passes both.
    choose("PopupMenu1", 3);
    QApplication::processEvents();
    EXPECT_EQ(shownTitles(), QStringList{"Card"});
    choose("PopupMenu1", 0);
    QApplication::processEvents();
    EXPECT_EQ(shownTitles(), (QStringList{"Card", QString::fromUtf8("Crédit Agricole"), "Mail"}));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape closes the search and clears its text, so all four rows appear again.
    QApplication::sendEvent(search, &escape);
    EXPECT_FALSE(extras().searchOpen());
    EXPECT_EQ(list()->geometry(), place);
    EXPECT_EQ(shownTitles().size(), 4);

    window().signOut(app::SessionEvent::LogoutBox);
    EXPECT_FALSE(commandEnabled("EditFind"));
}

TEST_F(RecordsExtrasTest, CsvExportAndImportFromTheFileMenu) {
    // Before anyone signs in, import is disabled; this window is thrown away so the signed-in one
    // can start afresh.
    EXPECT_FALSE(GuiTest::start().commands().action("ImportCSV")->isEnabled());
    window_.reset();
    startSignedIn();
    EXPECT_TRUE(commandEnabled("ImportCSV"));
    EXPECT_TRUE(commandEnabled("ExportCSV"));
    EXPECT_EQ(window().commands().action("ImportCSV")->text(), "Import CSV…");
    // The user name holds a comma and the password a double quote, so the export has to quote the
    // first and double the quote in the second.
    add("Mail", "a,b", "p\"w", "https://mail.example");
    tab().signedIn();

    const std::string out = (root / "out.csv").string();
    dialogs.answerYesNo(platform::kYes);
    dialogs.answerSave(out);
    window().commands().action("ExportCSV")->trigger();
    ASSERT_GE(dialogs.shown().size(), 3u);
    // The question is third from the end, so exactly two dialogs follow it during the export.
    const auto& question = dialogs.shown()[dialogs.shown().size() - 3];
    EXPECT_EQ(question.kind, "yesno");
    EXPECT_EQ(question.text, records::gui::transfer_text::kExportQuestion);
    EXPECT_EQ(dialogs.messages().back(), "Exported 1 entry.");
    // 0600 gives read and write access to the owner only.
    EXPECT_EQ(test::permissionsOf(out), 0600u);
    // Every field is quoted, embedded quotes are doubled, and each line ends in CRLF.
    EXPECT_EQ(root.read("out.csv"), "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\","
                                    "\"Notes\"\r\n\"WebSites\",\"Mail\",\"a,b\",\"p\"\"w\","
                                    "\"https://mail.example\",\"\"\r\n");

    // Row 3, "mail", differs from the stored "Mail" only in letter case, so it counts as a taken
    // title and is refused, while "Cars" leads to a new category.
    root.write("in.csv", "Group,Title,Username,Password,URL,Notes\n"
                         "Cars,Golf,AB-1,k,,\n"
                         "WebSites,mail,dup,x,,\n");
    dialogs.answerOpen({(root / "in.csv").string()});
    dialogs.answerImportOptions(platform::ImportChoices{true, false, false}); // create "Cars"
    window().commands().action("ImportCSV")->trigger();
    EXPECT_EQ(dialogs.messages().back(),
              "Imported 1 entry. Refused:\nRow 3 (line 3), title \"mail\": Entry Title is blank "
              "or the same as another entry! Categories created:\nCars");
    EXPECT_EQ(shownTitles(), (QStringList{"Golf", "Mail"}));
    EXPECT_EQ(list()->topLevelItem(0)->text(1), "Cars");
    EXPECT_GE(control<QComboBox>("PopupMenu1")->findText("Cars"), 0);

    // Not while an entry is being added: that would drop it.
    click("PassAddPushButton");
    window().commands().action("ImportCSV")->trigger();
    EXPECT_EQ(dialogs.messages().back(), records::gui::transfer_text::kFinishFirst);
}

TEST_F(RecordsExtrasTest, KeePassDatabaseFromTheFileMenu) {
    startSignedIn();
    EXPECT_TRUE(commandEnabled("ImportKDBX"));
    EXPECT_EQ(window().commands().action("ImportKDBX")->text(), "Import KeePass Database...");
    const auto path = root / "vault.kdbx";
    // The "Banking/Credit Cards" group comes in under the category "Credit Cards" (see the last
    // check below), while "Mail" is not yet a category and has to be created.
    ASSERT_TRUE(test::makeKdbx4(
        path,
        {{"Banking/Credit Cards", {{"Title", "Visa"}, {"UserName", "VISA"}, {"*Password", "4111"}}},
         {"Mail", {{"Title", "Mail"}, {"*Password", "m"}}}},
        "argon2id", "aes256", "db"));
    // A wrong password: the reason, nothing imported.
    dialogs.answerOpen({path.string()});
    dialogs.answerDatabaseKey(platform::DatabaseKey{"wrong", ""});
    dialogs.answerImportOptions(platform::ImportChoices{});
    window().commands().action("ImportKDBX")->trigger();
    EXPECT_EQ(dialogs.messages().back(),
              "The password or key file is wrong (or the database is damaged).");
    EXPECT_TRUE(shownTitles().isEmpty());

    // A dry run reports what would come, then the import itself.
    for (bool dry : {true, false}) {
        dialogs.answerOpen({path.string()});
        dialogs.answerDatabaseKey(platform::DatabaseKey{"db", ""});
        dialogs.answerImportOptions(platform::ImportChoices{true, false, dry});
        window().commands().action("ImportKDBX")->trigger();
        EXPECT_EQ(dialogs.messages().back(), dry ? "Would import 2 entries. Categories to "
                                                   "create:\nMail"
                                                 : "Imported 2 entries. Categories created:\nMail");
        EXPECT_EQ(shownTitles(), dry ? QStringList{} : (QStringList{"Mail", "Visa"}));
    }
    // Every answer queued for both passes and for the wrong-password attempt was used, so no
    // dialog was skipped.
    EXPECT_TRUE(dialogs.allAnswersUsed());
    EXPECT_EQ(list()->topLevelItem(1)->text(1), "Credit Cards");
}

TEST_F(RecordsExtrasTest, EntriesOfTheCommandLineToolShowInTheWindowAndBack) {
    startSignedIn();
    test::CliRunner cli;
    // Points the command-line tool at the same data folder the window uses.
    cli.setEnv("QUORVEL_DATA_DIR", places.current.string());
    auto r = cli.as("ann", "pw", {"add", "--title", "From CLI", "--username", "u1"}, "p1\n");
    ASSERT_EQ(r.code, 0) << r;
    // A filter change reads the files again because they changed on disk.
    choose("PopupMenu1", 1);
    choose("PopupMenu1", 0);
    EXPECT_EQ(shownTitles(), QStringList{"From CLI"});
    EXPECT_EQ(control<QLineEdit>("PassUserEditField")->text(), "u1");

    // The window's add checks the title against what the tool stored meanwhile.
    ASSERT_EQ(cli.as("ann", "pw", {"add", "--title", "Race"}, "p\n").code, 0);
    click("PassAddPushButton");
    // "race" differs from the tool's "Race" only in letter case, so the window's duplicate check
    // has to read what is on disk now and not its cached list.
    type("WebNameEditField", "race");
    dialogs.answerRetryCancel(platform::kCancel);
    click("PassDonePushButton");
    EXPECT_EQ(dialogs.shown().back().text, "Entry Title is blank or the same as another entry!");

    click("PassAddPushButton");
    type("WebNameEditField", "From Window");
    type("PassUserEditField", "u2");
    click("PassDonePushButton");
    // The tool looks the entry up as "from window", which differs in letter case from the stored
    // title.
    auto shown = cli.as("ann", "pw", {"show", "from window", "--json"});
    EXPECT_THAT(shown.out, HasSubstr("{\"label\": \"UserName:\", \"value\": \"u2\"}")) << shown;
    // `ls` pads each title to a common width and then prints its category.
    EXPECT_EQ(cli.as("ann", "pw", {"ls"}).out,
              "From CLI     WebSites\nFrom Window  WebSites\nRace         WebSites\n");
}

} // namespace

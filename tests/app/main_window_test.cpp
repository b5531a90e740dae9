/*
 * Tests the main window through the shared GuiTest fixture: its state and commands after start in
 * a fresh folder, how session events switch commands, how login controls move as the content
 * grows, and dragging the background. It also tests what closing removes from the data folder,
 * finding the help book, and the edit commands for the focused field. Each test calls start()
 * first, except the help-book test, which calls registerHelpBook directly. Controls are found by
 * object name, and several checks compare with fixed pixel values based on a 699 by 430 content
 * area.
 */
#include "app/help_book.hpp"
#include "app/main_form.hpp"
#include "support/gui_fixture.hpp"
#include "users/gui/login_panel.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolBar>

using namespace quorvel;
using quorvel::test::GuiTest;

namespace {

// Adds nothing to GuiTest; it only groups these tests under one name.
class MainWindowTest : public GuiTest {};

// The top-left corner of w in content coordinates, so controls with different parents compare
// directly.
QPoint placeInWindow(QWidget* w, QWidget* content) {
    return w->mapTo(content, QPoint(0, 0));
}

} // namespace

TEST_F(MainWindowTest, StartsSignedOutInFreshFolders) {
    start();
    EXPECT_EQ(window().windowTitle(), "Quorvel Pro");
    EXPECT_EQ(window().centralWidget()->size(), QSize(699, 430));
    EXPECT_TRUE(visible("LoginTabPanel"));
    EXPECT_FALSE(visible("QuorvelSelTabPanel"));
    EXPECT_TRUE(visible("nameStaticText"));
    EXPECT_TRUE(control<QLabel>("nameStaticText")->text().isEmpty());
    EXPECT_TRUE(visible("LogoutCheckBox"));
    EXPECT_FALSE(enabled("LogoutCheckBox"));
    EXPECT_FALSE(control<QCheckBox>("LogoutCheckBox")->isChecked());
    EXPECT_TRUE(visible("StaticText5"));
    // Of the login panel, the creation controls are hidden.
    for (const char* hidden : {"UserEditField", "ConPassStaticText", "ConPassEditField",
                               "CancelPushButton", "OkPushButton"}) {
        EXPECT_FALSE(visible(hidden)) << hidden;
    }
    for (const char* shown : {"UserPopupMenu", "PassEditField", "LogPushButton", "Canvas1"}) {
        EXPECT_TRUE(visible(shown)) << shown;
    }
    EXPECT_EQ(control<QLineEdit>("PassEditField")->echoMode(), QLineEdit::Password);
    // The data folder is created with its missing parents; no preferences exist yet.
    EXPECT_TRUE(std::filesystem::is_directory(places.data));
    EXPECT_FALSE(std::filesystem::exists(places.data / "Prefs"));
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(MainWindowTest, SignedOutCommandsAndToolbar) {
    start();
    for (const char* on : {"FileClose", "FileQuit", "Preferences", "AppleAbout", "AppleUpdate"}) {
        EXPECT_TRUE(commandEnabled(on)) << on;
    }
    for (const char* off : {"P", "PS", "AddFields", "DelFields", "backup", "BackupToolbar",
                            "AddToolbar", "RemoveToolbar"}) {
        EXPECT_FALSE(commandEnabled(off)) << off;
    }
    EXPECT_EQ(window().commands().action("P")->shortcut(), QKeySequence("Ctrl+P"));
    EXPECT_EQ(window().commands().action("AppleAbout")->text(),
              QString::fromUtf8("About Quorvel…"));
}

TEST_F(MainWindowTest, SessionEventsSwitchCommandsByTable) {
    start();
    auto& commands = window().commands();
    // SignIn enables all eight commands listed. AutoLogout keeps P and AddToolbar, Rename keeps P
    // but turns off backup and AddToolbar, LogoutBox turns six off, and PrefsDone turns backup on
    // again.
    commands.apply(app::SessionEvent::SignIn);
    for (const char* on : {"P", "PS", "AddFields", "DelFields", "backup", "BackupToolbar",
                           "AddToolbar", "RemoveToolbar"}) {
        EXPECT_TRUE(commandEnabled(on)) << on;
    }
    commands.apply(app::SessionEvent::AutoLogout);
    EXPECT_TRUE(commandEnabled("P"));
    EXPECT_TRUE(commandEnabled("AddToolbar"));
    commands.apply(app::SessionEvent::Rename);
    EXPECT_TRUE(commandEnabled("P"));
    EXPECT_FALSE(commandEnabled("backup"));
    EXPECT_FALSE(commandEnabled("AddToolbar"));
    // Signs in again so LogoutBox is checked starting from all commands enabled.
    commands.apply(app::SessionEvent::SignIn);
    commands.apply(app::SessionEvent::LogoutBox);
    for (const char* off : {"P", "PS", "AddFields", "DelFields", "backup", "RemoveToolbar"}) {
        EXPECT_FALSE(commandEnabled(off)) << off;
    }
    commands.apply(app::SessionEvent::PrefsDone);
    EXPECT_TRUE(commandEnabled("backup"));
}

TEST_F(MainWindowTest, LoginControlsKeepTheirOffsetFromThePanelCentre) {
    start();
    QWidget* content = window().centralWidget();
    struct Size {
        int w, h;
    };
    // Grow, grow more, grow a lot, back to the start.
    const Size sizes[] = {{799, 430}, {948, 738}, {1600, 1000}, {700, 431}, {699, 430}};
    for (const Size s : sizes) {
        content->resize(s.w, s.h);
        QApplication::processEvents();
        const QSize panel = window().loginPanel()->size();
        // The panel is 24 narrower and 37 lower than the content: 799x430 gives 775x393.
        EXPECT_EQ(panel, QSize(s.w - 24, s.h - 37));
        // The controls' layout is 675 by 393 and kept centred. At 799x430, dx = 775/2 - 675/2 =
        // 387 - 337 = 50 and dy = 196 - 196 = 0; at 699x430 both are 0.
        const int dx = panel.width() / 2 - 675 / 2;
        const int dy = panel.height() / 2 - 393 / 2;
        for (const auto& row : users::gui::loginPanelControls()) {
            QWidget* w = window().findControl(QString::fromUtf8(row.name));
            // A caption too long for its place grows to one side: one of its ends stays.
            const QPoint at = placeInWindow(w, content);
            const QPoint place(row.left + dx, row.top + dy);
            // A control wider than its row that has moved must have kept its right edge: its left
            // plus its width equals the row's left plus the row's width, after the offset.
            if (w->width() > row.width && at != place) {
                EXPECT_EQ(at + QPoint(w->width(), 0), place + QPoint(row.width, 0))
                    << row.name << " at " << s.w << "x" << s.h;
                continue;
            }
            EXPECT_EQ(at, place) << row.name << " at " << s.w << "x" << s.h;
        }
    }
    // At the start size every control stands at its own place again.
    EXPECT_EQ(placeInWindow(widget("LogPushButton"), content), QPoint(326, 363));
    EXPECT_EQ(placeInWindow(widget("UserEditField"), content), QPoint(282, 217));
    // The work panel is back at its place and size.
    EXPECT_EQ(window().workPanel()->geometry(), app::kWorkPanelPlace);
}

TEST_F(MainWindowTest, DraggingTheBackgroundMovesTheWindowByTheDelta) {
    start();
    window().move(100, 100);
    QApplication::processEvents();
    const QPoint before = window().pos();
    QWidget* content = window().centralWidget();
    const QPoint local(5, 420); // background below the panels
    // The events need a global position as well as a local one.
    const QPointF global = content->mapToGlobal(QPointF(local));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(content, &press);
    // The pointer moves 37 to the right and 12 up with the left button held.
    QMouseEvent move(QEvent::MouseMove, QPointF(local) + QPointF(37, -12),
                     global + QPointF(37, -12), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(content, &move);
    // The release has the same global position as the move, so the window should end exactly one
    // delta from where it started.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), global + QPointF(37, -12),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(content, &release);
    EXPECT_EQ(window().pos(), before + QPoint(37, -12));
}

TEST_F(MainWindowTest, CloseRemovesBackupStagingFolderAndArchive) {
    // Files written under data/ are checked under places.current. The nested staging folder and
    // the archive must go, and the unrelated file must stay.
    root.write("data/Quorvel Backup/a/b/c.txt", "x");
    root.write("data/Quorvel Backup/a/d.txt", "x");
    root.write("data/Quorvel Backup/top.txt", "x");
    root.write("data/QuorvelData.zip", "zip");
    root.write("data/._keep", "keep");
    start();
    window().close();
    EXPECT_FALSE(std::filesystem::exists(places.current / "Quorvel Backup"));
    EXPECT_FALSE(std::filesystem::exists(places.current / "QuorvelData.zip"));
    EXPECT_TRUE(std::filesystem::exists(places.current / "._keep"));
}

TEST_F(MainWindowTest, CloseWithNothingToRemoveIsSilent) {
    start();
    window().close();
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(MainWindowTest, MissingHelpBookBeepsAndTellsTheUser) {
    // With one candidate folder that has no help, the result is false, with one beep and one
    // message.
    auto found = app::registerHelpBook({root / "nowhere"}, dialogs, services);
    EXPECT_FALSE(found);
    EXPECT_EQ(services.beeps, 1);
    EXPECT_EQ(dialogs.messages(),
              std::vector<std::string>{"There was a problem registering Apple Help."});

    root.write("help/index.html", "<html></html>");
    dialogs.clear();
    // The first candidate is still missing, and the second holds index.html: the search goes on to
    // it and succeeds without a dialog.
    EXPECT_TRUE(app::registerHelpBook({root / "nowhere", root / "help"}, dialogs, services));
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(MainWindowTest, EditItemsFollowTheFocusedField) {
    start();
    // Focus goes only to a shown, active window.
    window().show();
    QApplication::setActiveWindow(&window());
    QApplication::processEvents();
    auto* pass = control<QLineEdit>("PassEditField");
    pass->setText("secret");
    pass->setFocus();
    pass->selectAll();
    // Called by hand after focus and selection change, so the checks read the items as they are
    // computed for the current focus.
    window().commands().updateEditItems();
    ASSERT_EQ(QApplication::focusWidget(), pass);
    EXPECT_FALSE(commandEnabled("EditCopy")); // never from a masked field
    EXPECT_FALSE(commandEnabled("EditCut"));
    // Clear stays on for the masked field even though Copy and Cut do not.
    EXPECT_TRUE(commandEnabled("EditClear"));

    auto* name = control<QLineEdit>("UserEditField");
    // The name field is hidden while signed out, so it is shown before it can take focus.
    name->show();
    name->setText("Ann");
    name->setFocus();
    name->selectAll();
    window().commands().updateEditItems();
    EXPECT_TRUE(commandEnabled("EditCopy"));
    EXPECT_TRUE(commandEnabled("EditCut"));
}

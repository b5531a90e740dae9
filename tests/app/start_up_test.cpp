// The program's start: its arguments, the help book behind Help > "Quorvel Help", one window
// per session (a later start hands its documents over), and documents that wait for sign-in.

#include "app/help_book.hpp"
#include "app/start_up.hpp"
#include "crypt/gui/crypt_gui_support.hpp"
#include "crypt/gui/docs_page.hpp"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListWidget>

#include <atomic>
#include <thread>

namespace quorvel::app {
namespace {

// Each case gives the arguments after the program name and the parse it expects. A case marked as
// an error is checked only for having an error, so its other fields are never compared.
TEST(ProgramArguments, OptionsPlacesAndFiles) {
    // Relative file arguments are expected to come back joined to the current directory, so those
    // expected paths are built from it. An absolute path such as "/abs/letter.rtf" is expected
    // unchanged.
    const QString here = QDir::currentPath();
    struct Case {
        QStringList args;
        bool help, version;
        std::vector<std::string> places;
        QStringList files;
        bool error;
    };
    // "--temp-dir=/t" is expected in places as two items, like the two-word "--data-dir /d". After
    // "--", "-odd name" counts as a file and not an option. An unknown option, or "--data-dir"
    // with no value after it, is an error.
    const Case cases[] = {
        {{"--help"}, true, false, {}, {}, false},
        {{"-h"}, true, false, {}, {}, false},
        {{"--version"}, false, true, {}, {}, false},
        {{"-v"}, false, true, {}, {}, false},
        {{"--data-dir", "/d", "--temp-dir=/t"},
         false,
         false,
         {"--data-dir", "/d", "--temp-dir", "/t"},
         {},
         false},
        {{"notes.txt", "/abs/letter.rtf"},
         false,
         false,
         {},
         {here + "/notes.txt", "/abs/letter.rtf"},
         false},
        {{"--", "-odd name"}, false, false, {}, {here + "/-odd name"}, false},
        {{"--bogus"}, false, false, {}, {}, true},
        {{"--data-dir"}, false, false, {}, {}, true},
    };
    for (const Case& c : cases) {
        // The parser is given the program name first, as argv would have it, so it is put before
        // the case's own arguments.
        QStringList args{QStringLiteral("quorvel")};
        args += c.args;
        const ProgramArguments parsed = parseProgramArguments(args);
        // Every failure reported below carries the joined arguments of its case, so the failing
        // case can be found.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(parsed.error.has_value(), c.error);
        if (c.error) {
            continue;
        }
        EXPECT_EQ(parsed.help, c.help);
        EXPECT_EQ(parsed.version, c.version);
        EXPECT_EQ(parsed.places, c.places);
        EXPECT_EQ(parsed.files, c.files);
    }
}

TEST(SingleInstance, ALaterStartHandsItsFilesToTheRunningWindow) {
    test::TempDir dir;
    // The socket path lies inside a temporary directory, so this listener cannot meet one from
    // another run.
    const QString name = QString::fromStdString((dir / "quorvel.socket").string());
    SingleInstance running(name);
    ASSERT_TRUE(running.listen());
    QList<QStringList> received;
    // Each hand-over that arrives is appended in order, so the two calls below can be told apart
    // by index.
    QObject::connect(&running, &SingleInstance::filesReceived,
                     [&](const QStringList& files) { received.push_back(files); });

    // The later start blocks on its socket; the running window answers from its event loop.
    auto handOver = [&](const QStringList& files) {
        std::atomic<bool> done = false;
        bool taken = false;
        std::thread later([&] {
            // The hand-over waits up to 5000 ms for an answer that only this thread's event loop
            // can give. If it ran on this thread, it would block that loop and wait out the whole
            // timeout.
            taken = SingleInstance(name).handOver(files, 5000);
            done = true;
        });
        // Events are pumped in slices of 10 ms until the thread ends, so the listener can accept
        // the connection and reply while the other side waits.
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        later.join();
        return taken;
    };
    EXPECT_TRUE(handOver({"/home/ann/notes.txt", "/home/ann/Ünïcode letter.rtf"}));
    // An empty list still counts as a hand-over. It is taken, and it arrives as an empty list.
    EXPECT_TRUE(handOver({}));
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], QStringList({"/home/ann/notes.txt", "/home/ann/Ünïcode letter.rtf"}));
    EXPECT_TRUE(received[1].isEmpty());

    // Nobody listening: the start goes on with a window of its own.
    EXPECT_FALSE(SingleInstance(QString::fromStdString((dir / "none.socket").string()))
                     .handOver({"/x"}, 200));
}

class StartUpWindow : public test::CryptPageTest {};

TEST_F(StartUpWindow, HelpMenuOpensTheHelpBookInTheBrowser) {
    start();
    QAction* help = window().commands().action(QStringLiteral("HelpBook"));
    EXPECT_EQ(help->text(), QStringLiteral("Quorvel Help"));
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));

    root.write("share/quorvel/help/index.html", "<html></html>");
    // The first folder does not exist. The book must be found in the second folder, the first one
    // that holds index.html, and opened there as a file URL.
    ASSERT_TRUE(openHelpBook({root / "missing", root / "share/quorvel/help"}, dialogs, services));
    ASSERT_EQ(services.opened.size(), 1u);
    EXPECT_EQ(services.opened[0], "file://" + (root / "share/quorvel/help/index.html").string());

    // When no folder holds the book, nothing more is opened. The failure gives one beep and a
    // message.
    EXPECT_FALSE(openHelpBook({root / "missing"}, dialogs, services));
    EXPECT_EQ(services.opened.size(), 1u);
    EXPECT_EQ(services.beeps, 1);
    EXPECT_EQ(dialogs.messages().back(), "There was a problem registering Apple Help.");
}

TEST_F(StartUpWindow, DocumentsGivenBeforeSignInWaitOnTheLoginPanel) {
    start();
    // The handoff is created before anyone signs in, so the documents it is given have to wait.
    auto* handoff = new DocumentHandoff(window());
    const auto a = doc("notes.txt", "plain");
    const auto b = doc("letter.rtf", "{\\rtf1 x}");
    handoff->open({QString::fromStdString(a.string()), QString::fromStdString(b.string())});
    // Both documents count as waiting, and the login panel shows a note that starts with their
    // number.
    EXPECT_EQ(handoff->waiting(), 2);
    EXPECT_TRUE(handoff->note()->isVisibleTo(&window()));
    EXPECT_TRUE(handoff->note()->text().startsWith(QStringLiteral("2 document")));

    // The account is created through the session and the user list is reloaded, so the popup can
    // offer the new name.
    ASSERT_EQ(window().session().installation().createAccount("ann", "pw", "pw").status,
              users::CreateStatus::Created);
    window().loadUsers();
    auto* popup = control<QComboBox>("UserPopupMenu");
    popup->setCurrentIndex(popup->findText(QStringLiteral("ann")));
    type("PassEditField", QStringLiteral("pw"));
    click("LogPushButton");
    ASSERT_TRUE(window().session().signedIn());
    // Waiting documents may move over after sign-in rather than at once, so the test polls until
    // none are left.
    ASSERT_TRUE(waitFor([&] { return handoff->waiting() == 0; }));

    auto* list = control<QListWidget>("filesListBox");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text().toStdString(), a.string());
    EXPECT_EQ(list->item(1)->text().toStdString(), b.string());
    EXPECT_TRUE(visible("filesListBox"));
    EXPECT_FALSE(handoff->note()->isVisibleTo(&window()));

    // Signed in, they join at once; one listed already is refused with the page's message.
    handoff->open({QString::fromStdString(a.string())});
    // Events are processed so that the open has run before the count is checked. The count stays
    // at two because that document is listed already.
    QApplication::processEvents();
    EXPECT_EQ(list->count(), 2);
    EXPECT_FALSE(dialogs.messages().empty());
}

} // namespace
} // namespace quorvel::app

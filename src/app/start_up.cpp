/*
 * Parses the program's arguments and lets a window already running for this user take the
 * documents named on the command line. handOver() sends absolute paths over a local socket, one
 * per line with an empty line at the end, and waits for an "ok" reply. listen() accepts such
 * messages, rebuilds each one from its socket and emits filesReceived. DocumentHandoff keeps the
 * files pending until the work panel is shown. It then selects the Docs page's tab and adds them
 * to that page, showing a note on the login panel while they wait.
 */
#include "app/start_up.hpp"

#include "app/quorvel_window.hpp"
#include "crypt/gui/docs_page.hpp"
#include "store/places.hpp"

#include <QCommandLineParser>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTabBar>
#include <QTimer>

#include <unistd.h>

namespace quorvel::app {

const char* const kProgramHelp =
    "Usage: quorvel [OPTIONS] [FILE...]\n\n"
    "Opens the Quorvel Pro window. Each FILE goes to the list of the \"Encrypt Doc's\" page,\n"
    "from which enciphered documents are deciphered and other documents enciphered; before\n"
    "anyone has signed in the files wait, and the login panel says so. When a Quorvel window is\n"
    "open already in this session, the files are handed to it and no second window opens.\n\n"
    "Options:\n"
    "  --data-dir DIR     the data folder (QUORVEL_DATA_DIR)\n"
    "  --prefs-dir DIR    the preferences folder (QUORVEL_PREFS_DIR)\n"
    "  --desktop-dir DIR  the desktop folder (QUORVEL_DESKTOP_DIR)\n"
    "  --trash-dir DIR    the trash folder (QUORVEL_TRASH_DIR)\n"
    "  --temp-dir DIR     the folder for temporary files (QUORVEL_TEMP_DIR)\n"
    "  -h, --help         print this help and stop\n"
    "  -v, --version      print the version and stop\n\n"
    "Help > Quorvel Help (F1) opens the help book.\n\n"
    "Exit status: 0 when the window was closed or a running window took the files, 2 on wrong\n"
    "usage or without a display.\n";

// On a parse error only error is set. Otherwise it fills the help and version flags, and two
// entries for each place option given: the option's full spelling, then its value. It also fills
// each positional file, made absolute.
ProgramArguments parseProgramArguments(const QStringList& arguments) {
    ProgramArguments result;
    QCommandLineParser parser;
    // Single-dash words count as long options, so -data-dir works like --data-dir, and -h and -v
    // still match because h and v are names of their options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    parser.addOption(help);
    parser.addOption(version);
    std::vector<std::pair<QString, std::string_view>> places;
    for (const auto* place : {&store::kCurrentOption, &store::kDataOption, &store::kDesktopOption,
                              &store::kTrashOption, &store::kTempOption}) {
        // substr(2) drops the first two characters, the dashes of a spelling such as --data-dir,
        // to give the parser's name.
        const QString name = QString::fromUtf8(place->option.substr(2));
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("DIR")));
        places.emplace_back(name, place->option);
    }
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    result.help = parser.isSet(help);
    result.version = parser.isSet(version);
    for (const auto& [name, option] : places) {
        if (parser.isSet(name)) {
            result.places.emplace_back(option);
            result.places.push_back(parser.value(name).toStdString());
        }
    }
    for (const QString& file : parser.positionalArguments()) {
        // Made absolute against this process's current directory, so the path still names the same
        // file when it is handed to another process.
        result.files.push_back(QFileInfo(file).absoluteFilePath());
    }
    return result;
}

// With XDG_RUNTIME_DIR naming an existing folder, the result is a full path in it. Otherwise it is
// the bare name, e.g. quorvel-1000.socket for uid 1000, which QLocalServer resolves itself.
QString instanceSocketName() {
    // The session's own runtime folder where there is one; the name carries the user's id so
    // that two accounts never meet.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString name = QStringLiteral("quorvel-%1.socket").arg(::getuid());
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return QDir(runtime).filePath(name);
    }
    return name;
}

SingleInstance::SingleInstance(QString socketName, QObject* parent)
    : QObject(parent), name_(std::move(socketName)) {}

// There are three waits, each up to timeoutMs: connect, write, and reply. True only when all
// succeed and the reply starts with "ok"; any timeout gives false.
bool SingleInstance::handOver(const QStringList& files, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    // One path a line, an empty line at the end (a path holds no line break here: such a file
    // is passed by its name anyway).
    QByteArray message;
    for (const QString& file : files) {
        if (!file.contains(QLatin1Char('\n'))) {
            message += file.toUtf8() + '\n';
        }
    }
    // The empty line marks the end. Files a and b give "a\nb\n\n", and no files give "\n"; these
    // are the two shapes the listener accepts.
    message += '\n';
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    // The window answers once it has taken them.
    return socket.waitForReadyRead(timeoutMs) && socket.readAll().startsWith("ok");
}

bool SingleInstance::listen() {
    server_ = new QLocalServer(this);
    // Only the same user may connect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        // A socket left by a window that crashed: nobody answered handOver(), so it is stale.
        QLocalServer::removeServer(name_);
        if (!server_->listen(name_)) {
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine()) {
                    return;
                }
                // peek leaves the bytes in the socket, so a partial message stays there and is
                // checked again on the next readyRead with the rest appended.
                const QByteArray all = socket->peek(socket->bytesAvailable());
                if (!all.endsWith("\n\n") && all != "\n") {
                    return; // the message is not whole yet
                }
                socket->readAll();
                QStringList files;
                // Splitting "a\nb\n\n" gives a, b and two empty pieces; the empty pieces are
                // skipped.
                for (const QByteArray& line : all.split('\n')) {
                    if (!line.isEmpty()) {
                        files.push_back(QString::fromUtf8(line));
                    }
                }
                // The reply goes out before filesReceived is emitted, so the sender's wait ends
                // whatever the receiving slot does.
                socket->write("ok\n");
                socket->flush();
                emit filesReceived(files);
            });
        }
    });
    return true;
}

// The note is a child of the login panel. Both panels are watched: the work panel's Show triggers
// delivery, and the login panel's Resize re-places the note.
DocumentHandoff::DocumentHandoff(Quorvel& window)
    : QObject(&window), window_(window), workPanel_(window.workPanel()),
      loginPanel_(window.loginPanel()), note_(new QLabel(window.loginPanel())) {
    note_->setObjectName(QStringLiteral("WaitingDocumentsLabel"));
    note_->setAccessibleName(tr("Documents waiting for sign-in"));
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignCenter);
    note_->hide();
    window.workPanel()->installEventFilter(this);
    window.loginPanel()->installEventFilter(this);
}

// Files add to any still waiting. The window is brought forward and delivery is tried at once.
void DocumentHandoff::open(const QStringList& files) {
    pending_ += files;
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
    deliver();
}

bool DocumentHandoff::eventFilter(QObject* watched, QEvent* event) {
    if (watched == workPanel_ && event->type() == QEvent::Show) {
        // After the pages have heard of the sign-in.
        QTimer::singleShot(0, this, &DocumentHandoff::deliver);
    } else if (watched == loginPanel_ && event->type() == QEvent::Resize) {
        // Keeps the note at the bottom edge of the resized panel.
        showNote();
    }
    return QObject::eventFilter(watched, event);
}

// Delivers only when files wait and the work panel is shown; otherwise it only refreshes the note.
// While the Docs page is running, it retries every 500 ms.
void DocumentHandoff::deliver() {
    if (pending_.isEmpty() || !window_.signedInShown()) {
        showNote();
        return;
    }
    auto& page = window_.page<crypt::gui::DocsPage>();
    if (page.running()) {
        // A run clears the list when it ends: the documents join afterwards.
        QTimer::singleShot(500, this, &DocumentHandoff::deliver);
        return;
    }
    std::vector<std::string> files;
    for (const QString& file : pending_) {
        files.push_back(file.toStdString());
    }
    // Cleared before showNote so the note hides.
    pending_.clear();
    showNote();
    TabPanel* work = window_.workPanel();
    // Selects the tab whose caption equals the Docs page's kTab; without a match the current tab
    // stays.
    for (int i = 0; i < work->tabBar()->count(); ++i) {
        if (work->tabBar()->tabText(i) == QString::fromUtf8(crypt::gui::DocsPage::kTab)) {
            work->setCurrentIndex(i);
        }
    }
    page.addFiles(files);
}

void DocumentHandoff::showNote() {
    if (pending_.isEmpty()) {
        note_->hide();
        return;
    }
    // %n takes the pending count, so translations can choose the plural form.
    note_->setText(tr("%n document(s) given to Quorvel will be added to the Encrypt Doc's page "
                      "once you sign in.",
                      nullptr, static_cast<int>(pending_.size())));
    const QWidget* panel = window_.loginPanel();
    // Two text lines plus 8 px, placed 8 px above the panel's bottom and 16 px in from each side.
    // On a panel 675 px wide the note is 643 px wide; it never gets a negative width.
    const int height = 2 * note_->fontMetrics().height() + 8;
    note_->setGeometry(16, panel->height() - height - 8, std::max(0, panel->width() - 32), height);
    note_->show();
    note_->raise();
}

} // namespace quorvel::app

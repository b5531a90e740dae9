#pragma once
// What happens before the window opens and what a later start does: the program's arguments
// (--help, --version, the places, documents), one window per user session (a later start hands
// its documents to the running window over a local socket and ends), and the documents given
// to the window, which wait until someone has signed in.

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLocalServer;

namespace quorvel::app {

class Quorvel;

// The help text of "quorvel --help" (also the body of the quorvel(1) manual page).
extern const char* const kProgramHelp;

struct ProgramArguments {
    bool help = false;
    bool version = false;
    // The place options in the "--option DIR" form that store::resolvePlaces reads.
    std::vector<std::string> places;
    // The documents, made absolute (a running window may have another working folder).
    QStringList files;
    // A usage error, to be printed with a hint to --help (exit status 2).
    std::optional<QString> error;
};

ProgramArguments parseProgramArguments(const QStringList& arguments);

// The local socket of the running window of this user session.
QString instanceSocketName();

// One window per user session.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketName, QObject* parent = nullptr);

    // Hands the documents (possibly none: the window comes to the front) to a running window.
    // True when one took them.
    bool handOver(const QStringList& files, int timeoutMs = 2000);
    // Becomes the running window: later starts reach this object. False when the socket cannot
    // be made (the program goes on alone).
    bool listen();

signals:
    // A later start handed these documents over (possibly none).
    void filesReceived(const QStringList& files);

private:
    QString name_;
    QLocalServer* server_ = nullptr;
};

// The documents given to the window go to the "Encrypt Doc's" page's list: at once while
// someone is signed in, else after the next sign-in; until then the login panel says how many
// wait.
class DocumentHandoff : public QObject {
    Q_OBJECT
public:
    explicit DocumentHandoff(Quorvel& window);

    void open(const QStringList& files);
    int waiting() const { return static_cast<int>(pending_.size()); }
    QLabel* note() const { return note_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void deliver();
    void showNote();

    Quorvel& window_;
    // The two panels watched, kept here: their events still come while the window is being
    // destroyed, when it must no longer be asked for them.
    QObject* workPanel_;
    QObject* loginPanel_;
    QStringList pending_;
    QLabel* note_;
};

} // namespace quorvel::app

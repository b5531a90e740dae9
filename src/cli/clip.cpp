// quorvel-cli clip TITLE: puts a value of an entry on the desktop's clipboard, marked as secret
// as the window's "Copy" marks a password, and takes it off again after a while.

#include "cli/commands.hpp"

#if QUORVEL_CLI_PRINT

#include "cli/context.hpp"
#include "cli/entries.hpp"
#include "records/gui/secret_clipboard.hpp"
#include "records/record_book.hpp"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>

namespace quorvel::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: quorvel-cli clip TITLE -u USER [--attribute NAME] [--timeout SECONDS]\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli clip TITLE -u USER [--attribute NAME] [--timeout SECONDS]\n\n"
    "Puts value 2 (the password, or a card number) of the entry titled TITLE on the desktop's\n"
    "clipboard, marked as secret so that clipboard managers keep it out of their history, and\n"
    "waits; after SECONDS (default 20, as the window) or on Ctrl-C it takes the value off the\n"
    "clipboard again, unless something else was copied since. Needs a desktop session (DISPLAY\n"
    "or WAYLAND_DISPLAY).\n\n"
    "  -a, --attribute NAME  another value: one of the entry's labels (letter case ignored,\n"
    "                        the colon optional) or username, password, url or notes\n"
    "  -t, --timeout SECONDS  how long the value stays on the clipboard (1 to 86400)\n\n"
    "Exit status: 0 when the value was put on the clipboard and taken off again, 1 when\n"
    "signing in fails, no entry has the title or value, or there is no clipboard, 2 on wrong\n"
    "usage.\n";

// Set only by the signal handler; a volatile sig_atomic_t is the kind of object a handler may
// write, and the poll timer reads it from the event loop.
volatile std::sig_atomic_t g_stop = 0;

// The handler only raises the flag; quitting the Qt event loop happens later in the timer
// callback, outside signal context.
void onStop(int) {
    g_stop = 1;
}

// Parses --timeout, or the window's clearing delay in whole seconds when it is absent. from_chars
// must consume the whole text, so "20s", "0" or "86401" all give nullopt; check and act both call
// it.
std::optional<long> seconds(Context& ctx) {
    const std::string text =
        ctx.args()
            .value("--timeout")
            .value_or(std::to_string(
                std::chrono::duration_cast<std::chrono::seconds>(records::gui::kClipboardClearDelay)
                    .count()));
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 86400) {
        return std::nullopt;
    }
    return value;
}

// Runs in the shared opening before sign-in, so a bad timeout or a missing desktop session is
// refused before the password is asked for. Any one of the three environment variables counts as a
// desktop.
int check(Context& ctx) {
    if (!seconds(ctx)) {
        return ctx.usageError("--timeout needs a number of seconds from 1 to 86400");
    }
    const bool display = std::getenv("DISPLAY") != nullptr ||
                         std::getenv("WAYLAND_DISPLAY") != nullptr ||
                         std::getenv("QT_QPA_PLATFORM") != nullptr;
    if (!display) {
        return ctx.failure("no desktop session to hold the clipboard (neither DISPLAY nor "
                           "WAYLAND_DISPLAY is set)");
    }
    return kExitOk;
}

int act(Context& ctx) {
    const records::RecordBook& book = ctx.session()->records();
    // findEntry prints its own message and records the exit code, so on failure act returns
    // ctx.exitCode().
    auto k = findEntry(ctx, book, ctx.positional(0));
    if (!k) {
        return ctx.exitCode();
    }
    const records::Entry& e = book.entries()[*k];
    // Index 1 is value 2, the one the help names as the password or card number.
    std::optional<size_t> n = 1;
    if (auto name = ctx.args().value("--attribute")) {
        n = findAttribute(ctx, e, *name);
        if (!n) {
            return ctx.exitCode();
        }
    }
    const long timeout = *seconds(ctx);
    // An unlabelled value is named by its number, e.g. index 1 gives "value 2".
    const std::string label =
        e.labels[*n].empty() ? "value " + std::to_string(*n + 1) : e.labels[*n];

    // A program without a window of its own may not set the Wayland clipboard; through X11
    // (XWayland where the desktop runs Wayland) it may, and the desktop shares the two.
    if (std::getenv("DISPLAY") != nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    // QGuiApplication keeps a reference to argc and uses argv, so both are locals that outlive
    // app.
    int argc = 1;
    char program[] = "quorvel-cli";
    char* argv[] = {program, nullptr};
    QGuiApplication app(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return ctx.failure("the desktop has no clipboard");
    }
    QString text = QString::fromStdString(e.values[*n]);
    // Only a digest is kept to recognise the value after the wait, so the check at the end needs
    // no second copy of the text.
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    auto* data = new QMimeData;
    data->setText(text);
    // The extra MIME entry marked "secret" is the hint clipboard managers use to keep the value
    // out of their history.
    data->setData(QString::fromLatin1(records::gui::kPasswordManagerHint),
                  QByteArrayLiteral("secret"));
    // QClipboard takes ownership of the QMimeData, which is why it is created with new and never
    // deleted here.
    clipboard->setMimeData(data);
    text.fill(QChar(u'\0'));
    ctx.note("\"" + label + "\" of \"" + e.title + "\" is on the clipboard for " +
             std::to_string(timeout) + (timeout == 1 ? " second" : " seconds") +
             " (Ctrl-C takes it off now)");

    // The clipboard is served by this process (X11 asks the owner for the text), so it stays
    // until the timeout or an interrupt.
    g_stop = 0;
    // The previous handlers are saved so they are restored once the loop ends, giving Ctrl-C its
    // earlier behaviour again.
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt {
    }, oldTerm{};
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
    QTimer poll;
    // Polling every 100 ms means Ctrl-C or SIGTERM ends the wait within about a tenth of a second.
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (g_stop != 0) {
            app.quit();
        }
    });
    poll.start();
    // Whichever comes first, the timeout or the flag seen by the poll timer, quits the event loop.
    QTimer::singleShot(std::chrono::seconds(timeout), &app, &QCoreApplication::quit);
    app.exec();
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);

    // If the clipboard's text no longer hashes to the same digest, something else was copied since
    // and it is left alone.
    if (QCryptographicHash::hash(clipboard->text().toUtf8(), QCryptographicHash::Sha256) ==
        digest) {
        clipboard->clear();
        ctx.note("the clipboard was cleared");
    } else {
        ctx.note("something else was copied since; the clipboard was left as it is");
    }
    return kExitOk;
}

// Exactly one positional argument, TITLE; UserWithEntries has the user signed in and the entries
// loaded before act runs.
const Registration registration{
    Command{.name = "clip",
            .summary = "put a value of an entry on the clipboard for a while",
            .help = kHelp,
            .usage = kUsage,
            .options = {{"--attribute", true, false, "-a"}, {"--timeout", true, false, "-t"}},
            .minArgs = 1,
            .maxArgs = 1,
            .needs = Needs::UserWithEntries,
            .check = &check,
            .act = &act}};

} // namespace

} // namespace quorvel::cli

#endif

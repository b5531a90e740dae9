// Quorvel Pro: the program entry.

#include "about/about.hpp"
#include "app/help_book.hpp"
#include "app/quorvel_window.hpp"
#include "app/start_up.hpp"
#include "app/translation.hpp"
#include "platform/qt/qt_platform.hpp"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

// Exit status is 2 for bad options or no display, and 0 after help, version, or handing files to a
// running window.
int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(QString::fromLocal8Bit(argv[i]));
    }
    const quorvel::app::ProgramArguments parsed = quorvel::app::parseProgramArguments(arguments);
    if (parsed.error) {
        std::fprintf(stderr, "quorvel: %s\nRun \"quorvel --help\" for the options.\n",
                     parsed.error->toLocal8Bit().constData());
        return 2;
    }
    if (parsed.help) {
        std::fputs(quorvel::app::kProgramHelp, stdout);
        return 0;
    }
    if (parsed.version) {
        std::printf("quorvel %s\n", quorvel::about::programVersion().c_str());
        return 0;
    }
    // Checked before QApplication is built, so a missing display ends with this message and status
    // 2.
    const bool hasDisplay = std::getenv("DISPLAY") != nullptr ||
                            std::getenv("WAYLAND_DISPLAY") != nullptr ||
                            std::getenv("QT_QPA_PLATFORM") != nullptr;
    if (!hasDisplay) {
        std::fprintf(stderr, "quorvel: no display found (set DISPLAY or WAYLAND_DISPLAY, or "
                             "QT_QPA_PLATFORM=offscreen to run headless)\n");
        return 2;
    }
    QApplication app(argc, argv);
    // Qt uses the application and organization names for settings and standard paths.
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel Pro"));
    QApplication::setOrganizationName(QStringLiteral("Plenwick"));
    QApplication::setDesktopFileName(QStringLiteral("quorvel"));
    quorvel::app::installTranslation(app);

    // One window per user session: a later start hands its documents to it.
    quorvel::app::SingleInstance instance(quorvel::app::instanceSocketName());
    // If a running instance accepts the files, this process ends; otherwise it becomes the one
    // listening for later starts.
    if (instance.handOver(parsed.files)) {
        return 0;
    }
    instance.listen();

    const auto places =
        quorvel::store::resolvePlaces(parsed.places, quorvel::store::processEnvironment());

    quorvel::platform::QtDialogs dialogs;
    quorvel::platform::QtServices services;
    quorvel::platform::QtHttp http;
    // The result is not kept: a missing help book is only reported, and start-up goes on.
    quorvel::app::registerHelpBook(quorvel::app::helpBookCandidates(), dialogs, services);

    quorvel::app::Quorvel window(places, dialogs, services, http);
    dialogs.setParent(&window);
    // Owned by the window.
    auto* documents = new quorvel::app::DocumentHandoff(window);
    // Files sent by later starts reach the same handoff as this start's own files.
    QObject::connect(&instance, &quorvel::app::SingleInstance::filesReceived, documents,
                     &quorvel::app::DocumentHandoff::open);
    window.show();
    window.open();
    // This start's own files are opened only after the window has been shown and opened.
    if (!parsed.files.isEmpty()) {
        documents->open(parsed.files);
    }
    return app.exec();
}

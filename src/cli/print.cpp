// quorvel-cli print -u USER --pdf FILE: writes the user's entries as "Print" prints them, into
// a PDF file.

#include "cli/commands.hpp"

#if QUORVEL_CLI_PRINT

#include "platform/qt/qt_platform.hpp"
#include "print/page_loop.hpp"
#include "print/print_text.hpp"
#include "store/places.hpp"
#include "store/secret.hpp"
#include "users/session.hpp"

#include <QGuiApplication>
#include <QPrinter>

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

namespace quorvel::cli {

namespace {

constexpr std::string_view kHelp =
    "Usage: quorvel-cli print -u USER --pdf FILE [--data-dir DIR]\n\n"
    "Signs in as USER and writes every entry of USER, as the window's \"Print\" lists them\n"
    "(sorted by title, each with its labels and values), into the PDF file FILE (owner-only).\n"
    "The password is read from the terminal without echo, or as the first line of standard\n"
    "input when that is not a terminal. The data folder is --data-dir, else QUORVEL_DATA_DIR,\n"
    "else the default.\n\n"
    "Exit status: 0 on success, 1 when the sign-in or the writing fails, 2 on wrong usage.\n";

// Reads the password: from the terminal without echo, else the first line of standard input.
bool readPassword(store::SecretText& password, std::ostream& err) {
    std::string line;
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        err << "Password: " << std::flush;
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        err << "\n";
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    password.assign(line);
    store::wipe(line);
    return got;
}

int usage(std::ostream& err, std::string_view problem) {
    err << "quorvel-cli print: " << problem << "\n"
        << "Usage: quorvel-cli print -u USER --pdf FILE [--data-dir DIR]\n";
    return 2;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string name, pdf;
    std::vector<std::string> placeArgs;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if ((a == "-u" || a == "--user") && hasValue) {
            name = args[++i];
        } else if (a == "--pdf" && hasValue) {
            pdf = args[++i];
        } else if (a.rfind("--pdf=", 0) == 0) {
            pdf = a.substr(6);
        } else if (a.rfind("--user=", 0) == 0) {
            name = a.substr(7);
        } else if (a.rfind("--", 0) == 0 && a.find('=') == std::string::npos && hasValue) {
            placeArgs.push_back(a); // a place option such as --data-dir DIR
            placeArgs.push_back(args[++i]);
        } else if (a.rfind("--", 0) == 0) {
            placeArgs.push_back(a);
        } else {
            return usage(err, "unexpected argument \"" + a + "\"");
        }
    }
    if (name.empty() || pdf.empty()) {
        return usage(err, "expected -u USER and --pdf FILE");
    }
    const auto places = store::resolvePlaces(placeArgs, store::processEnvironment());

    users::Session session{store::Folder(places.current)};
    session.installation().AddedCustomUpdate();
    const Outcome loaded = session.installation().LoadQuorvel();
    for (const auto& m : loaded.messages) {
        err << "quorvel-cli print: " << m << "\n";
    }
    store::SecretText password;
    if (!readPassword(password, err) || !session.login(name, password.view())) {
        err << "quorvel-cli print: the user name or the password is not right\n";
        return 1;
    }
    password.clear();
    auto& book = session.records();
    Outcome records = book.IndexData(session.user());
    if (!records.quitRequested) {
        records.append(book.LoadPassword(session.user()));
    }
    for (const auto& m : records.messages) {
        err << "quorvel-cli print: " << m << "\n";
    }
    if (records.quitRequested || !records.ok) {
        return 1;
    }
    const auto& categories = session.installation().categories();
    const auto rows = print::listedRows(book, "All");
    std::string text =
        print::composePrintText(book, categories, rows, print::firstShown(book, categories, rows));

    // Qt's printing needs an application object; no display is needed for a PDF.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char program[] = "quorvel-cli";
    char* argv[] = {program, nullptr};
    QGuiApplication app(argc, argv);
    bool written;
    {
        platform::QtPrinter printer;
        printer.printer().setOutputFormat(QPrinter::PdfFormat);
        printer.printer().setOutputFileName(QString::fromStdString(pdf));
        print::DoPrinting(printer, text);
        written = printer.finish();
    }
    store::wipe(text);
    if (!written) {
        err << "quorvel-cli print: cannot write \"" << pdf << "\"\n";
        return 1;
    }
    out << rows.size() << (rows.size() == 1 ? " entry" : " entries") << " written to " << pdf
        << "\n";
    return 0;
}

const Registration registration{Command{
    "print", "write a user's entries into a PDF file, as \"Print\" prints them", kHelp, &run}};

} // namespace

} // namespace quorvel::cli

#endif

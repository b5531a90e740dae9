// quorvel-cli print -u USER --pdf FILE: writes the user's entries as "Print" prints them, into
// a PDF file.

#include "cli/commands.hpp"

#if QUORVEL_CLI_PRINT

#include "cli/context.hpp"
#include "platform/qt/qt_platform.hpp"
#include "print/page_loop.hpp"
#include "print/print_text.hpp"
#include "store/secret.hpp"

#include <QGuiApplication>
#include <QPrinter>

#include <cstdlib>

namespace quorvel::cli {

namespace {

constexpr std::string_view kUsage = "Usage: quorvel-cli print -u USER --pdf FILE\n";

constexpr std::string_view kHelp =
    "Usage: quorvel-cli print -u USER --pdf FILE\n\n"
    "Signs in as USER and writes every entry of USER, as the window's \"Print\" prints them\n"
    "(sorted by title, each with its labels and values), into the PDF file FILE, readable by\n"
    "its owner only. The file holds the passwords in plain text: keep it safe.\n\n"
    "Exit status: 0 on success, 1 when signing in or writing fails, 2 on wrong usage.\n";

// Refuses a missing or empty --pdf, so act can read the value without a test.
int check(Context& ctx) {
    const auto pdf = ctx.args().value("--pdf");
    if (!pdf || pdf->empty()) {
        return ctx.usageError("--pdf FILE is required");
    }
    return kExitOk;
}

int act(Context& ctx) {
    const auto pdf = ctx.args().value("--pdf");
    users::Session* session = ctx.session();
    const auto& book = session->records();
    const auto& categories = session->installation().categories();
    // Every entry is printed; rows also give the count reported at the end.
    const auto rows = print::listedRows(book, "All");
    std::string text =
        print::composePrintText(book, categories, rows, print::firstShown(book, categories, rows));

    // Qt's printing needs an application object; no display is needed for a PDF.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The setenv above passes overwrite 0, so a QT_QPA_PLATFORM the user already set is kept. Qt
    // needs argc and argv to stay valid while the application object lives, so they are locals
    // declared before it.
    int argc = 1;
    char program[] = "quorvel-cli";
    char* argv[] = {program, nullptr};
    QGuiApplication app(argc, argv);
    bool written;
    {
        // The printer lives in its own scope, so finish runs and the printer is destroyed before
        // the text is wiped.
        platform::QtPrinter printer;
        printer.printer().setOutputFormat(QPrinter::PdfFormat);
        printer.printer().setOutputFileName(QString::fromStdString(*pdf));
        print::DoPrinting(printer, text);
        written = printer.finish();
    }
    // The text is wiped whether or not the PDF was written.
    store::wipe(text);
    if (!written) {
        return ctx.failure("cannot write \"" + *pdf + "\"");
    }
    // The count is printed only after finish reported success.
    ctx.out() << rows.size() << (rows.size() == 1 ? " entry" : " entries") << " written to " << *pdf
              << "\n";
    return kExitOk;
}

const Registration registration{
    Command{.name = "print",
            .summary = "write a user's entries into a PDF file, as \"Print\" prints them",
            .help = kHelp,
            .usage = kUsage,
            .options = {{"--pdf", true}},
            .needs = Needs::UserWithEntries,
            .check = &check,
            .act = &act}};

} // namespace

} // namespace quorvel::cli

#endif

/*
 * Finds the help folder as the first candidate holding index.html and hands that page to the
 * browser as a file URL; when none holds it, the user hears a beep and sees a message.
 */
#include "app/help_book.hpp"

#include <QCoreApplication>
#include <QUrl>

namespace quorvel::app {

std::vector<std::filesystem::path> helpBookCandidates() {
    const std::filesystem::path exeDir = QCoreApplication::applicationDirPath().toStdString();
    // Relative candidates start from the executable's folder; the last comes from
    // QUORVEL_HELP_INSTALL_DIR.
    return {exeDir / "help", exeDir / "../share/quorvel/help", QUORVEL_HELP_INSTALL_DIR};
}

std::optional<std::filesystem::path>
registerHelpBook(const std::vector<std::filesystem::path>& candidates, platform::Dialogs& dialogs,
                 platform::Services& services) {
    for (const auto& dir : candidates) {
        std::error_code ec;
        // With an error_code, an unreadable folder counts as missing instead of throwing.
        if (std::filesystem::is_regular_file(dir / "index.html", ec)) {
            return std::filesystem::weakly_canonical(dir, ec);
        }
    }
    services.beep();
    dialogs.message("There was a problem registering Apple Help.");
    return std::nullopt;
}

bool openHelpBook(const std::vector<std::filesystem::path>& candidates, platform::Dialogs& dialogs,
                  platform::Services& services) {
    const auto book = registerHelpBook(candidates, dialogs, services);
    if (!book) {
        return false;
    }
    const QUrl page = QUrl::fromLocalFile(QString::fromStdString((*book / "index.html").string()));
    // Fully encoded, so spaces in the path become %20.
    services.openUrl(page.toString(QUrl::FullyEncoded).toStdString());
    return true;
}

} // namespace quorvel::app

/*
 * Reads all of standard input into one string without leaving copies in freed memory or in the
 * stack buffer, and tells whether standard output is a terminal.
 */
#include "cli/standard_streams.hpp"

#include "store/secret.hpp"

#include <sodium.h>

#include <cerrno>
#include <unistd.h>

namespace quorvel::cli {

std::optional<std::string> readStandardInput(std::error_code& ec) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            // Growing the string may move it: the old copy is wiped before it is freed.
            if (text.size() + static_cast<size_t>(n) > text.capacity()) {
                std::string bigger;
                bigger.reserve(2 * (text.size() + static_cast<size_t>(n)));
                bigger = text;
                store::wipe(text);
                text.swap(bigger);
            }
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ec = std::error_code(errno, std::generic_category());
            store::wipe(text);
            sodium_memzero(buffer, sizeof buffer);
            return std::nullopt;
        }
    }
    sodium_memzero(buffer, sizeof buffer);
    return text;
}

bool standardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

} // namespace quorvel::cli

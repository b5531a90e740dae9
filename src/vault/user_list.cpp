/*
 * Reads the installation code and the user list from the folder and converts between the list file
 * and UserRecord values. readUserList chains the other two: it takes the last line of the code
 * file, makes the list key from it with Key::forUserList, and deciphers the list file in pairs of
 * lines. Any failure along the way gives nullopt, never a partial list.
 */
#include "vault/user_list.hpp"

#include "text/text.hpp"
#include "vault/names.hpp"

#include <cerrno>

namespace quorvel::vault {

std::optional<std::string> readInstallationCode(const store::Folder& folder, std::error_code& ec) {
    const auto path = folder.fileByName(kCodeFile);
    auto content = store::readFile(*path, ec);
    if (!content) {
        return std::nullopt;
    }
    const auto lines = text::splitLines(*content);
    // An empty code file yields an empty string rather than nullopt; only a failed read gives
    // nullopt.
    return lines.empty() ? std::string() : lines.back();
}

std::vector<UserRecord> decipherUserList(const store::Key& listKey, std::string_view content,
                                         bool* allDeciphered) {
    std::vector<UserRecord> users;
    *allDeciphered = true;
    auto lines = text::splitLines(content);
    // A line counts as cut short only when the content does not end in a line end. For "N\nV\nX"
    // where X does not decipher, X is dropped and one pair remains; a final line that does
    // decipher stays.
    if (!lines.empty() && content.back() != '\n' && content.back() != '\r') {
        bool ok = false;
        store::decryptLine(listKey, lines.back(), &ok);
        if (!ok) {
            lines.pop_back();
        }
    }
    // Even indexes are names and odd ones are their verifiers. A name on the last line with no
    // partner keeps an empty verifier.
    for (size_t i = 0; i < lines.size(); i += 2) {
        bool nameOk = false;
        bool verifierOk = true;
        UserRecord user{store::decryptLine(listKey, lines[i], &nameOk), {}};
        // An empty line is the verifier a name without one was given: it never verifies.
        if (i + 1 < lines.size() && !lines[i + 1].empty()) {
            user.verifier = store::decryptLine(listKey, lines[i + 1], &verifierOk);
        }
        *allDeciphered = *allDeciphered && nameOk && verifierOk;
        // A user whose name fails is left out, but *allDeciphered still records the failure, so
        // readUserList rejects the whole list.
        if (nameOk) {
            users.push_back(std::move(user));
        }
    }
    return users;
}

std::string encipherUserList(const store::Key& listKey, const std::vector<UserRecord>& users) {
    std::string content;
    for (const UserRecord& user : users) {
        content += store::encryptLine(listKey, user.name);
        content += '\n';
        // A verifier is written even when it is empty, so the file always holds exactly two lines
        // per user.
        content += store::encryptLine(listKey, user.verifier);
        content += '\n';
    }
    return content;
}

std::optional<std::vector<UserRecord>> readUserList(const store::Folder& folder) {
    std::error_code ec;
    const auto code = readInstallationCode(folder, ec);
    if (!code) {
        return std::nullopt;
    }
    const auto content = store::readFile(*folder.fileByName(kUserFile), ec);
    if (!content) {
        return std::nullopt;
    }
    bool all = false;
    auto users = decipherUserList(store::Key::forUserList(*code), *content, &all);
    // A list with any line that does not decipher is treated as unreadable, not trimmed.
    if (!all) {
        return std::nullopt;
    }
    return users;
}

} // namespace quorvel::vault

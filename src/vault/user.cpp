/*
 * Rereads the user list from disk and compares this user's stored verifier with the one they
 * signed in with, so a change can stop when the user was changed by another program.
 */
#include "vault/user.hpp"

#include "vault/change.hpp"
#include "vault/user_list.hpp"

namespace quorvel::vault {

std::error_code User::stillCurrent() const {
    // Without a verifier the check passes at once and the list is not read at all.
    if (verifier_.empty()) {
        return {};
    }
    const auto list = readUserList(folder_);
    if (!list) {
        return std::make_error_code(std::errc::io_error);
    }
    for (const UserRecord& user : *list) {
        if (user.name == name_) {
            return user.verifier == verifier_ ? std::error_code{}
                                              : make_error_code(Errc::UserChanged);
        }
    }
    return make_error_code(Errc::UserChanged);
}

} // namespace quorvel::vault

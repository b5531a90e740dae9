#include "users/session.hpp"

#include <exception>

namespace quorvel::users {

Session::Session(store::Folder folder)
    : installation_(std::move(folder)), records_(installation_.categories()) {}

Session::~Session() {
    signOut();
}

bool Session::login(std::string_view name, std::string_view password) {
    signOut();
    const auto found = installation_.find(name);
    if (!found) {
        return false;
    }
    // The name becomes part of the user's file names; a damaged or foreign entry must not
    // reach other files (an empty name would address the earlier shared record file).
    const std::string stored = installation_.users()[*found].name;
    if (!isUsableName(stored)) {
        return false;
    }
    try {
        // One derivation gives both the check of the password and the key.
        store::Key key = installation_.unlock(*found, password);
        if (!key.valid()) {
            return false;
        }
        user_ = std::make_unique<User>(stored, installation_.folder(), std::move(key));
    } catch (const std::exception&) {
        user_.reset();
        return false;
    }
    return true;
}

void Session::signOut() {
    user_.reset();
    records_.clear();
}

} // namespace quorvel::users

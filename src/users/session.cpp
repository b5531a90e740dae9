#include "users/session.hpp"

#include "store/cipher.hpp"
#include "text/text.hpp"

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
    const std::string& stored = installation_.users()[*found].name;
    if (!isUsableName(stored) || !installation_.verifyPassword(*found, password)) {
        return false;
    }
    try {
        user_ = std::make_unique<User>(stored, installation_.folder(),
                                       User::deriveKey(password, installation_.encryptCode()));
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

std::string mustLoginText(std::string_view name) {
    return "User " + std::string(name) + " must login to change the password..";
}

std::string removeQuestionText(std::string_view name) {
    return "Are you sure you want to remove user: " + std::string(name) + " ?";
}

namespace {

ChangeResult refused(ChangeStatus status, std::string_view message = {}) {
    ChangeResult r;
    r.ok = false;
    r.status = status;
    if (!message.empty()) {
        r.add(message);
    }
    return r;
}

// How a password becomes a key. These two are the only places where the user changes meet the
// key derivation: the key of a user's records for their password (an invalid key when the
// password is wrong), and a verifier of a new password with the key that goes with it.
store::Key unlockUser(const Installation& installation, size_t user, std::string_view password) {
    if (!installation.verifyPassword(user, password)) {
        return {};
    }
    return User::deriveKey(password, installation.encryptCode());
}

std::string newSecret(std::string_view password, std::string_view installationCode,
                      store::Key& key) {
    key = User::deriveKey(password, installationCode);
    return store::makePasswordVerifier(password);
}

// A failure to write; when the list already took the change it stands.
ChangeResult failed(bool committed) {
    ChangeResult r = refused(ChangeStatus::Failed, kSaveProblem);
    r.committed = committed;
    return r;
}

} // namespace

bool Session::checkPassword(std::string_view name, std::string_view typed) const {
    const auto found = installation_.find(name);
    return found && installation_.verifyPassword(*found, typed);
}

ChangeResult Session::NewPass(std::string_view newPassword) {
    if (!user_) {
        return refused(ChangeStatus::NotSignedIn, kNotSignedIn);
    }
    if (newPassword.empty()) {
        return refused(ChangeStatus::EmptyPassword, kEmptyPassword);
    }
    std::unique_ptr<User> rekeyed;
    std::string verifier;
    try {
        store::Key key;
        verifier = newSecret(newPassword, installation_.encryptCode(), key);
        rekeyed = std::make_unique<User>(user_->name(), user_->folder(), std::move(key));
    } catch (const std::exception&) {
        return failed(false);
    }
    const auto out = installation_.changePassword(*user_, *rekeyed, verifier);
    if (out.committed) {
        // The list holds the new password: from now on only its key reads the records.
        user_ = std::move(rekeyed);
    }
    if (out.error) {
        return failed(out.committed);
    }
    ChangeResult done;
    done.committed = true;
    done.add(kPasswordChanged);
    return done;
}

ChangeResult Session::renameUser(std::string_view name, std::string_view password,
                                 std::string_view newName) {
    const auto found = installation_.find(name);
    store::Key key;
    try {
        if (found) {
            key = unlockUser(installation_, *found, password);
        }
    } catch (const std::exception&) {
        return failed(false);
    }
    if (!key.valid()) {
        return refused(ChangeStatus::WrongPassword, kIncorrectPassword);
    }
    if (!isUsableName(newName)) {
        return refused(ChangeStatus::BadName, kBadName);
    }
    // The user's own name in another letter case counts as taken too: on a file system that
    // ignores letter case the old and the new files would be one file.
    if (installation_.nameTaken(newName)) {
        return refused(ChangeStatus::Taken, kTaken);
    }
    const std::string stored = installation_.users()[*found].name;
    const User from(stored, installation_.folder(), std::move(key));
    const auto to = from.withName(std::string(newName));
    const auto out = installation_.renameUser(from, *to);
    if (out.error) {
        return failed(out.committed);
    }
    ChangeResult done;
    done.committed = true;
    return done;
}

ChangeResult Session::RemoveUser(std::string_view name, std::string_view password) {
    const auto found = installation_.find(name);
    if (!found || !installation_.verifyPassword(*found, password)) {
        return refused(ChangeStatus::WrongPassword, kIncorrectPassword);
    }
    const std::string stored = installation_.users()[*found].name;
    const bool self = user_ && user_->name() == stored;
    const auto out = installation_.removeUser(stored);
    ChangeResult result = out.error ? failed(out.committed) : ChangeResult{};
    result.committed = out.committed;
    result.signOutNeeded = out.committed && (self || installation_.users().empty());
    return result;
}

} // namespace quorvel::users

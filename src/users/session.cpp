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
    outOfMemory_ = false;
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
    // One derivation gives both the check of the password and the key.
    bool earlier = false;
    store::Key key = installation_.keyFor(*found, password, &earlier, &outOfMemory_);
    if (!key.valid()) {
        return false;
    }
    std::string verifier = installation_.users()[*found].verifier;
    if (earlier && installation_.listWritable()) {
        // A user of an earlier release: the key came from a salt of the installation code. Give
        // the user a salt of their own and the verifier that goes with it, with the record file
        // enciphered anew under the new key; until that succeeds the old key serves.
        store::Key newKey;
        std::string newVerifier =
            store::UserSecret::create(password, installation_.encryptCode(), newKey);
        if (!newVerifier.empty()) {
            const User before(stored, installation_.folder(), key.clone(), verifier);
            const User after(stored, installation_.folder(), newKey.clone(), newVerifier);
            if (installation_.upgradeUser(before, after).committed) {
                key = std::move(newKey);
                verifier = std::move(newVerifier);
            }
        }
    }
    user_ =
        std::make_unique<User>(stored, installation_.folder(), std::move(key), std::move(verifier));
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

// A failure to write; when the list already took the change it stands. A change refused
// because another program changed the user meanwhile says so, and the session ends.
ChangeResult failed(const Installation::ChangeOutcome& out, std::string_view name) {
    if (out.error == vault::Errc::UserChanged) {
        ChangeResult r = refused(ChangeStatus::UserChanged, userChangedText(name));
        r.signOutRequested = true;
        return r;
    }
    ChangeResult r =
        refused(ChangeStatus::Failed, out.error == vault::Errc::Busy ? kFolderBusy : kSaveProblem);
    r.committed = out.committed;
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
    store::Key key;
    std::string verifier = store::UserSecret::create(newPassword, installation_.encryptCode(), key);
    if (verifier.empty()) {
        return refused(ChangeStatus::NoMemory, kNoMemory);
    }
    auto rekeyed = std::make_unique<User>(user_->name(), user_->folder(), std::move(key), verifier);
    const auto out = installation_.changePassword(*user_, *rekeyed, verifier);
    if (out.committed) {
        // The list holds the new password: from now on only its key reads the records.
        user_ = std::move(rekeyed);
    }
    if (out.error) {
        return failed(out, user_->name());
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
    bool outOfMemory = false;
    if (found) {
        key = installation_.keyFor(*found, password, nullptr, &outOfMemory);
    }
    if (outOfMemory) {
        return refused(ChangeStatus::NoMemory, kNoMemory);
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
    const UserRecord& record = installation_.users()[*found];
    const User from(record.name, installation_.folder(), std::move(key), record.verifier);
    const auto to = from.withName(std::string(newName));
    const auto out = installation_.renameUser(from, *to);
    if (out.error) {
        return failed(out, from.name());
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
    const UserRecord record = installation_.users()[*found];
    const bool self = user_ && user_->name() == record.name;
    const User removed(record.name, installation_.folder(), store::Key(), record.verifier);
    const auto out = installation_.removeUser(removed);
    ChangeResult result = out.error ? failed(out, record.name) : ChangeResult{};
    result.committed = out.committed;
    result.signOutNeeded = out.committed && (self || installation_.users().empty());
    return result;
}

} // namespace quorvel::users

#pragma once
// The program's session: the installation (user list, code, custom categories), the signed-in
// user and that user's records. Nothing here knows a widget.
//
// How the window uses it:
//   start-up         installation().AddedCustomUpdate(), installation().LoadQuorvel().
//   "OK"             installation().createAccount(name, password, confirm).
//   "Login"/Return   login(name, typed password); on true enter the signed-in state (the
//                    records then run IndexData and LoadPassword with user()).
//   every sign-out   signOut(), then installation().LoadQuorvel() as at start-up.
//   "Users" page     checkPassword(name, typed) to confirm, then NewPass(new password),
//                    renameUser(name, password, new name) (then sign out) or
//                    RemoveUser(name, password) (sign out when signedOutNeeded).

#include "records/record_book.hpp"
#include "users/installation.hpp"
#include "users/user.hpp"

#include <memory>
#include <string_view>

namespace quorvel::users {

// Message texts of the user changes.
inline constexpr std::string_view kIncorrectPassword = "Incorrect password!! Please try again";
inline constexpr std::string_view kEmptyPassword =
    "Empty Password!! Please select user and try again";
inline constexpr std::string_view kPasswordChanged = "Password Changed...";

// "User " + name + " must login to change the password.."
std::string mustLoginText(std::string_view name);
// "Are you sure you want to remove user: " + name + " ?"
std::string removeQuestionText(std::string_view name);

enum class ChangeStatus {
    Done,
    NotSignedIn,   // nobody is signed in (a sign-out came in between)
    WrongPassword, // the confirmation does not match the user's password
    EmptyPassword, // the new password is empty
    BadName,       // the new name is empty or refused by isUsableName
    Taken,         // the new name is a user's (also the user's own, in any letter case) or a
                   // fixed popup entry
    Failed,        // the files could not be written; nothing changed unless committed
    NoMemory,      // the key derivation could not have its memory; nothing changed
    UserChanged,   // another program changed the user (password or name) meanwhile; nothing
                   // changed, and the session has to end (signOutRequested)
};

struct ChangeResult : Outcome {
    ChangeStatus status = ChangeStatus::Done;
    // The list took the change even though a later step failed (a load finishes it).
    bool committed = false;
    // After a removal: the signed-in user or the last user went, so the session has to end.
    bool signOutNeeded = false;
};

class Session {
public:
    explicit Session(store::Folder folder);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Installation& installation() { return installation_; }
    const Installation& installation() const { return installation_; }

    // Signs in the user of that name when password matches their verifier (exactly): derives
    // the user-data key once (Argon2id) and keeps it in the signed-in user, with the verifier
    // it was checked against (every change for the user checks that the list still holds it).
    // A user of an earlier release is upgraded here, in one change of the folder. Whoever was
    // signed in before is signed out first. False (and nobody signed in) for an unknown name, a
    // wrong password, a name that cannot be used for the user's files, or a derivation that
    // could not have its memory (outOfMemory()).
    bool login(std::string_view name, std::string_view password);

    // True when the last login failed because the key derivation could not have its memory
    // (not because the password was wrong).
    bool outOfMemory() const { return outOfMemory_; }

    // The one call every sign-out path makes: destroys the signed-in user (which wipes the key)
    // and forgets the records.
    void signOut();

    // True when typed is the password of the user of that name (exactly).
    bool checkPassword(std::string_view name, std::string_view typed) const;

    // Changes the signed-in user's password: the record file is re-keyed and the list takes a
    // verifier of the new password; the session goes on with the new key.
    ChangeResult NewPass(std::string_view newPassword);

    // Renames a user, confirmed by that user's own password (their records are re-written under
    // the key of that password, never the signed-in user's). The new name passes the checks of
    // account creation. The window signs out afterwards.
    ChangeResult renameUser(std::string_view name, std::string_view password,
                            std::string_view newName);

    // Removes a user and their files, confirmed by that user's own password. signOutNeeded when
    // that was the signed-in user or the last user ("._code" then goes too).
    ChangeResult RemoveUser(std::string_view name, std::string_view password);

    // The signed-in user, or nullptr when nobody is signed in.
    const User* user() const { return user_.get(); }
    bool signedIn() const { return user_ != nullptr; }

    // The signed-in user's entries.
    records::RecordBook& records() { return records_; }
    const records::RecordBook& records() const { return records_; }

private:
    Installation installation_;
    records::RecordBook records_;
    std::unique_ptr<User> user_;
    bool outOfMemory_ = false;
};

} // namespace quorvel::users

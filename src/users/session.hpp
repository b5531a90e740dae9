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

#include "records/record_book.hpp"
#include "users/installation.hpp"
#include "users/user.hpp"

#include <memory>
#include <string_view>

namespace quorvel::users {

class Session {
public:
    explicit Session(store::Folder folder);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Installation& installation() { return installation_; }
    const Installation& installation() const { return installation_; }

    // Signs in the user of that name when password matches their verifier (exactly): derives
    // the user-data key once (Argon2id) and keeps it in the signed-in user. Whoever was signed
    // in before is signed out first. False (and nobody signed in) for an unknown name, a wrong
    // password, or a name that cannot be used for the user's files.
    bool login(std::string_view name, std::string_view password);

    // The one call every sign-out path makes: destroys the signed-in user (which wipes the key)
    // and forgets the records.
    void signOut();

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
};

} // namespace quorvel::users

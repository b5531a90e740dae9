#pragma once
// A user with their key: the name, the folder that holds their files, the key their records are
// enciphered with, and the verifier the user list held for them when they signed in. The
// signed-in user is one (the session owns it and destroys it at sign-out, which wipes the key);
// re-keying and renaming make a second one for the new password or name. The key never leaves
// the object: the cipher calls are its methods.
//
// A change made for a user checks, under the folder's lock, that the list still holds them with
// that verifier (stillCurrent): a password change or a renaming by another program in between
// stops it before anything is written.

#include "store/cipher.hpp"
#include "store/files.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace quorvel::crypt {
class DocumentKey;
}

namespace quorvel::vault {

class User {
public:
    User(std::string name, store::Folder folder, store::Key key, std::string verifier = {})
        : name_(std::move(name)), folder_(std::move(folder)), key_(std::move(key)),
          verifier_(std::move(verifier)) {}
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    const std::string& name() const { return name_; }
    const store::Folder& folder() const { return folder_; }
    // The verifier the user signed in with (empty for a user made without the list: tools and
    // tests; such a user is not checked).
    const std::string& verifier() const { return verifier_; }

    // The stored form of a value under this user's key, and back (see store/cipher.hpp).
    // Safe to call from several threads at once.
    std::string encrypt(std::string_view plain) const { return store::encryptLine(key_, plain); }
    std::string decrypt(std::string_view line, bool* ok = nullptr) const {
        return store::decryptLine(key_, line, ok);
    }
    // The same, bound to a place (associated data, see store/cipher.hpp).
    std::string encrypt(std::string_view plain, std::string_view associated,
                        store::LineKind kind = store::LineKind::Value) const {
        return store::encryptLine(key_, plain, associated, kind);
    }
    std::string decrypt(std::string_view line, std::string_view associated, bool* ok) const {
        return store::decryptLine(key_, line, associated, ok);
    }

    // The same user under another name, with the same key (a renaming).
    std::unique_ptr<User> withName(std::string name) const {
        return std::make_unique<User>(std::move(name), folder_, key_.clone(), verifier_);
    }

    // Whether the user list on disk still holds this user under this name with this verifier:
    // nothing when it does, Errc::UserChanged when it does not, the read's error when the list
    // cannot be read. Run under the folder's lock, as part of a change.
    std::error_code stillCurrent() const;

    // The user-data key as earlier releases derived it (Argon2id with a salt from the
    // installation code), for the one upgrade at such a user's next sign-in only.
    static store::Key deriveEarlierKey(std::string_view password,
                                       std::string_view installationCode) {
        return store::Key::forUserData(password, installationCode);
    }

private:
    // Documents and notes are enciphered under a key derived from this one, made for one run
    // (crypt/document_cipher.hpp).
    friend class crypt::DocumentKey;

    std::string name_;
    store::Folder folder_;
    store::Key key_;
    std::string verifier_;
};

} // namespace quorvel::vault

#pragma once
// A user with their key: the name, the folder that holds their files, and the user-data key
// derived from their password. The signed-in user is one (the session owns it and destroys it
// at sign-out, which wipes the key); re-keying and renaming make a second one for the new
// password or name. The key never leaves the object: the cipher calls are its methods.

#include "store/cipher.hpp"
#include "store/files.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace quorvel::crypt {
class DocumentKey;
}

namespace quorvel::users {

class User {
public:
    User(std::string name, store::Folder folder, store::Key key)
        : name_(std::move(name)), folder_(std::move(folder)), key_(std::move(key)) {}
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    const std::string& name() const { return name_; }
    const store::Folder& folder() const { return folder_; }

    // The stored form of a value under this user's key, and back (see store/cipher.hpp).
    // Safe to call from several threads at once.
    std::string encrypt(std::string_view plain) const { return store::encryptLine(key_, plain); }
    std::string decrypt(std::string_view line, bool* ok = nullptr) const {
        return store::decryptLine(key_, line, ok);
    }

    // The same user under another name, with the same key (a renaming).
    std::unique_ptr<User> withName(std::string name) const {
        return std::make_unique<User>(std::move(name), folder_, store::Key::fromBytes(key_.data()));
    }

    // Derives the user-data key of a password (Argon2id, slow on purpose) for this installation.
    static store::Key deriveKey(std::string_view password, std::string_view installationCode) {
        return store::Key::forUserData(password, installationCode);
    }

private:
    // Documents and notes are enciphered under a key derived from this one, made for one run
    // (crypt/document_cipher.hpp).
    friend class crypt::DocumentKey;

    std::string name_;
    store::Folder folder_;
    store::Key key_;
};

} // namespace quorvel::users

#pragma once
// The layouts of the installation code and the user list, read and written by the layers
// above (users::Installation keeps the list; a commit checks against it that the signed-in user
// is still current).
//
//   "._code"         one line: the six-digit installation code (the last line read counts).
//   "._Quorvel.enc"  pairs of lines, one pair per user in list order: the name, then the user's
//                    password verifier, both enciphered with the user-list key (made from the
//                    installation code). The file never holds a password.

#include "store/cipher.hpp"
#include "store/files.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvel::vault {

// A user of the list.
struct UserRecord {
    std::string name;
    std::string verifier; // empty when the file holds none (it never verifies)
};

// The installation code of the folder's code file (its last line); nullopt when the file is
// missing or cannot be read (ec tells which).
std::optional<std::string> readInstallationCode(const store::Folder& folder, std::error_code& ec);

// The users of a list's content. A last line without its line end that does not decipher is
// what a write cut short leaves: not part of the list. *allDeciphered tells whether every other
// line deciphered (users whose name does not decipher are left out).
std::vector<UserRecord> decipherUserList(const store::Key& listKey, std::string_view content,
                                         bool* allDeciphered);
// The content of a list of users.
std::string encipherUserList(const store::Key& listKey, const std::vector<UserRecord>& users);

// The users of the folder's list as it is on disk now; nullopt when it cannot be read whole.
std::optional<std::vector<UserRecord>> readUserList(const store::Folder& folder);

} // namespace quorvel::vault

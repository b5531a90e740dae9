#pragma once
// What all users of one installation share: the folder of the data files, the installation code,
// the user list and the custom categories.
//
// The files kept here are the installation code and the user list (layouts in
// vault/user_list.hpp). Every write of them is one change of the data folder
// (vault/change.hpp), also when it touches a user's files too.
//
// Passwords are compared exactly (letter case counts); user names ignore letter case.

#include "records/categories.hpp"
#include "store/cipher.hpp"
#include "store/files.hpp"
#include "store/folder_lock.hpp"
#include "store/outcome.hpp"
#include "vault/change.hpp"
#include "vault/names.hpp"
#include "vault/user.hpp"
#include "vault/user_list.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvel::users {

using User = vault::User;
using vault::UserRecord;

// File names of the folder.
inline constexpr std::string_view kCodeFile = vault::kCodeFile;
inline constexpr std::string_view kUserFile = vault::kUserFile;

// Names the login popup lists before the users; no user may take them.
inline constexpr std::string_view kSelectUser = "Select User";
inline constexpr std::string_view kCreateNewUser = "Create New User";

// Message texts.
inline constexpr std::string_view kLoadProblem = "Problem loading user information..";
inline constexpr std::string_view kNoDataFile = "The data file does not exist!";
inline constexpr std::string_view kMismatch = "Passwords does not match, please re-enter.";
inline constexpr std::string_view kBadName = "This name can not be used, please choose another.";
inline constexpr std::string_view kTaken = "Name has already been taken.";
inline constexpr std::string_view kSaveProblem = "Problem saving user information..";
// The key derivation could not have the memory it needs.
inline constexpr std::string_view kNoMemory =
    "Not enough memory to derive the key. Close other programs and try again.";

// Longest name in UTF-8 bytes: "._catIndex" + name must fit a 255-byte file name.
inline constexpr size_t kMaxNameBytes = 245;

// True when a name may become part of a file name and of the two-line user layout: non-empty
// valid UTF-8 of at most kMaxNameBytes bytes, not "." or "..", without "/", "\", a control
// character (C0, DEL, C1, line and paragraph separators) or a format character (Unicode
// category Cf: zero-width and bidirectional controls), and without white space at either end.
bool isUsableName(std::string_view name);

enum class CreateStatus {
    Created,  // account added
    Mismatch, // password and confirmation differ (exact comparison)
    Empty,    // name or password empty: nothing happens, no message
    BadName,  // name refused by isUsableName
    Taken,    // name equals a user's or a fixed popup entry, letter case ignored
    Failed,   // the user file could not be written (or was not read whole)
    NoMemory, // the key derivation could not have its memory
};

struct CreateResult : Outcome {
    CreateStatus status = CreateStatus::Empty;
    // Fields the login panel clears: the name field, the password field, the confirmation.
    bool clearName = false;
    bool clearPassword = false;
    bool clearConfirm = false;
};

class Installation {
public:
    explicit Installation(store::Folder folder);

    const store::Folder& folder() const { return folder_; }
    const std::string& encryptCode() const { return encryptCode_; }

    // --- user list ---------------------------------------------------------------------------

    // Loads "._code" (creating it with a fresh random code from 100000 to 999999 when missing),
    // derives the user-list key from it, and deciphers "._Quorvel.enc" into users() (creating it
    // empty when missing); a trailing name without its verifier pairs with the empty verifier.
    // When a file cannot be read or created it stops there with "Problem loading user
    // information.." (an unreadable code file is never replaced). Lines that do not decipher
    // (another installation's code, a damaged file) give the same message; the users whose name
    // deciphers are listed, and the list is not written again in this state (listWritable()).
    Outcome LoadQuorvel();

    // Rebuilds users() straight from the user file, after a user has been appended. Without the
    // file it says "The data file does not exist!" and lists nobody.
    Outcome UpdatePass();

    // Appends one user, in one change of the folder: the name and a fresh verifier of password
    // (one derivation, made before the lock is taken), both enciphered with the user-list key,
    // after the list's whole lines (a torn last line that does not decipher is cut away, and a
    // name without its verifier gets an empty one, so the new pair stays aligned); the user's
    // two files are created where missing. not_enough_memory when the derivation could not have
    // its memory, file_exists when another program took the name meanwhile.
    std::error_code SavePass(std::string_view name, std::string_view password);

    // "OK" of the creation controls. Checks, in order: confirmation (exact), empty fields,
    // unusable name, taken name. On success creates "._catIndex" + name and "._pass.acc" + name
    // where missing, appends the user and runs UpdatePass(). The new user is not signed in.
    CreateResult createAccount(std::string_view name, std::string_view password,
                               std::string_view confirm);

    // The users in list order.
    const std::vector<UserRecord>& users() const { return users_; }
    // The first user of that name: the exact name, else one equal ignoring letter case.
    std::optional<size_t> find(std::string_view name) const;
    // True when a new name would clash with a user or a fixed popup entry: letter case ignored,
    // and after NFKC folding (full-width letters, ligatures and the like count as their plain
    // forms).
    bool nameTaken(std::string_view name) const;
    // True when typed matches the verifier of user (exact, letter case counts).
    bool verifyPassword(size_t user, std::string_view typed) const;
    // The key the user's records are enciphered with now, when typed matches (one derivation;
    // two for a user of an earlier release); an invalid key otherwise. *earlier (when given)
    // tells whether the user's verifier is of an earlier release, to be upgraded;
    // *outOfMemory whether the derivation failed for want of memory.
    store::Key keyFor(size_t user, std::string_view typed, bool* earlier = nullptr,
                      bool* outOfMemory = nullptr) const;
    // False after a load that met lines it could not decipher: writing the list then would lose
    // them.
    bool listWritable() const { return listWritable_; }

    // The user-list cipher of the last LoadQuorvel(); encryptPass throws std::logic_error before
    // the first one.
    std::string encryptPass(std::string_view text) const;
    std::string decryptPass(std::string_view line, bool* ok = nullptr) const;

    // --- changes of the list (user_changes.cpp) ----------------------------------------------
    //
    // A password change, a renaming, a removal and the upgrade of a user of an earlier release
    // each touch the list and a user's files, in one change of the folder. Each takes the
    // folder's lock, reads the list again (another front end may have changed it) and checks
    // that the user is still as the caller knew them (same name, same verifier: a User made
    // with the verifier their password was checked against); otherwise nothing is written.

    struct ChangeOutcome {
        std::error_code error;
        bool committed = false; // the change happened (a later step may still be finished by
                                // the next reading of the folder)
    };

    // Re-keys user's record file to rekeyed (same name, the new password's key) and gives the
    // user newVerifier.
    ChangeOutcome changePassword(const User& user, const User& rekeyed,
                                 std::string_view newVerifier);
    // Moves the user from.name() to to.name(): the record file re-written with to's name on its
    // entries (values unchanged), the index copied, the list entry renamed.
    ChangeOutcome renameUser(const User& from, const User& to);
    // Removes the user with their files; removing the last user removes "._code" too (the next
    // load makes a new one).
    ChangeOutcome removeUser(const User& user);
    // A user of an earlier release gets the verifier of after (own salt, stronger limits) and
    // their record file enciphered anew under after's key.
    ChangeOutcome upgradeUser(const User& before, const User& after);

    // --- custom categories -------------------------------------------------------------------

    const records::Categories& categories() const { return categories_; }
    records::Categories& categories() { return categories_; }
    // Reads "._cate" and rebuilds the category menus' rows.
    void AddedCustomUpdate() { categories_.AddedCustomUpdate(folder_); }

private:
    // The lock for a change of the list, with the list read again; not held after a failure.
    store::FolderLock beginChange(std::error_code& ec);
    // Commits change with the user list replaced by list; on success users() is list.
    ChangeOutcome commitList(vault::Change& change, std::vector<UserRecord> list);
    // Creates the code file (and an empty list) when missing, under the lock.
    bool createMissingFiles();

    store::Folder folder_;
    std::string encryptCode_;
    store::Key listKey_;
    std::vector<UserRecord> users_;
    bool listWritable_ = false;
    records::Categories categories_;
};

} // namespace quorvel::users

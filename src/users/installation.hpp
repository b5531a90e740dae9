#pragma once
// What all users of one installation share: the folder of the data files, the installation code,
// the user list and the custom categories.
//
// Files of the folder kept here:
//   "._code"         one line: the six-digit installation code (the last line read counts).
//   "._Quorvel.enc"  pairs of lines, one pair per user in list order: the name, then the user's
//                    password verifier (see store::UserSecret: one Argon2id derivation with a
//                    salt of the user's own gives the check and the user-data key; earlier
//                    releases wrote an Argon2id password-hash string, upgraded at the user's
//                    next sign-in), both enciphered with the user-list key. The file never holds
//                    a password.
//   "._upgrading"    present only while an upgrade replaces a record file and the list together.
//
// Passwords are compared exactly (letter case counts); user names ignore letter case.

#include "records/categories.hpp"
#include "store/cipher.hpp"
#include "store/files.hpp"
#include "store/outcome.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvel::users {

class User;

// File names of the folder.
inline constexpr std::string_view kCodeFile = "._code";
inline constexpr std::string_view kUserFile = "._Quorvel.enc";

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

// Longest name in UTF-8 bytes: "._catIndex" + name must fit a 255-byte file name.
inline constexpr size_t kMaxNameBytes = 245;

// True when a name may become part of a file name and of the two-line user layout: non-empty
// valid UTF-8 of at most kMaxNameBytes bytes, not "." or "..", without "/", "\", a control
// character (C0, DEL, C1, line and paragraph separators) or a format character (Unicode
// category Cf: zero-width and bidirectional controls), and without white space at either end.
bool isUsableName(std::string_view name);

// A user of the list.
struct UserRecord {
    std::string name;
    std::string verifier; // empty when the file holds none (it never verifies)
};

enum class CreateStatus {
    Created,  // account added
    Mismatch, // password and confirmation differ (exact comparison)
    Empty,    // name or password empty: nothing happens, no message
    BadName,  // name refused by isUsableName
    Taken,    // name equals a user's or a fixed popup entry, letter case ignored
    Failed,   // the user file could not be written (or was not read whole)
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

    // Appends one user: the name and a fresh verifier of password, both enciphered with the
    // user-list key, in one durable write. The file first ends in exactly one "\n" after its
    // last line (a torn last line that does not decipher is cut away) and a name without its
    // verifier gets an empty one, so the new pair stays aligned. The list is read back: unless it
    // ends in the new user, it is put back as it was and an error returned.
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
    // The user-data key of user when typed matches, from one derivation; an invalid key
    // otherwise. A verifier of an earlier release is upgraded here (own salt, stronger limits,
    // record file enciphered anew); if that cannot be written the old key is given.
    store::Key unlock(size_t user, std::string_view typed);
    // The key the user's records are enciphered with now, when typed matches (one derivation;
    // two for a user of an earlier release, who is not upgraded here); an invalid key otherwise.
    store::Key keyFor(size_t user, std::string_view typed) const;
    // False after a load that met lines it could not decipher: writing the list then would lose
    // them.
    bool listWritable() const { return listWritable_; }

    // The user-list cipher of the last LoadQuorvel(); encryptPass throws std::logic_error before
    // the first one.
    std::string encryptPass(std::string_view text) const;
    std::string decryptPass(std::string_view line, bool* ok = nullptr) const;

    // Every file of a change in progress begins with this (the intent file and the new files).
    static constexpr std::string_view kUserChangePrefix = "._userchange";

    // --- changes of the list (user_changes.cpp) ----------------------------------------------
    //
    // A password change, a renaming and a removal each touch the list and a user's files. They
    // are ordered so that a kill at any moment leaves every user able to sign in and read their
    // records: an intent file ("._userchange", its lines enciphered with the user-list key) is
    // written first, the new record file (and index) under temporary names next, then the list
    // is replaced atomically (the moment the change happens), then the new files take their
    // names and the old ones go, and the intent file last. finishUserChange(), run by every
    // load, completes a change whose list was replaced and undoes one whose list was not.

    struct ChangeOutcome {
        std::error_code error;
        bool committed = false; // the list holds the change (the rest is finished at the latest
                                // by the next load)
    };

    // Re-keys user's record file to rekeyed (same name, the new password's key) and gives the
    // user newVerifier.
    ChangeOutcome changePassword(const User& user, const User& rekeyed,
                                 std::string_view newVerifier);
    // Moves the user from.name() to to.name(): the record file re-written with to's name on its
    // entries (values unchanged), the index renamed, the list entry renamed.
    ChangeOutcome renameUser(const User& from, const User& to);
    // Removes the user of that name with their files; removing the last user removes "._code"
    // too (the next load makes a new one).
    ChangeOutcome removeUser(std::string_view name);
    // Completes or undoes a change a kill cut short (see above). Needs the list loaded whole.
    std::error_code finishUserChange();

    // --- custom categories -------------------------------------------------------------------

    const records::Categories& categories() const { return categories_; }
    records::Categories& categories() { return categories_; }
    // Reads "._cate" and rebuilds the category menus' rows.
    void AddedCustomUpdate() { categories_.AddedCustomUpdate(folder_); }

private:
    std::error_code appendUser(std::string_view name, std::string_view verifier);
    // Replaces the user file atomically with users, in order; on success users() is them.
    std::error_code replaceList(std::vector<UserRecord> users);
    std::error_code writeChangeIntent(const std::vector<std::string>& lines);

    std::vector<UserRecord> decipherList(std::string_view content, bool* allDeciphered) const;

    store::Folder folder_;
    std::string encryptCode_;
    store::Key listKey_;
    std::vector<UserRecord> users_;
    bool listWritable_ = false;
    records::Categories categories_;
};

} // namespace quorvel::users

#include "users/installation.hpp"

#include "backup/backup.hpp"
#include "store/folder_lock.hpp"

#include "records/record_file.hpp"
#include "store/pair_replace.hpp"

#include "text/text.hpp"

#include <sodium.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <optional>
#include <utility>

namespace quorvel::users {

namespace {

constexpr uint32_t kLowestCode = 100000;
constexpr uint32_t kCodeCount = 900000; // 100000 .. 999999

std::string freshCode() {
    store::ensureSodium();
    return std::to_string(kLowestCode + randombytes_uniform(kCodeCount));
}

// The form under which two names count as the same: NFKC with case folding, so that names that
// look alike (full-width letters, ligatures, letter case) cannot pass for one another.
std::string nameKey(std::string_view name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* folding = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status) || folding == nullptr) {
        return text::foldCase(name);
    }
    const icu::UnicodeString folded =
        folding->normalize(icu::UnicodeString::fromUTF8(
                               icu::StringPiece(name.data(), static_cast<int32_t>(name.size()))),
                           status);
    if (U_FAILURE(status)) {
        return text::foldCase(name);
    }
    std::string out;
    folded.toUTF8String(out);
    return out;
}

// Settles an upgrade of a user's key that a kill cut short (see Installation::unlock).
constexpr std::string_view kUpgradeMarker = "._upgrading";

} // namespace

bool isUsableName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == ".." ||
        !text::isValidUtf8(name)) {
        return false;
    }
    const auto* s = reinterpret_cast<const uint8_t*>(name.data());
    const auto length = static_cast<int32_t>(name.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0 || c == '/' || c == '\\') {
            return false;
        }
        // Format characters (zero-width spaces and joiners, bidirectional controls) would let a
        // name look like another or like a fixed popup entry.
        const auto type = u_charType(c);
        if (type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR ||
            type == U_FORMAT_CHAR) {
            return false;
        }
        // White space only between other characters.
        if ((start == 0 || i == length) && u_isUWhiteSpace(c)) {
            return false;
        }
    }
    return true;
}

Installation::Installation(store::Folder folder) : folder_(std::move(folder)) {}

std::vector<UserRecord> Installation::decipherList(std::string_view content,
                                                   bool* allDeciphered) const {
    std::vector<UserRecord> users;
    *allDeciphered = true;
    auto lines = text::splitLines(content);
    // A last line without its line end that does not decipher is what a write cut short
    // leaves: not part of the list (the next append cuts it away).
    if (!lines.empty() && content.back() != '\n' && content.back() != '\r') {
        bool ok = false;
        store::decryptLine(listKey_, lines.back(), &ok);
        if (!ok) {
            lines.pop_back();
        }
    }
    for (size_t i = 0; i < lines.size(); i += 2) {
        bool nameOk = false;
        bool verifierOk = true;
        UserRecord user{store::decryptLine(listKey_, lines[i], &nameOk), {}};
        // An empty line is the verifier a name without one was given: it never verifies.
        if (i + 1 < lines.size() && !lines[i + 1].empty()) {
            user.verifier = store::decryptLine(listKey_, lines[i + 1], &verifierOk);
        }
        *allDeciphered = *allDeciphered && nameOk && verifierOk;
        if (nameOk) {
            users.push_back(std::move(user));
        }
    }
    return users;
}

Outcome Installation::LoadQuorvel() {
    const auto problem = [] { return Outcome::failure(kLoadProblem); };

    users_.clear();
    listWritable_ = false;
    // A restore that a kill cut short is completed before any data file is read.
    if (backup::finishInterruptedRestore(folder_)) {
        return problem();
    }
    const auto codePath = folder_.fileByName(kCodeFile);
    if (!codePath) {
        return problem();
    }
    std::error_code ec;
    if (auto content = store::readFile(*codePath, ec)) {
        const auto lines = text::splitLines(*content);
        encryptCode_ = lines.empty() ? std::string() : lines.back();
    } else if (ec == std::errc::no_such_file_or_directory) {
        std::string code = freshCode();
        if (store::replaceAtomically(*codePath, code + "\n")) {
            return problem();
        }
        encryptCode_ = std::move(code);
    } else {
        // Never replace a code that exists but cannot be read: every stored line depends on it.
        return problem();
    }
    listKey_ = store::Key::forUserList(encryptCode_);

    const auto userPath = folder_.fileByName(kUserFile);
    if (!userPath) {
        return problem();
    }
    // Our own leftovers: an upgrade of a user's key that a kill cut short is completed (or
    // dropped), temporary files of killed replaces go, and loose modes are tightened.
    if (store::finishPair(folder_, kUpgradeMarker, kUserFile, kUserFile)) {
        return problem();
    }
    store::removeStaleTemporaries(folder_.root());
    store::tightenModes(folder_.root());
    if (auto content = store::readFile(*userPath, ec)) {
        bool allDeciphered = false;
        users_ = decipherList(*content, &allDeciphered);
        if (!allDeciphered) {
            return problem();
        }
    } else if (ec != std::errc::no_such_file_or_directory || store::createIfMissing(*userPath)) {
        return problem();
    }
    listWritable_ = true;
    if (finishUserChange()) {
        return problem();
    }
    if (!store::exists(*codePath)) {
        return LoadQuorvel(); // the change removed the last user and the code with it
    }
    return {};
}

Outcome Installation::UpdatePass() {
    users_.clear();
    const auto userPath = folder_.fileByName(kUserFile);
    std::optional<std::string> content;
    if (userPath) {
        content = store::readFile(*userPath);
    }
    if (!content) {
        return Outcome::failure(kNoDataFile);
    }
    bool allDeciphered = false;
    users_ = decipherList(*content, &allDeciphered);
    if (!allDeciphered) {
        listWritable_ = false;
        return Outcome::failure(kLoadProblem);
    }
    return {};
}

std::error_code Installation::SavePass(std::string_view name, std::string_view password) {
    store::Key key;
    const std::string verifier = store::UserSecret::create(password, encryptCode_, key);
    return appendUser(name, verifier);
}

std::error_code Installation::appendUser(std::string_view name, std::string_view verifier) {
    const auto userPath = folder_.fileByName(kUserFile);
    if (!userPath) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::error_code ec;
    std::string content;
    if (auto read = store::readFile(*userPath, ec)) {
        content = std::move(*read);
    } else if (ec != std::errc::no_such_file_or_directory ||
               (ec = store::createIfMissing(*userPath))) {
        return ec;
    }
    // The lines to keep: every whole line, and a last line without its line end when it
    // deciphers. Their line ends at the end of the file become "\n" (as many lines as before,
    // whatever line ends the file used), then an empty verifier when a name lacks its own, so
    // the new pair always lands on a pair of its own.
    size_t lines = text::splitLines(content).size();
    std::string_view kept = content;
    if (!content.empty() && content.back() != '\n' && content.back() != '\r') {
        const size_t start = content.find_last_of("\r\n") + 1; // 0 when there is no line end
        bool ok = false;
        store::decryptLine(listKey_, kept.substr(start), &ok);
        if (!ok) {
            kept = kept.substr(0, start);
            --lines;
        }
    }
    const store::TailFix fix = store::lineEndsAsLf(kept);
    const size_t keepEnd = fix.keep;
    std::string tail = fix.ends;
    if (lines % 2 != 0) {
        tail += encryptPass(""); // the empty verifier, which never verifies
        tail += '\n';
    }
    tail += encryptPass(name);
    tail += '\n';
    tail += encryptPass(verifier);
    tail += '\n';
    if ((ec = store::replaceTail(*userPath, content.size(), keepEnd, tail))) {
        return ec;
    }
    // Read back: the list must now end in this user, or it goes back as it was.
    bool allDeciphered = false;
    const auto after = store::readFile(*userPath);
    const auto listed = after ? decipherList(*after, &allDeciphered) : std::vector<UserRecord>{};
    if (listed.empty() || listed.back().name != name || listed.back().verifier != verifier) {
        if (after) {
            (void)store::replaceTail(*userPath, after->size(), keepEnd, content.substr(keepEnd));
        }
        return std::make_error_code(std::errc::io_error);
    }
    return {};
}

std::optional<size_t> Installation::find(std::string_view name) const {
    for (size_t i = 0; i < users_.size(); ++i) {
        if (users_[i].name == name) {
            return i;
        }
    }
    for (size_t i = 0; i < users_.size(); ++i) {
        if (text::equalsIgnoreCase(users_[i].name, name)) {
            return i;
        }
    }
    return std::nullopt;
}

bool Installation::nameTaken(std::string_view name) const {
    if (text::equalsIgnoreCase(name, kSelectUser) || text::equalsIgnoreCase(name, kCreateNewUser) ||
        find(name).has_value()) {
        return true;
    }
    const std::string key = nameKey(name);
    if (key == nameKey(kSelectUser) || key == nameKey(kCreateNewUser)) {
        return true;
    }
    for (const auto& user : users_) {
        if (nameKey(user.name) == key) {
            return true;
        }
    }
    return false;
}

CreateResult Installation::createAccount(std::string_view name, std::string_view password,
                                         std::string_view confirm) {
    CreateResult result;
    const auto refuse = [&](CreateStatus status, std::string_view message) {
        result.status = status;
        result.ok = false;
        result.add(message);
        result.clearPassword = result.clearConfirm = true;
        return result;
    };
    if (password != confirm) {
        return refuse(CreateStatus::Mismatch, kMismatch);
    }
    if (name.empty() || password.empty()) {
        result.status = CreateStatus::Empty;
        result.ok = false;
        return result;
    }
    if (!isUsableName(name)) {
        return refuse(CreateStatus::BadName, kBadName);
    }
    if (nameTaken(name)) {
        return refuse(CreateStatus::Taken, kTaken);
    }
    if (!listWritable_) {
        // Appending to a list this program could not read whole would mix two lists.
        return refuse(CreateStatus::Failed, kLoadProblem);
    }

    // The user's two files come first: a failure then leaves no user without its files.
    std::error_code lockEc;
    const store::FolderLock lock = store::FolderLock::acquire(folder_.root(), lockEc);
    if (!lock.held()) {
        return refuse(CreateStatus::Failed, kSaveProblem);
    }
    const std::string nameText(name);
    const auto catIndex = folder_.fileByName(records::indexFileName(nameText));
    const auto recordFile = folder_.fileByName(records::recordFileName(nameText));
    std::error_code ec;
    if (!catIndex || !recordFile || (ec = store::createIfMissing(*catIndex)) ||
        (ec = store::createIfMissing(*recordFile)) || (ec = SavePass(name, password))) {
        return refuse(CreateStatus::Failed, kSaveProblem);
    }

    result.status = CreateStatus::Created;
    result.clearName = result.clearPassword = result.clearConfirm = true;
    result.append(UpdatePass());
    return result;
}

std::error_code Installation::replaceList(std::vector<UserRecord> users) {
    const auto userPath = folder_.fileByName(kUserFile);
    if (!userPath) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::string content;
    for (const UserRecord& user : users) {
        content += encryptPass(user.name);
        content += '\n';
        content += encryptPass(user.verifier);
        content += '\n';
    }
    if (auto ec = store::replaceAtomically(*userPath, content)) {
        return ec;
    }
    users_ = std::move(users);
    return {};
}

bool Installation::verifyPassword(size_t user, std::string_view typed) const {
    if (user >= users_.size()) {
        return false;
    }
    const std::string& verifier = users_[user].verifier;
    if (store::UserSecret::isCurrent(verifier)) {
        return store::UserSecret::unlock(verifier, typed, encryptCode_).valid();
    }
    return store::checkPasswordVerifier(verifier, typed);
}

store::Key Installation::keyFor(size_t user, std::string_view typed) const {
    if (user >= users_.size()) {
        return {};
    }
    const std::string& verifier = users_[user].verifier;
    if (store::UserSecret::isCurrent(verifier)) {
        return store::UserSecret::unlock(verifier, typed, encryptCode_);
    }
    if (!store::checkPasswordVerifier(verifier, typed)) {
        return {};
    }
    return User::deriveEarlierKey(typed, encryptCode_);
}

store::Key Installation::unlock(size_t user, std::string_view typed) {
    if (user >= users_.size()) {
        return {};
    }
    const UserRecord record = users_[user];
    if (store::UserSecret::isCurrent(record.verifier)) {
        return store::UserSecret::unlock(record.verifier, typed, encryptCode_);
    }
    if (!store::checkPasswordVerifier(record.verifier, typed)) {
        return {};
    }
    // A user of an earlier release: the key came from a salt of the installation code. Give the
    // user a salt of their own and the verifier that goes with it, and encipher the record file
    // anew under the new key, both files together; until that succeeds the old key serves.
    store::Key oldKey = User::deriveEarlierKey(typed, encryptCode_);
    store::Key newKey;
    const std::string verifier = store::UserSecret::create(typed, encryptCode_, newKey);
    const User before(record.name, folder_, oldKey.clone());
    const User after(record.name, folder_, newKey.clone());
    if (!listWritable_) {
        return oldKey;
    }
    // Like every rewrite of the folder, under its lock; when another program holds it, the
    // upgrade waits for a later sign-in.
    std::error_code lockError;
    const store::FolderLock lock =
        store::FolderLock::acquire(folder_.root(), lockError, std::chrono::milliseconds(1000));
    if (!lock.held()) {
        return oldKey;
    }
    const auto userPath = folder_.fileByName(kUserFile);
    auto records = records::recordFileCopy(before, after);
    auto content = userPath ? store::readFile(*userPath) : std::nullopt;
    if (!records || !content) {
        return oldKey;
    }
    // The verifier line of this user: the second line of the pair whose name line is theirs.
    std::vector<std::string> lines = text::splitLines(*content);
    size_t pair = 0;
    bool found = false;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        bool ok = false;
        if (decryptPass(lines[i], &ok) == record.name && ok &&
            decryptPass(lines[i + 1]) == record.verifier) {
            pair = i;
            found = true;
            break;
        }
    }
    if (!found) {
        return oldKey;
    }
    lines[pair + 1] = encryptPass(verifier);
    const std::string list = text::joinLines(lines);
    const auto ec = store::replacePair(folder_, kUpgradeMarker,
                                       {records::recordFileName(record.name), *records},
                                       {std::string(kUserFile), list});
    store::wipe(*records);
    if (ec) {
        // Past its marker a replace is completed by the next load; settle it now to know
        // which key the files hold.
        if (store::finishPair(folder_, kUpgradeMarker, kUserFile, kUserFile)) {
            return {};
        }
        bool all = false;
        const auto now = store::readFile(*userPath);
        const auto listed = now ? decipherList(*now, &all) : std::vector<UserRecord>{};
        const bool upgraded = std::any_of(listed.begin(), listed.end(), [&](const UserRecord& u) {
            return u.name == record.name && u.verifier == verifier;
        });
        return upgraded ? std::move(newKey) : std::move(oldKey);
    }
    users_[user].verifier = verifier;
    return newKey;
}

std::string Installation::encryptPass(std::string_view text) const {
    return store::encryptLine(listKey_, text);
}

std::string Installation::decryptPass(std::string_view line, bool* ok) const {
    return store::decryptLine(listKey_, line, ok);
}

} // namespace quorvel::users

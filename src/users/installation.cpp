#include "users/installation.hpp"

#include "records/record_file.hpp"
#include "store/folder_lock.hpp"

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

bool Installation::createMissingFiles() {
    std::error_code ec;
    const store::FolderLock lock = vault::lockForWriting(folder_, ec);
    if (!lock.held()) {
        return false;
    }
    // Another program may have made them meanwhile.
    const bool noCode = !store::exists(*folder_.fileByName(kCodeFile));
    const bool noList = !store::exists(*folder_.fileByName(kUserFile));
    if (!noCode && !noList) {
        return true;
    }
    vault::Change change(folder_);
    if (noCode) {
        change.put(std::string(kCodeFile), freshCode() + "\n");
    }
    if (noList) {
        change.append(std::string(kUserFile), {});
    }
    return !change.commit();
}

Outcome Installation::LoadQuorvel() {
    const auto problem = [] { return Outcome::failure(kLoadProblem); };

    users_.clear();
    listWritable_ = false;
    const auto codePath = folder_.fileByName(kCodeFile);
    const auto userPath = folder_.fileByName(kUserFile);
    if (!codePath || !userPath) {
        return problem();
    }
    std::error_code ec;
    // An unfinished change is settled before any data file is read (see vault/change.hpp).
    store::FolderLock lock = vault::lockForReading(folder_, ec);
    if (!lock.held()) {
        return problem();
    }
    const bool haveCode = store::exists(*codePath);
    if (haveCode && !vault::readInstallationCode(folder_, ec)) {
        return problem(); // there but unreadable: nothing is made beside it
    }
    if (!haveCode || !store::exists(*userPath)) {
        lock.release();
        // A code that exists but cannot be read is never replaced: every stored line depends
        // on it (createMissingFiles only makes missing files).
        if (!createMissingFiles()) {
            return problem();
        }
        lock = vault::lockForReading(folder_, ec);
        if (!lock.held()) {
            return problem();
        }
    }
    const auto code = vault::readInstallationCode(folder_, ec);
    if (!code) {
        return problem();
    }
    encryptCode_ = *code;
    listKey_ = store::Key::forUserList(encryptCode_);
    store::tightenModes(folder_.root());
    const auto content = store::readFile(*userPath, ec);
    if (!content) {
        return problem();
    }
    bool allDeciphered = false;
    users_ = vault::decipherUserList(listKey_, *content, &allDeciphered);
    if (!allDeciphered) {
        return problem();
    }
    listWritable_ = true;
    return {};
}

Outcome Installation::UpdatePass() {
    users_.clear();
    std::error_code ec;
    const store::FolderLock lock = vault::lockForReading(folder_, ec);
    const auto userPath = folder_.fileByName(kUserFile);
    std::optional<std::string> content;
    if (userPath && lock.held()) {
        content = store::readFile(*userPath);
    }
    if (!content) {
        return Outcome::failure(kNoDataFile);
    }
    bool allDeciphered = false;
    users_ = vault::decipherUserList(listKey_, *content, &allDeciphered);
    if (!allDeciphered) {
        listWritable_ = false;
        return Outcome::failure(kLoadProblem);
    }
    return {};
}

std::error_code Installation::SavePass(std::string_view name, std::string_view password) {
    // The derivation first, outside the lock: it takes a good part of a second.
    store::Key key;
    const std::string verifier = store::UserSecret::create(password, encryptCode_, key);
    if (verifier.empty()) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
    std::error_code ec;
    const store::FolderLock lock = beginChange(ec);
    if (!lock.held()) {
        return ec;
    }
    // Another program may have taken the name meanwhile.
    if (nameTaken(name)) {
        return std::make_error_code(std::errc::file_exists);
    }
    const std::string nameText(name);
    if (!folder_.fileByName(records::indexFileName(nameText)) ||
        !folder_.fileByName(records::recordFileName(nameText))) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // The new pair goes after the list's whole lines. A last line without its line end that
    // does not decipher is what a write cut short leaves: it is cut away. The line ends at the
    // end of the file become "\n" (as many lines as before, whatever line ends the file used),
    // then an empty verifier when a name lacks its own, so the new pair lands on a pair of its
    // own.
    std::string content;
    if (auto read = store::readFile(*folder_.fileByName(kUserFile), ec)) {
        content = std::move(*read);
    } else if (ec != std::errc::no_such_file_or_directory) {
        return ec;
    }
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
    std::string tail = fix.ends;
    if (lines % 2 != 0) {
        tail += encryptPass(""); // the empty verifier, which never verifies
        tail += '\n';
    }
    tail += encryptPass(name) + '\n' + encryptPass(verifier) + '\n';
    vault::Change change(folder_);
    change.replaceTail(std::string(kUserFile), fix.keep, content.size(), std::move(tail));
    // The user's two files where missing (an empty append makes a missing file).
    change.append(records::indexFileName(nameText), {});
    change.append(records::recordFileName(nameText), {});
    return change.commit();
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

    if (const auto ec = SavePass(name, password)) {
        if (ec == std::errc::not_enough_memory) {
            return refuse(CreateStatus::NoMemory, kNoMemory);
        }
        if (ec == std::errc::file_exists) {
            return refuse(CreateStatus::Taken, kTaken);
        }
        return refuse(CreateStatus::Failed, ec == vault::Errc::Busy ? kFolderBusy : kSaveProblem);
    }

    result.status = CreateStatus::Created;
    result.clearName = result.clearPassword = result.clearConfirm = true;
    result.append(UpdatePass());
    return result;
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

store::Key Installation::keyFor(size_t user, std::string_view typed, bool* earlier,
                                bool* outOfMemory) const {
    if (earlier != nullptr) {
        *earlier = false;
    }
    if (outOfMemory != nullptr) {
        *outOfMemory = false;
    }
    if (user >= users_.size()) {
        return {};
    }
    const std::string& verifier = users_[user].verifier;
    if (store::UserSecret::isCurrent(verifier)) {
        return store::UserSecret::unlock(verifier, typed, encryptCode_, outOfMemory);
    }
    if (!store::checkPasswordVerifier(verifier, typed)) {
        return {};
    }
    if (earlier != nullptr) {
        *earlier = true;
    }
    return User::deriveEarlierKey(typed, encryptCode_);
}

std::string Installation::encryptPass(std::string_view text) const {
    return store::encryptLine(listKey_, text);
}

std::string Installation::decryptPass(std::string_view line, bool* ok) const {
    return store::decryptLine(listKey_, line, ok);
}

} // namespace quorvel::users

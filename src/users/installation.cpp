#include "users/installation.hpp"

#include "backup/backup.hpp"
#include "store/folder_lock.hpp"

#include "records/record_file.hpp"

#include "text/text.hpp"

#include <sodium.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cerrno>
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

} // namespace

bool isUsableName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == ".." ||
        !text::isValidUtf8(name)) {
        return false;
    }
    const auto* s = reinterpret_cast<const uint8_t*>(name.data());
    const auto length = static_cast<int32_t>(name.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0 || c == '/' || c == '\\') {
            return false;
        }
        const auto type = u_charType(c);
        if (type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR) {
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
    const auto lines = text::splitLines(content);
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
    const auto userPath = folder_.fileByName(kUserFile);
    if (!userPath) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::string record;
    std::error_code ec;
    if (auto content = store::readFile(*userPath, ec)) {
        // A last line without its line end, or a name without its verifier line, would shift
        // the new pair out of step: finish the line and give that name its empty verifier.
        if (!content->empty() && content->back() != '\n' && content->back() != '\r') {
            record += '\n';
        }
        if (text::splitLines(*content).size() % 2 != 0) {
            record += '\n';
        }
    } else if (ec != std::errc::no_such_file_or_directory) {
        return ec;
    }
    record += encryptPass(name);
    record += '\n';
    record += encryptPass(store::makePasswordVerifier(password));
    record += '\n';
    return store::appendDurable(*userPath, record);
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
    return text::equalsIgnoreCase(name, kSelectUser) ||
           text::equalsIgnoreCase(name, kCreateNewUser) || find(name).has_value();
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
    return user < users_.size() && store::checkPasswordVerifier(users_[user].verifier, typed);
}

std::string Installation::encryptPass(std::string_view text) const {
    return store::encryptLine(listKey_, text);
}

std::string Installation::decryptPass(std::string_view line, bool* ok) const {
    return store::decryptLine(listKey_, line, ok);
}

} // namespace quorvel::users

// Changes of the user list that also touch a user's files: a new password, a new name, a
// removal. See Installation in installation.hpp for the order of the steps.

#include "users/installation.hpp"

#include "records/record_file.hpp"
#include "store/folder_lock.hpp"
#include "store/pair_replace.hpp"
#include "text/text.hpp"
#include "users/user.hpp"

#include <cerrno>

namespace quorvel::users {

namespace {

// The intent file and the temporary names of the new files. One change at a time: a change
// settles any earlier one before it begins. The new files are named like data files, not like
// the temporaries of an atomic replace: once the list holds the change they are the only copy
// of the user's records, and a cleaner of stale temporaries must never take them.
constexpr std::string_view kIntentFile = Installation::kUserChangePrefix;
constexpr std::string_view kRecordTemp = "._userchange-record";
constexpr std::string_view kIndexTemp = "._userchange-index";

// Kinds of change, the first line of the intent.
constexpr std::string_view kPasswordChange = "password";
constexpr std::string_view kRename = "rename";
constexpr std::string_view kRemoval = "remove";

std::error_code badName() {
    return std::make_error_code(std::errc::invalid_argument);
}

// The folder's lock, held from the reading a change is based on to its last step (another
// front end may be writing the same files).
store::FolderLock lockFolder(const store::Folder& folder, std::error_code& ec) {
    return store::FolderLock::acquire(folder.root(), ec);
}

// The start of every change, under the lock: an earlier change is settled, and the list is read
// again, since another front end may have changed it after it was loaded here.
std::error_code prepareChange(Installation& installation) {
    if (!installation.listWritable()) {
        return std::make_error_code(std::errc::operation_not_permitted);
    }
    if (auto ec = installation.finishUserChange()) {
        return ec;
    }
    if (!installation.UpdatePass().ok) {
        return std::make_error_code(std::errc::io_error);
    }
    return {};
}

// Paths of the folder, all formed up front so that no step fails on a name half way.
struct Paths {
    std::filesystem::path intent, recordTemp, indexTemp;
};

std::optional<Paths> pathsIn(const store::Folder& folder) {
    auto intent = folder.fileByName(kIntentFile);
    auto recordTemp = folder.fileByName(kRecordTemp);
    auto indexTemp = folder.fileByName(kIndexTemp);
    if (!intent || !recordTemp || !indexTemp) {
        return std::nullopt;
    }
    return Paths{*intent, *recordTemp, *indexTemp};
}

// Renames from over to when from is still there (a finished step leaves nothing to do).
std::error_code settle(const std::filesystem::path& from, const std::filesystem::path& to) {
    return store::exists(from) ? store::renameDurable(from, to) : std::error_code{};
}

std::error_code firstError(std::initializer_list<std::error_code> codes) {
    for (const auto& ec : codes) {
        if (ec) {
            return ec;
        }
    }
    return {};
}

// Removes every file of a user: both files, and what an interrupted paired save of them left.
std::error_code removeUserFiles(const store::Folder& folder, std::string_view name) {
    std::error_code first;
    const std::string record = records::recordFileName(name);
    const std::string index = records::indexFileName(name);
    for (const std::string& file : {record, index, records::savingMarkerName(name),
                                    store::pairSideName(record), store::pairSideName(index)}) {
        const auto path = folder.fileByName(file);
        if (!path) {
            return badName();
        }
        if (auto ec = store::removeFile(*path); ec && !first) {
            first = ec;
        }
    }
    return first;
}

} // namespace

std::error_code Installation::writeChangeIntent(const std::vector<std::string>& lines) {
    const auto paths = pathsIn(folder_);
    if (!paths) {
        return badName();
    }
    std::string content;
    for (const auto& line : lines) {
        content += encryptPass(line);
        content += '\n';
    }
    return store::replaceAtomically(paths->intent, content);
}

std::error_code Installation::finishUserChange() {
    const auto paths = pathsIn(folder_);
    if (!paths) {
        return badName();
    }
    if (!store::exists(paths->intent) && !store::exists(paths->recordTemp) &&
        !store::exists(paths->indexTemp)) {
        return {}; // the common case: nothing to settle, no need to wait for the lock
    }
    // Under the lock: another program may be in the middle of a change of its own.
    std::error_code ec;
    const store::FolderLock lock = lockFolder(folder_, ec);
    if (!lock.held()) {
        return ec;
    }
    const auto content = store::readFile(paths->intent, ec);
    if (!content) {
        if (ec.value() != ENOENT) {
            return ec;
        }
        // No change under way: temporary files of ours are remnants of one that never began.
        return firstError(
            {store::removeFile(paths->recordTemp), store::removeFile(paths->indexTemp)});
    }
    std::vector<std::string> intent;
    for (const auto& line : text::splitLines(*content, true)) {
        bool ok = false;
        intent.push_back(decryptPass(line, &ok));
        if (!ok) {
            // Not ours to judge: leave every file as it is rather than guess which state won.
            return std::make_error_code(std::errc::illegal_byte_sequence);
        }
    }
    if (intent.size() != 3) {
        return std::make_error_code(std::errc::illegal_byte_sequence);
    }
    const std::string& kind = intent[0];
    const std::string& name = intent[1];
    const std::string& argument = intent[2];

    const auto exact = [this](std::string_view n) -> const UserRecord* {
        for (const auto& user : users_) {
            if (user.name == n) {
                return &user;
            }
        }
        return nullptr;
    };
    bool committed = false;
    if (kind == kPasswordChange) {
        const UserRecord* user = exact(name);
        committed = user != nullptr && user->verifier == argument;
    } else if (kind == kRename) {
        committed = exact(argument) != nullptr;
    } else if (kind == kRemoval) {
        committed = exact(name) == nullptr;
    } else {
        return std::make_error_code(std::errc::illegal_byte_sequence);
    }

    if (!committed) {
        // The list never took the change: the old files are untouched; drop the new ones.
        if (auto e = firstError(
                {store::removeFile(paths->recordTemp), store::removeFile(paths->indexTemp)})) {
            return e;
        }
        return store::removeFile(paths->intent);
    }

    if (kind == kPasswordChange) {
        const auto record = folder_.fileByName(records::recordFileName(name));
        if (!record) {
            return badName();
        }
        if (auto e = settle(paths->recordTemp, *record)) {
            return e;
        }
    } else if (kind == kRename) {
        const auto newRecord = folder_.fileByName(records::recordFileName(argument));
        const auto newIndex = folder_.fileByName(records::indexFileName(argument));
        if (!newRecord || !newIndex) {
            return badName();
        }
        // The new files take their names before the old ones go.
        if (auto e = firstError(
                {settle(paths->recordTemp, *newRecord), settle(paths->indexTemp, *newIndex)})) {
            return e;
        }
        if (auto e = removeUserFiles(folder_, name)) {
            return e;
        }
    } else {
        if (auto e = removeUserFiles(folder_, name)) {
            return e;
        }
        if (users_.empty()) {
            const auto code = folder_.fileByName(kCodeFile);
            if (!code) {
                return badName();
            }
            if (auto e = store::removeFile(*code)) {
                return e;
            }
        }
    }
    return store::removeFile(paths->intent);
}

Installation::ChangeOutcome Installation::changePassword(const User& user, const User& rekeyed,
                                                         std::string_view newVerifier) {
    ChangeOutcome out;
    const auto paths = pathsIn(folder_);
    if (!paths) {
        out.error = badName();
        return out;
    }
    const store::FolderLock lock = lockFolder(folder_, out.error);
    if (!lock.held()) {
        return out;
    }
    if ((out.error = prepareChange(*this))) {
        return out;
    }
    const auto found = find(user.name());
    if (!found || users_[*found].name != user.name() || rekeyed.name() != user.name()) {
        out.error = badName();
        return out;
    }
    std::vector<UserRecord> list = users_;
    list[*found].verifier = std::string(newVerifier);

    const auto undo = [&](std::error_code ec) {
        store::removeFile(paths->recordTemp);
        store::removeFile(paths->intent);
        out.error = ec;
        return out;
    };
    if (auto ec = writeChangeIntent(
            {std::string(kPasswordChange), user.name(), std::string(newVerifier)})) {
        return undo(ec);
    }
    if (auto ec = records::copyRecordFile(user, rekeyed, paths->recordTemp)) {
        return undo(ec);
    }
    if (auto ec = replaceList(std::move(list))) {
        return undo(ec);
    }
    out.committed = true;
    out.error = finishUserChange();
    return out;
}

Installation::ChangeOutcome Installation::renameUser(const User& from, const User& to) {
    ChangeOutcome out;
    const auto paths = pathsIn(folder_);
    const auto oldIndex = folder_.fileByName(records::indexFileName(from.name()));
    if (!paths || !oldIndex || !folder_.fileByName(records::recordFileName(to.name())) ||
        !folder_.fileByName(records::indexFileName(to.name()))) {
        out.error = badName();
        return out;
    }
    const store::FolderLock lock = lockFolder(folder_, out.error);
    if (!lock.held()) {
        return out;
    }
    if ((out.error = prepareChange(*this)) ||
        (out.error = records::finishInterruptedSave(folder_, from.name()))) {
        return out;
    }
    const auto found = find(from.name());
    if (!found || users_[*found].name != from.name() || nameTaken(to.name())) {
        out.error = badName();
        return out;
    }
    std::vector<UserRecord> list = users_;
    list[*found].name = to.name();

    const auto undo = [&](std::error_code ec) {
        store::removeFile(paths->recordTemp);
        store::removeFile(paths->indexTemp);
        store::removeFile(paths->intent);
        out.error = ec;
        return out;
    };
    if (auto ec = writeChangeIntent({std::string(kRename), from.name(), to.name()})) {
        return undo(ec);
    }
    if (auto ec = records::copyRecordFile(from, to, paths->recordTemp)) {
        return undo(ec);
    }
    // The index holds plain labels: it is copied as it is (a missing one stays missing).
    std::error_code readError;
    if (auto index = store::readFile(*oldIndex, readError)) {
        if (auto ec = store::replaceAtomically(paths->indexTemp, *index)) {
            return undo(ec);
        }
    } else if (readError.value() != ENOENT) {
        return undo(readError);
    }
    if (auto ec = replaceList(std::move(list))) {
        return undo(ec);
    }
    out.committed = true;
    out.error = finishUserChange();
    return out;
}

Installation::ChangeOutcome Installation::removeUser(std::string_view name) {
    ChangeOutcome out;
    const auto paths = pathsIn(folder_);
    if (!paths) {
        out.error = badName();
        return out;
    }
    const store::FolderLock lock = lockFolder(folder_, out.error);
    if (!lock.held()) {
        return out;
    }
    if ((out.error = prepareChange(*this))) {
        return out;
    }
    const auto found = find(name);
    if (!found) {
        out.error = badName();
        return out;
    }
    const std::string stored = users_[*found].name;
    std::vector<UserRecord> list = users_;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*found));

    if (auto ec = writeChangeIntent({std::string(kRemoval), stored, std::string()})) {
        store::removeFile(paths->intent);
        out.error = ec;
        return out;
    }
    if (auto ec = replaceList(std::move(list))) {
        store::removeFile(paths->intent);
        out.error = ec;
        return out;
    }
    out.committed = true;
    out.error = finishUserChange();
    return out;
}

} // namespace quorvel::users

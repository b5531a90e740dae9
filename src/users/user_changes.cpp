// Changes of the user list that also touch a user's files: a new password, a new name, a
// removal, and the upgrade of a user of an earlier release. Each is one change of the data
// folder (vault/change.hpp): a kill at any moment leaves the old state or the new one.

#include "users/installation.hpp"

#include "records/record_file.hpp"
#include "store/folder_lock.hpp"
#include "vault/change.hpp"
#include "vault/names.hpp"

#include <cerrno>

namespace quorvel::users {

namespace {

std::error_code badName() {
    return std::make_error_code(std::errc::invalid_argument);
}

// The list with one user's record replaced (or removed, with nullopt).
std::vector<UserRecord> listWith(const std::vector<UserRecord>& users, size_t at,
                                 std::optional<UserRecord> record) {
    std::vector<UserRecord> list = users;
    if (record) {
        list[at] = std::move(*record);
    } else {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return list;
}

} // namespace

store::FolderLock Installation::beginChange(std::error_code& ec) {
    store::FolderLock lock = vault::lockForWriting(folder_, ec);
    if (!lock.held()) {
        return lock;
    }
    // Another front end may have changed the list after it was loaded here.
    if (!listWritable_ || !UpdatePass().ok) {
        ec = std::make_error_code(std::errc::operation_not_permitted);
        lock.release();
    }
    return lock;
}

Installation::ChangeOutcome Installation::commitList(vault::Change& change,
                                                     std::vector<UserRecord> list) {
    ChangeOutcome out;
    change.put(std::string(vault::kUserFile), vault::encipherUserList(listKey_, list));
    out.error = change.commit();
    out.committed = change.committed();
    if (out.committed) {
        users_ = std::move(list);
    }
    return out;
}

Installation::ChangeOutcome Installation::changePassword(const User& user, const User& rekeyed,
                                                         std::string_view newVerifier) {
    ChangeOutcome out;
    const store::FolderLock lock = beginChange(out.error);
    if (!lock.held()) {
        return out;
    }
    if ((out.error = user.stillCurrent())) {
        return out; // another program changed the user meanwhile
    }
    const auto found = find(user.name());
    if (!found || users_[*found].name != user.name() || rekeyed.name() != user.name()) {
        out.error = badName();
        return out;
    }
    auto records = records::recordFileCopy(user, rekeyed);
    if (!records) {
        out.error = std::make_error_code(std::errc::io_error);
        return out;
    }
    vault::Change change(folder_);
    change.require([&user] { return user.stillCurrent(); });
    change.put(vault::recordFileName(user.name()), std::move(*records));
    return commitList(change,
                      listWith(users_, *found, UserRecord{user.name(), std::string(newVerifier)}));
}

Installation::ChangeOutcome Installation::renameUser(const User& from, const User& to) {
    ChangeOutcome out;
    const auto oldIndex = folder_.fileByName(vault::indexFileName(from.name()));
    if (!oldIndex || !folder_.fileByName(vault::recordFileName(to.name())) ||
        !folder_.fileByName(vault::indexFileName(to.name()))) {
        out.error = badName();
        return out;
    }
    const store::FolderLock lock = beginChange(out.error);
    if (!lock.held()) {
        return out;
    }
    if ((out.error = from.stillCurrent())) {
        return out; // another program changed the user meanwhile
    }
    const auto found = find(from.name());
    if (!found || users_[*found].name != from.name() || nameTaken(to.name())) {
        out.error = badName();
        return out;
    }
    auto records = records::recordFileCopy(from, to);
    if (!records) {
        out.error = std::make_error_code(std::errc::io_error);
        return out;
    }
    vault::Change change(folder_);
    change.require([&from] { return from.stillCurrent(); });
    change.put(vault::recordFileName(to.name()), std::move(*records));
    // The index holds plain labels: it is copied as it is (a missing one stays missing).
    std::error_code readError;
    if (auto index = store::readFile(*oldIndex, readError)) {
        change.put(vault::indexFileName(to.name()), std::move(*index));
    } else if (readError.value() != ENOENT) {
        out.error = readError;
        return out;
    }
    change.drop(vault::recordFileName(from.name()));
    change.drop(vault::indexFileName(from.name()));
    return commitList(change,
                      listWith(users_, *found, UserRecord{to.name(), users_[*found].verifier}));
}

Installation::ChangeOutcome Installation::removeUser(const User& user) {
    ChangeOutcome out;
    if (!folder_.fileByName(vault::indexFileName(user.name()))) {
        out.error = badName();
        return out;
    }
    const store::FolderLock lock = beginChange(out.error);
    if (!lock.held()) {
        return out;
    }
    if ((out.error = user.stillCurrent())) {
        return out; // another program changed the user meanwhile
    }
    const auto found = find(user.name());
    if (!found || users_[*found].name != user.name()) {
        out.error = badName();
        return out;
    }
    vault::Change change(folder_);
    change.require([&user] { return user.stillCurrent(); });
    change.drop(vault::recordFileName(user.name()));
    change.drop(vault::indexFileName(user.name()));
    auto list = listWith(users_, *found, std::nullopt);
    if (list.empty()) {
        // The last user: the code goes too (the next load makes a new one).
        change.drop(std::string(vault::kCodeFile));
    }
    return commitList(change, std::move(list));
}

Installation::ChangeOutcome Installation::upgradeUser(const User& before, const User& after) {
    ChangeOutcome out;
    const store::FolderLock lock = beginChange(out.error);
    if (!lock.held()) {
        return out;
    }
    if ((out.error = before.stillCurrent())) {
        return out; // another program changed the user meanwhile
    }
    const auto found = find(before.name());
    if (!found || users_[*found].name != before.name()) {
        out.error = badName();
        return out;
    }
    auto records = records::recordFileCopy(before, after);
    if (!records) {
        out.error = std::make_error_code(std::errc::io_error);
        return out;
    }
    vault::Change change(folder_);
    change.require([&before] { return before.stillCurrent(); });
    change.put(vault::recordFileName(before.name()), std::move(*records));
    return commitList(change,
                      listWith(users_, *found, UserRecord{before.name(), after.verifier()}));
}

} // namespace quorvel::users

#pragma once
// Every file name of the data folder, in one place. For a user named anna:
//   "._code"            the installation code
//   "._Quorvel.enc"     the user list
//   "._cate"            the custom categories (shared by every user)
//   "._pass.accanna"    anna's entries
//   "._catIndexanna"    anna's category index
//   "._pass.acc"        the shared record file of earlier releases, read once by the migration
//   "._journal"         present only while a change is being committed (vault/change.hpp)
//   "._staged-..."      the new contents a change has staged beside the files it replaces
// Earlier releases left other markers while they replaced files (see the legacy names below);
// recovery settles them once.

#include "store/files.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::vault {

inline constexpr std::string_view kCodeFile = "._code";
inline constexpr std::string_view kUserFile = "._Quorvel.enc";
inline constexpr std::string_view kCategoryFile = "._cate";
inline constexpr std::string_view kRecordFilePrefix = "._pass.acc";
inline constexpr std::string_view kIndexFilePrefix = "._catIndex";
inline constexpr std::string_view kSharedRecordFile = "._pass.acc";

inline constexpr std::string_view kJournalFile = "._journal";
// Staged contents are named like data files, not like the temporaries of an atomic replace:
// once the journal names them they are the only copy of the new files, and a cleaner of stale
// temporaries must never take them.
inline constexpr std::string_view kStagePrefix = "._staged-";

// The markers and side files of earlier releases.
namespace legacy {
inline constexpr std::string_view kSavingMarkerPrefix = "._saving";
inline constexpr std::string_view kUpgradeMarker = "._upgrading";
inline constexpr std::string_view kUserChangeIntent = "._userchange";
inline constexpr std::string_view kUserChangeRecord = "._userchange-record";
inline constexpr std::string_view kUserChangeIndex = "._userchange-index";
inline constexpr std::string_view kRestoreMarker = "._restoring";
inline constexpr std::string_view kSetSidePrefix = "._replacing-";
// kTempPrefix + this + a digest of the target: the side file of a paired replace.
inline constexpr std::string_view kPairSideInfix = "pair-";
} // namespace legacy

std::string recordFileName(std::string_view user);
std::string indexFileName(std::string_view user);

// A short name for a file derived from another one's name: the prefix and a digest of the name
// (a user name may already take a file name to its 255-byte limit).
std::string digestName(std::string_view prefix, std::string_view name);

// True for the name of a data file (see above): what a backup holds and a restore replaces. A
// user's part of a name must be a harmless file name: UTF-8 without "/", "\" or control
// characters, not "." or "..".
bool isDataFileName(std::string_view name);

// The names in the folder that begin with prefix (none when it cannot be read).
std::vector<std::string> namesStartingWith(const store::Folder& folder, std::string_view prefix);

} // namespace quorvel::vault

#pragma once
// What the previous release left in the folder while it replaced files, settled once by
// recover() under the exclusive lock:
//   - a paired replace of a user's two files ("._saving" + name) or of a record file and the
//     user list ("._upgrading"): the marker lists the targets, each new content waits in a side
//     file (kTempPrefix + "pair-" + a digest of the target); with the marker the renames are
//     finished, without it the side files are dropped;
//   - a change of the user list ("._userchange", its lines enciphered with the user-list key:
//     kind, name, argument; new files "._userchange-record" and "._userchange-index"): finished
//     when the list already holds it, undone when it does not;
//   - a restore ("._restoring": "put NAME" and "drop NAME" lines, new contents in
//     "._replacing-" + a digest of the name): finished with the marker, side files dropped
//     without.

#include "store/files.hpp"

#include <string>
#include <string_view>
#include <system_error>

namespace quorvel::vault::legacy {

// True for a marker or side file of the previous release.
bool isMarkerName(std::string_view name);

// Settles every marker of the previous release (see above). Needs the exclusive lock.
std::error_code settle(const store::Folder& folder);

// The side file a paired replace wrote for a target, and the one a restore wrote.
std::string pairSideName(std::string_view target);
std::string setSideName(std::string_view target);

} // namespace quorvel::vault::legacy

#pragma once
// Replacing a whole set of files of one folder in one step, so that a kill at any moment leaves
// either the old set or the new one, never a mix. It works like the paired replace
// (store/pair_replace.hpp) for any number of files:
//
// replaceSet writes each new content completely (and flushed) to a side file named
// kSetSidePrefix + a digest of the target, then records the intent in a marker file
// (written atomically: "put NAME" for each file given, "drop NAME" for each file to remove),
// renames the side files over their targets, removes the dropped files, and removes the marker.
// finishSet, run before any file of the set is read, completes what a kill left behind: with
// the marker present every side file is complete, so the remaining renames and removals are
// done; without it the replace never began and stale side files are removed. Both are
// idempotent.

#include "store/files.hpp"

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvel::store {

// Side files are named like data files, not like the temporaries of an atomic replace: once the
// marker is written they are the only copy of the new files, and a cleaner of stale temporaries
// must never take them.
inline constexpr std::string_view kSetSidePrefix = "._replacing-";

struct SetPart {
    std::string name; // bare file name in the folder
    std::string_view content;
};

// Replaces the files of put and removes those of drop (a name in both is put). On an error
// before the marker is written nothing of the set is touched; after it, the next finishSet
// completes the new set.
std::error_code replaceSet(const Folder& folder, std::string_view markerName,
                           const std::vector<SetPart>& put, const std::vector<std::string>& drop);

// Completes or discards an interrupted replaceSet with that marker (see above).
std::error_code finishSet(const Folder& folder, std::string_view markerName);

// The side file that replaceSet writes for a target.
std::string setSideName(std::string_view target);

} // namespace quorvel::store

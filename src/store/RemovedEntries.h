#pragma once
// The user's removals of entries whose record was not there to be marked: Documents/
// "<folder>.removed", their ids. A records folder that is away (moved, on a drive not mounted)
// while a new one is made in its place looks like one without those records; when it comes back,
// a record it holds of an entry the user removed meanwhile is removed then, never taken back in as a
// record without its row. An id stays until its removal is done (its record found and removed, or
// its removal mark finished) or moot: its entry added again, which an add takes out first
// (rowsAndRecords::forgetEarlierRemovals) and a launch forgets once it has its row again, so that
// the record of the entry added again is never taken for that of the removed one.

#include "kit/Result.h"

#include <string>
#include <vector>

namespace removedEntries {

// Adds the ids, before their rows go; an error (and the removal must not go on) when the file
// cannot be read or written.
kit::Result<void> add(const char* folder, const std::vector<std::string>& ids);
// The ids; empty when there are none, or when the file did not read and was set aside now
// (store/IdListFile.h).
kit::Result<std::vector<std::string>> read(const char* folder);
kit::Result<void> forget(const char* folder, const std::vector<std::string>& ids);
// The names of the copies of the store's mark that did not read and was set aside (store/IdListFile.h).
kit::Result<std::vector<std::string>> setAsideCopies(const char* folder);

}  // namespace removedEntries

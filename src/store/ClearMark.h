#pragma once
// The mark of a clear under way: Documents/"<folder>.clearing", the ids of every entry the user's
// clear ("清空", "清空所有") takes, written in one atomic step before any entry is touched. Its
// entries are then marked one by one (CookItemArchive::markForRemoval) and the file goes; a kill
// before that leaves it for the next launch, which marks what it names, so that a clear cut short
// is finished for every entry, never for some only.
//
// A mark applies once, to the entries it named when it was made: an add of a recipe it names takes
// the recipe out of it first (forget), so that a mark that could not be removed never takes an
// entry the user added since.

#include "kit/Result.h"

#include <optional>
#include <string>
#include <vector>

namespace clearMark {

kit::Result<void> write(const char* folder, const std::vector<std::string>& ids);
// The ids of a clear a kill cut short; nullopt when no clear is under way, or its mark did not read
// and was set aside now (store/IdListFile.h); an error when that cannot be told.
kit::Result<std::optional<std::vector<std::string>>> read(const char* folder);
// The names of the copies of the store's mark that did not read and was set aside (store/IdListFile.h).
kit::Result<std::vector<std::string>> setAsideCopies(const char* folder);
kit::Result<void> remove(const char* folder);
// Takes the recipes out of a mark that names them (the mark goes when none is left): before a recipe
// is added again, or once a launch finishing the clear has marked them each; an error (and the add
// must not go on) when the mark cannot be read or written.
kit::Result<void> forget(const char* folder, const std::vector<std::string>& ids);
// Removes the temporary files of a mark's write that a kill cut short.
void removeUnfinishedWrites(const char* folder);

}  // namespace clearMark

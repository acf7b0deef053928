#pragma once
// Which stores were found damaged and made afresh (store::openReplacingDamaged), or found unreadable
// and left as they are, so that the app can tell the user once. Any thread.

#include <filesystem>
#include <string>
#include <vector>

#include "store/FileFix.h"

namespace store {

// Records a store made afresh, named for the user ("收藏"), with the name its damaged file was set
// aside as ("cook_collect.db.damaged"; "" when not known), which the user is told to look in.
struct ReplacedStore {
  std::string what;
  std::string aside;
  bool operator==(const ReplacedStore&) const = default;
};
void noteReplacedStore(const std::string& what, const std::string& aside);
// The stores made afresh since the last call, in order; the list empties as it is taken.
std::vector<ReplacedStore> takeReplacedStores();

// The same for a store that does not open (no right to read it) and so was left alone, where no
// screen tells of it (the favourites and shopping-list screens say so themselves), and for the
// favourites or the shopping list when records of theirs were kept unread at start-up: entries the
// user cannot see until a launch reads them.
// `file` is what did not read (the database, or the records' folder), named to the user with a fix
// (store/FileFix.h).
struct UnreadableStore {
  std::string what;
  std::filesystem::path file;
  Kept kept = Kept::File;
  bool operator==(const UnreadableStore&) const = default;
};
void noteUnreadableStore(const std::string& what, const std::filesystem::path& file, Kept kept = Kept::File);
std::vector<UnreadableStore> takeUnreadableStores();

// The same for a store whose mark of the user's removals under way did not read and was set aside
// (store/IdListFile.h): those removals may be unfinished, and what they took is not taken back.
void noteSetAsideMark(const std::string& what);
std::vector<std::string> takeSetAsideMarks();

// The same for the favourites or the shopping list when their table was to be made again from their
// records but was not, since a mark of their removals that did not read was set aside and is kept
// beside them: any of those records may be an entry the user removed. The user is told, and what
// to do: once the set-aside mark is moved away, the next launch makes the table again.
// `marks` names the set-aside marks (empty when they could not be looked for).
struct NotPutBack {
  std::string what;
  std::string marks;
};
void noteNotPutBack(const std::string& what, const std::string& marks);
std::vector<NotPutBack> takeNotPutBack();

}  // namespace store

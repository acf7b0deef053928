#pragma once
// The friend cache: Documents/"weibo_friends.sqlite3", table friend_tbl, the friends last fetched for
// each network account of the user (rows filed under a partner key: network name + "_" + the user's
// own id there), and which of them were mentioned before. The fetchers fill it from their import
// threads, the mention picker reads it and writes its marks back.
//
// Every class operation opens its own connection, does its work and closes it; the operations are
// serialised across threads by one lock, and every value is bound. An import replaces a key's rows
// in one transaction: all of them or, when a statement fails, none (the old rows stay).
// Each row written gets its section keys (FriendSortKeys) and its avatar file name made safe.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "share/atfriends/FriendRow.h"
#include "share/atfriends/FriendWrapper.h"

namespace SQLite {
class Database;
}

class DBOper {
 public:
  // The four network names the cache knows, by the picker's index.
  static const std::vector<std::string>& networkNames();

  static std::filesystem::path dataFilePath();
  // Copies the package's seed into Documents when it is missing (the app does this at launch).
  static void initDB();
  // Adds the mark column to an older seed.
  static bool addTable();

  // Replaces the rows of `partnerKey` with the entries, in one transaction. 0, or -1 when the file
  // cannot be opened or a statement fails (nothing changes then).
  static int import_friends(const std::string& partnerKey, const std::vector<FriendEntry>& friends);

  // The picked friends' write-back: `ownIds` maps each network name to the user's own id there;
  // each record (from the last to the first) is filed under its network's key with beSelected 1 and
  // has_img as its avatar file's presence. A record without an address leaves with an empty
  // friend_url. The success of the writes; false when the file does not open.
  static bool import_select_friends(const std::map<std::string, std::string>& ownIds,
                                    std::vector<FriendWrapper>& allFriends);

  // The rows of the key, last row first; an empty list for a key without rows; nullopt when the
  // file cannot be read.
  static std::optional<std::vector<FriendRow>> get_friends(const std::string& partnerKey);
  // Appends every row marked as mentioned to the list of its network (names the map lacks are
  // skipped). False when the file cannot be read.
  static bool get_selcet_friends(std::map<std::string, std::vector<FriendWrapper>>& byNetwork);
  // The rows without an avatar file, in query order; nullopt when the file cannot be read.
  static std::optional<std::vector<FriendRow>> get_nopic_friends();

  // Marks the row of that key and avatar file name as having its avatar; 0, or -1.
  static int update_friends_uri(const std::string& partnerKey, const std::string& uri);
  // Marks the friend as mentioned before; 0, or -1.
  static int update_friends_selcet(const std::string& partnerKey, const std::string& uid);

  // An instance holds one open connection (fmdb) for a run of single writes.
  static std::unique_ptr<DBOper> create();
  ~DBOper();
  bool clearDB(const std::string& partnerKey);
  bool import_friends(const std::string& partnerKey, const std::string& uid, const std::string& url,
                      const std::string& screenName, bool hasImage);
  SQLite::Database* fmdb() const { return fmdb_.get(); }

 private:
  explicit DBOper(std::unique_ptr<SQLite::Database> db);
  std::unique_ptr<SQLite::Database> fmdb_;
};

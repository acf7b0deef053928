#pragma once
// The share-account store over table share_info of the user database Documents/sqlite/"shared.sqlite".
// The app opens that database once at launch (openUserDb) and keeps it open; stores made afterwards
// use it and never open or close it themselves. A file that refused the store is opened again only
// at the user's retry (openUserDbAgain), whose connection the stores made afterwards use. One row per provider: writing a provider again
// replaces its row, which gets a new, higher id.
//
// The tokens (token, tokenSec) are kept in the kit's keychain, never in the row: its token columns
// are left empty, and rows an older version wrote with tokens in clear have them moved when the
// database is opened (openUserDb). The database opened, an account whose row it lost (the file gone,
// emptied, damaged and set aside, its table emptied) while its token is still in the keychain gets
// its row again, bound, from the keychain and the clients' settings, sharing as the choice kept
// beside the token says (off, and told, where none is kept): an unbinding takes the token and the
// choice away before its row is committed, or does not happen. A damaged file is told as made afresh
// only once those rows are back. A bound account reads as bound only while it can share: one whose
// token the keychain cannot give (its file unreadable or refused, damaged, gone, or holding no text
// for it), or whose partner client would refuse to post (share/AccountPosting.h: its own token or
// log-in out of reach, its expiry time past), reads as not bound and is noted, with why, for the
// screens to tell once a launch (takeAccountsToTell). A check never writes on what one launch could
// not read: the row stays as stored, and the launch that reads the files again finds the account
// bound. Only an expiry time reached ends the binding: its tokens go from the keychain and the row
// is written as not bound at once, and the notice is kept in table rebind_notice until the user has
// seen it. Every screen that shows or uses the accounts reads them here, the community's too, so
// that they agree.
//
// Thread-safe: the connection is SQLite's serialized kind, and the token-expiry check writes from a
// worker thread while screens read. One writer: every change to an account (insert, switchOff,
// markNotBound, and a read that unbinds an expired one) is decided and made under the store's write
// lock, so that a pass deciding on what it read (the token-expiry check) sees no binding land
// between its read and its write. The main thread's reads never wait for that lock: while another
// thread holds it, a read gives the account as it stands (not bound when its tokens do not read) and
// notes and writes nothing, since an account being changed may be half changed; the next read that
// finds the lock free decides.

#include "share/AccountPosting.h"
#include "share/ShareInfo.h"

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ShareInfoDao {
 public:
  // The order in which autoLoadAllShareInfoItems returns the networks; callers index by it.
  static const std::vector<std::string>& providers();

  // Opens Documents/sqlite/"shared.sqlite" (making the folder) and creates table share_info; logs
  // "Could not open db.", notes the store as unreadable for the launch's alert (store/DamagedStores.h)
  // and returns null when it does not open.
  static std::shared_ptr<SQLite::Database> openUserDb();
  static std::filesystem::path userDbPath();
  // The user database the app opened at launch, used by stores made with the default constructor;
  // not marked refused (useUserDb marks one that did not open).
  static void setUserDb(std::shared_ptr<SQLite::Database> db);
  static std::shared_ptr<SQLite::Database> userDb();
  // True once a launch, when the launch could not open the user database: its accounts are out of
  // reach and every one reads as not bound, which the first accounts screen tells.
  static bool takeUnopenedUserDbToTell();
  // Once a launch, the file that kept the launch from writing again the account rows the database
  // had lost ("keychain.json" or "lumora-defaults.json" unreadable, "shared.sqlite" unwritable), when
  // it holds no account at all; "" otherwise. A row lost while its tokens are in the keychain is
  // written again at the launch (from the keychain and what the clients keep in the settings).
  // Both "keychain.json" and "shared.sqlite" are named when both were lost while the settings still
  // name an account's user (takeLostRowsToTell gives this).
  static constexpr const char* kBothAccountFilesLost = "keychain.json+shared.sqlite";
  static std::string takeLostRowsToTell();
  // Once a launch, the accounts whose lost rows were written again without the user's choice of
  // whether to share to them (kept off until picked again).
  static std::vector<std::string> takeSharingChoicesLostToTell();
  // Whether the user database refused the store since it was last opened: it did not open at
  // launch, or a write or a check of it failed (as on a file opened for reading only). The user may mend the file while the app
  // runs; the next action the user retries has it opened and judged again first (share/
  // AccountsJudgedAgain.h).
  static bool refused();
  // The file refused the store (the launch could not open it): the next retry judges it again.
  // Writes and checks the file refuses mark it themselves; setUserDb clears the mark.
  static void markRefused();
  // How the file was found when opened again.
  enum class Judged {
    Taken,     // it reads and takes writes: the store uses it from now on, no longer refused
    ReadOnly,  // it reads and takes no write: the store uses it where it had none, still refused
    Refused,   // it does not open, or the store reads it already: nothing changed
  };
  // Opens the user database afresh, as a launch opens it but for setting aside a damaged file (left
  // for the next launch, which tells it), and makes the new connection the store's as Judged says;
  // a file that takes writes gets the rows a launch would write again. Blocks on the file (and the
  // keychain): a worker's call.
  static Judged openUserDbAgain();
  // A store with a connection of its own to the user database (for a worker thread); it never
  // creates the file. Its db() is null when the file does not open.
  static ShareInfoDao withOwnConnection();

  // The store's write lock, the process's: held, no other thread changes an account. The thread that
  // holds it may take it again.
  class WriteLock {
   public:
    WriteLock();
    // How many threads wait for it now: for a test that must see a change wait for the check.
    static int waiting();

   private:
    std::unique_lock<std::recursive_mutex> held_;
  };

  ShareInfoDao();
  explicit ShareInfoDao(std::shared_ptr<SQLite::Database> db);

  // Writes the record with bound values. A record with its token is a binding or a change of its
  // sharing choice: its tokens and that choice go to the keychain first, then the row. A record
  // without one is an unbinding: the row is written and the keychain lets go of the account (its
  // tokens and choice) before that write is committed, so that a lost database never brings back
  // what the user unbound; when the keychain cannot (its file unreadable, refused, not writable) the
  // unbinding does not happen. WeChat's record, which holds no token, is its row alone: the keychain
  // has no say in it. False when there is no database or a write fails: the account stays as it was.
  bool insert(const ShareInfo& info);
  // The file that refused this thread's last insert, switchOff or markNotBound (the accounts'
  // database, or the keychain's file), empty when it was taken or nothing was there to write to:
  // what the user is told to mend.
  static std::filesystem::path lastRefusedBy();
  // Unbinds the provider's account: not on, not shared to, its tokens removed. False when it has no
  // row or the write fails.
  bool switchOff(const std::string& provider);
  // The row's flags set to not bound and not shared to, once the keychain has let go of the
  // account's tokens. False when there is no database, the keychain cannot let go, or the write
  // fails. For an unbinding the app makes (an expiry reached), never for what a launch could not read.
  bool markNotBound(const std::string& provider);
  // Whether the account is bound as stored (its row, or its token where the row was lost), or an
  // error when that cannot be told: the database not open or not read, the keychain not read, or a
  // row that says bound while its token is not there. What decides a write on the binding asks this.
  kit::Result<bool> storedAsBound(const std::string& provider);
  // Why each account the user has not been told of reads as not bound, by provider.
  using Notices = std::map<std::string, share::PostingRefusal>;
  // The accounts unbound by an expiry since the user was last told (kept in the database, so that a
  // launch that opens no accounts screen leaves them for a later one) and those that cannot share
  // this launch; each is given once a launch (until read so again).
  static Notices takeAccountsToTell();
  // The user has seen the notice of these: what the database kept of it goes.
  static void forgetToldAccounts(const Notices& told);
  // Keeps a notice for an account unbound on the app's own behalf (an expiring token switched off),
  // told as those the store unbinds are.
  void keepExpiryNotice(const std::string& provider);
  // The provider's row, or nullopt when it has none (or there is no database).
  std::optional<ShareInfo> loadShareInfo(const std::string& provider);
  // The provider's row, or an unbound record of that provider (not stored).
  ShareInfo autoLoadShareInfo(const std::string& provider);
  // Five records in the order of providers().
  std::vector<ShareInfo> autoLoadAllShareInfoItems();

  // A statement of the app's own: a string literal, so that nothing from outside ever becomes SQL
  // (outside values go in `values`, bound to the statement's "?" in order).
  struct FixedSql {
    consteval FixedSql(const char* sql) : text(sql) {}
    const char* text;
  };
  // One row of a query: each column's text by its name (NULL reads as "").
  using Row = std::map<std::string, std::string>;
  // Runs one query on the user database and gives its rows; nullopt, logged, when there is no
  // database, the statement is not a single one that only reads, the values do not match its
  // parameters, or the query fails.
  std::optional<std::vector<Row>> executeQuery(FixedSql sql, const std::vector<std::string>& values = {});

  // Whether the database is open and would take a write now (its file not read-only, nor locked by
  // another writer beyond the busy time): the write lock is taken and let go, nothing written.
  kit::Result<void> takesWrites();

  const std::shared_ptr<SQLite::Database>& db() const { return db_; }
  void setDb(std::shared_ptr<SQLite::Database> db) { db_ = std::move(db); }

 private:
  std::shared_ptr<SQLite::Database> db_;
};

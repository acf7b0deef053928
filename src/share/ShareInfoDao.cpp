#include "share/ShareInfoDao.h"

#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/Keychain.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/UserDefaults.h"
#include "store/DamagedStores.h"
#include "store/SqliteFile.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <set>
#include <SQLiteCpp/Exception.h>
#include <stdexcept>
#include <utility>

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS share_info (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, provider "
    "VARCHAR NOT NULL UNIQUE,token VARCHAR, tokenSec VARCHAR, authType VARCHAR, uid VARCHAR, shareOn "
    "VARCHAR,sharing VARCHAR )";

// Accounts unbound behind the user's back, kept until the user has been told why.
constexpr const char* kCreateNoticeTable =
    "CREATE TABLE IF NOT EXISTS rebind_notice (provider VARCHAR PRIMARY KEY NOT NULL, reason VARCHAR NOT NULL)";

// The tokens live in the keychain, one entry per provider and kind; the row's token columns
// hold nothing secret.
constexpr const char* kTokenService = "lumora.share_info.token";
constexpr const char* kTokenSecService = "lumora.share_info.tokenSec";
// Whether new shares go to a bound account ("1" or "0"), kept beside its token: the choice outlives
// the accounts' database as the binding does, and a repair that finds the token finds the choice in
// the same file (written whole at once), never one without the other unless a version before the
// choice was kept wrote the token.
constexpr const char* kSharingService = "lumora.share_info.sharing";

std::mutex gUserDbMutex;
std::shared_ptr<SQLite::Database> gUserDb;
bool gUserDbUnopened = false;  // the last openUserDb found no database it could open
// The file refused the store since it was last judged: not opened at launch, or a write or a check
// of it failed (as on a file opened for reading only). The user's next retry opens and judges it
// again (refused()).
std::atomic<bool> gUserDbRefused{false};
// The file that kept the last openUserDb from writing again the rows its database had lost ("" when
// none did).
std::string gRowsNotBackFor;
// The accounts the last openUserDb wrote again without the choice of whether to share to them, kept
// off until the user picks them again.
std::vector<std::string> gChoiceLostFor;

// How the user is told of the accounts' store, as of the other stores (store/DamagedStores.h).
constexpr const char* kStoreName = "分享账号";

const char* flag(bool value) { return value ? "1" : "0"; }

// Keeps the secret, or forgets it when empty.
kit::Result<void> keepSecret(const char* service, const std::string& provider, const std::string& secret) {
  if (secret.empty()) return kit::Keychain::removeSecret(service, provider);
  return kit::Keychain::setSecret(service, provider, secret);
}

kit::Result<void> keepTokens(const std::string& provider, const std::string& token, const std::string& tokenSec) {
  if (auto kept = keepSecret(kTokenService, provider, token); !kept) return kept;
  return keepSecret(kTokenSecService, provider, tokenSec);
}

// WeChat is handed each message by the WeChat app and holds no token: its row is all there is of it,
// and the keychain, which keeps nothing of it, has no say in its changes.
bool keepsNoToken(const std::string& provider) { return provider == "weixin"; }

// Everything the keychain keeps of an account's binding: its tokens and its sharing choice. The
// token goes first, for it alone makes a repair bind the account again.
kit::Result<void> forgetBinding(const std::string& provider) {
  for (const char* service : {kTokenService, kTokenSecService, kSharingService}) {
    if (auto removed = kit::Keychain::removeSecret(service, provider); !removed) return removed;
  }
  return {};
}

// A token as stored, NotFound when none is, or why the keychain cannot give it (logged, once by the
// keychain for a refused file).
kit::Result<std::string> storedToken(const char* service, const std::string& provider, const std::string& inRow) {
  // A token a row kept in clear (written before the keychain held them) wins until it is moved.
  if (!inRow.empty()) return inRow;
  auto secret = kit::Keychain::secret(service, provider);
  if (!secret && secret.error().code != kit::ErrorCode::NotFound && !kit::Keychain::isLogged(secret.error()))
    kit::log(kit::LogLevel::Error, "share_info: %s", secret.error().describe().c_str());
  return secret;
}

using share::PostingRefusal;

// Why a row marked bound cannot share on its tokens: every binding stores a token, so a bound account
// without one has it out of reach (its keychain file unreadable, damaged, gone, or holding no text for
// it); its second token, which not every network has, must read when it is kept.
PostingRefusal refusalOfTokens(const kit::Result<std::string>& token, const kit::Result<std::string>& tokenSec) {
  if (const PostingRefusal why = share::refusalOfToken(token); why != PostingRefusal::None) return why;
  if (!tokenSec && tokenSec.error().code != kit::ErrorCode::NotFound) return share::refusalOfToken(tokenSec);
  return PostingRefusal::None;
}

// What the user is to be told of, for the user database it was read from (a process that moves to
// another home starts afresh): the accounts found unable to share, and those already given to a
// notice this launch, which the kept notices do not give again.
struct Notes {
  std::mutex mutex;
  std::filesystem::path database;
  ShareInfoDao::Notices noted;
  std::set<std::string> given;
  bool storeGiven = false;        // the accounts' store unopened, told this launch
  bool rowsLostGiven = false;     // its rows lost and not written again, told this launch
  bool choicesLostGiven = false;  // rows written again without their sharing choice, told this launch
};
Notes& notes() {
  static Notes held;
  return held;
}
// Under the mutex: the notes of the current user database.
Notes& currentNotes(Notes& held) {
  if (held.database != ShareInfoDao::userDbPath()) {
    held.database = ShareInfoDao::userDbPath();
    held.noted.clear();
    held.given.clear();
  }
  return held;
}

void note(const std::string& provider, PostingRefusal why) {
  Notes& held = notes();
  std::lock_guard lock(held.mutex);
  Notes& current = currentNotes(held);
  // An account that cannot share this launch reads so at every read, and is told once a launch; one
  // unbound is unbound once, and told again should it be bound and lost again.
  if (!share::unbindsTheAccount(why) && current.given.contains(provider)) return;
  current.noted[provider] = why;
  current.given.erase(provider);
}

void forgetNote(const std::string& provider) {
  Notes& held = notes();
  std::lock_guard lock(held.mutex);
  currentNotes(held).noted.erase(provider);
}

// A kept notice is of an unbinding: the only one the app makes is an expiry reached.
constexpr const char* kExpiredReason = "expired";

// Rows written before the tokens moved to the keychain: their tokens go there and the columns are
// emptied. A row whose tokens the keychain does not take keeps them, and is tried at the next start.
void moveTokensToKeychain(SQLite::Database& db) {
  struct InClear {
    std::string provider, token, tokenSec;
  };
  std::vector<InClear> rows;
  SQLite::Statement query(db,
                          "select provider, ifnull(token,''), ifnull(tokenSec,'') from share_info "
                          "where ifnull(token,'') <> '' or ifnull(tokenSec,'') <> ''");
  while (query.executeStep()) {
    rows.push_back({query.getColumn(0).getString(), query.getColumn(1).getString(), query.getColumn(2).getString()});
  }
  for (const InClear& row : rows) {
    if (auto kept = keepTokens(row.provider, row.token, row.tokenSec); !kept) {
      if (kit::Keychain::isLogged(kept.error())) continue;  // the keychain said why, once
      kit::log(kit::LogLevel::Error, "share_info: tokens of %s not moved: %s", row.provider.c_str(),
               kept.error().describe().c_str());
      continue;
    }
    SQLite::Statement clear(db, "update share_info set token='', tokenSec='' where provider=?");
    clear.bind(1, row.provider);
    clear.exec();
  }
}

constexpr const char* kWhat = "share_info";

kit::Result<void> prepareTable(SQLite::Database& db) {
  return store::attempt(kWhat, [&]() -> kit::Result<void> {
    db.exec(kCreateTable);
    db.exec(kCreateNoticeTable);
    moveTokensToKeychain(db);
    return {};
  });
}

// The row of an account, its token columns left empty (the tokens are in the keychain).
kit::Result<void> writeRow(SQLite::Database& db, const ShareInfo& info) {
  return store::attempt(kWhat, [&]() -> kit::Result<void> {
    SQLite::Statement replace(db,
                              "replace into share_info (provider,token,tokenSec,authType,uid,shareOn,sharing) "
                              "\t\t\tvalues(?,?,?,?,?,?,?)");
    replace.bind(1, info.provider);
    replace.bind(2, "");
    replace.bind(3, "");
    replace.bind(4, info.authType);
    replace.bind(5, info.uid);
    replace.bind(6, flag(info.on));
    replace.bind(7, flag(info.sharing));
    replace.exec();
    return {};
  });
}

// Only the flags: the keychain is not asked, so this works while it refuses its file.
kit::Result<void> writeNotBound(SQLite::Database& db, const std::string& provider) {
  return store::attempt(kWhat, [&]() -> kit::Result<void> {
    SQLite::Statement update(db, "update share_info set shareOn='0', sharing='0' where provider=?");
    update.bind(1, provider);
    update.exec();
    return {};
  });
}

// Not bound in the row and the reason kept for the notice, both or neither; without the notice's
// table (a database an older version made and no launch prepared), the row alone.
kit::Result<void> writeUnbound(SQLite::Database& db, const std::string& provider) {
  auto both = store::inTransaction(db, [&](SQLite::Database& d) {
    SQLite::Statement update(d, "update share_info set shareOn='0', sharing='0' where provider=?");
    update.bind(1, provider);
    update.exec();
    SQLite::Statement keep(d, "insert or replace into rebind_notice (provider, reason) values (?, ?)");
    keep.bind(1, provider);
    keep.bind(2, kExpiredReason);
    keep.exec();
  });
  if (both) return both;
  return writeNotBound(db, provider);
}

void forgetKeptNotice(SQLite::Database& db, const std::string& provider) {
  (void)store::attempt(kWhat, [&]() -> kit::Result<void> {
    SQLite::Statement forget(db, "delete from rebind_notice where provider=?");
    forget.bind(1, provider);
    forget.exec();
    return {};
  });
}

// Whether the settings keep a log-in of a network whose token and row are both gone: the keychain
// file is not there (the file backend's) while the settings name the account's user. Both files the
// accounts are kept in were lost, which no launch can tell from a first start but by this.
bool keychainAndRowsLost(const std::vector<std::string>& providers) {
  if (kit::Keychain::backendName() != "file") return false;
  const auto keychain = kit::files::presence(kit::Paths::preferences() / "keychain.json");
  if (!keychain || *keychain != kit::files::Presence::Absent) return false;
  for (const std::string& provider : providers)
    if (!share::accountUserId(provider).empty()) return true;
  return false;
}

// An account's row lost with the database (the file gone, emptied or damaged and set aside, its
// folder gone, its table emptied) while its token is still in the keychain: the binding was never
// ended, since an unbinding takes the token away before its row says so, and is refused when it
// cannot. The row is written again from what the keychain and the clients' settings keep, so that no
// log-in is asked for again, with the sharing choice kept beside the token; where that choice is not
// there (a token an older version kept, or a read that cannot tell) the account is written with
// sharing off and noted for the user to pick again. Only what the keychain was read to hold decides:
// a token it could not be read for writes nothing. Returns the file that kept it from being done when
// the database holds no account at all: the keychain's or the settings', which could not be read,
// or both account files when both were lost ("" when every lost row is back).
std::string writeLostRowsAgain(SQLite::Database& db, std::vector<std::string>& choiceLost) {
  std::set<std::string> withRow;
  const auto rows = store::attempt(kWhat, [&]() -> kit::Result<void> {
    SQLite::Statement query(db, "select provider from share_info");
    while (query.executeStep()) withRow.insert(query.getColumn(0).getString());
    return {};
  });
  if (!store::succeeded(rows)) return "";
  const kit::UserDefaults& defaults = kit::UserDefaults::standard();
  std::vector<ShareInfo> back;
  std::vector<std::string> lostWithTheirToken;
  std::string blockedBy;
  for (const std::string& provider : ShareInfoDao::providers()) {
    if (withRow.contains(provider) || keepsNoToken(provider)) continue;
    const kit::Found<std::string> token = kit::Keychain::lookUp(kTokenService, provider);
    if (token && !*token && kit::Keychain::fileLoss() == kit::Keychain::FileLoss::None) {
      lostWithTheirToken.push_back(provider);
      continue;  // never bound, unbound by the user, or its token lost with the keychain
    }
    if (!token || !*token || (*token)->empty()) {
      blockedBy = "keychain.json";
      continue;
    }
    if (defaults.fileUnreadable() || defaults.fileSetAside()) {
      blockedBy = "lumora-defaults.json";
      continue;
    }
    const kit::Found<std::string> choice = kit::Keychain::lookUp(kSharingService, provider);
    const bool choiceKept = choice && *choice;
    if (!choiceKept) choiceLost.push_back(provider);
    std::string uid = share::accountUserId(provider);
    if (uid.empty() && provider == "vanu") uid = **token;  // the community's token is its user id
    back.push_back(
        {provider, "", "", provider == "vanu" ? "xauth" : "oauth", uid, true, choiceKept && **choice == "1"});
  }
  if (!back.empty()) {
    std::string names;
    const auto written = store::inTransaction(db, [&](SQLite::Database& d) {
      for (const ShareInfo& info : back) {
        if (auto row = writeRow(d, info); !row) throw SQLite::Exception(row.error().message);
        names += (names.empty() ? "" : ", ") + info.provider;
      }
    });
    if (!store::succeeded(written)) {
      choiceLost.clear();
      return withRow.empty() ? "shared.sqlite" : "";
    }
    kit::log(kit::LogLevel::Warning, "share_info: the rows of %s were lost; written again from the keychain",
             names.c_str());
  }
  if (withRow.empty() && blockedBy.empty() && back.empty() && keychainAndRowsLost(lostWithTheirToken))
    return ShareInfoDao::kBothAccountFilesLost;
  return withRow.empty() ? blockedBy : "";
}

// What keeps a row marked bound from sharing: its tokens out of reach, or its client's refusal.
PostingRefusal refusalOf(const std::string& provider, const kit::Result<std::string>& token,
                         const kit::Result<std::string>& tokenSec) {
  const PostingRefusal why = refusalOfTokens(token, tokenSec);
  if (why == PostingRefusal::None) return share::postingRefusal(provider);
  if (why != PostingRefusal::TokenMissing) return why;
  // Its token not in the keychain: where the settings hold nothing of its log-in either, both files
  // are told at the same launch.
  const PostingRefusal client = share::postingRefusal(provider);
  return client == PostingRefusal::LogInMissing || client == PostingRefusal::TokenAndLogInMissing
             ? PostingRefusal::TokenAndLogInMissing
             : why;
}

// NotFound when the provider has no row. `deciding`: read under the write lock, so that what it
// finds may be noted and an expiry reached written; without it the account reads as it stands and
// nothing is noted or written (an account being changed meanwhile may be half changed).
kit::Result<ShareInfo> readRow(SQLite::Database& db, const std::string& provider, bool deciding) {
  return store::attempt(kWhat, [&]() -> kit::Result<ShareInfo> {
    SQLite::Statement query(db,
                            "select provider, token, tokenSec, authType, uid, shareOn, sharing from share_info "
                            "where provider=? order by id desc limit 1");
    query.bind(1, provider);
    if (!query.executeStep()) return kit::fail(kit::ErrorCode::NotFound, "no share_info row for " + provider);
    const auto token = storedToken(kTokenService, provider, query.getColumn(1).getString());
    const auto tokenSec = storedToken(kTokenSecService, provider, query.getColumn(2).getString());
    // NULL reads as "", and anything but "1" counts as off.
    ShareInfo account{provider,
                      token.value_or(""),
                      tokenSec.value_or(""),
                      query.getColumn(3).getString(),
                      query.getColumn(4).getString(),
                      query.getColumn(5).getString() == "1",
                      query.getColumn(6).getString() == "1"};
    if (!account.on) return account;
    const PostingRefusal why = refusalOf(provider, token, tokenSec);
    if (why == PostingRefusal::None) return account;
    account.on = false;
    account.sharing = false;
    if (!deciding) return account;
    note(provider, why);
    // What this launch could not read may read at the next: a check never writes on its word. Only
    // an expiry reached ends the binding, in the row at once, so that no later launch shows it bound.
    if (!share::unbindsTheAccount(why)) return account;
    query.reset();
    // The tokens go first: a row unbound over a token kept would be bound again by a repair. While
    // they cannot go, the row stays as it is, and reads unbound all the same (its time is past).
    if (auto forgotten = forgetBinding(provider); !forgotten) {
      if (!kit::Keychain::isLogged(forgotten.error()))
        kit::log(kit::LogLevel::Error, "share_info: the expired %s account keeps its token: %s", provider.c_str(),
                 forgotten.error().describe().c_str());
      return account;
    }
    if (store::succeeded(writeUnbound(db, provider)))
      kit::log(kit::LogLevel::Warning, "the %s share account is unbound: its log-in has expired", provider.c_str());
    return account;
  });
}

using PreparedStatement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// The rows of one read-only statement with its values bound. SQLite itself says whether the
// statement reads only and whether text follows it, so that a statement cannot change the database
// or hide a second one behind the first.
kit::Result<std::vector<ShareInfoDao::Row>> queryRows(SQLite::Database& db, const char* sql,
                                                      const std::vector<std::string>& values) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db.getHandle(), sql, -1, &raw, &tail) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return kit::fail(kit::ErrorCode::InvalidArgument,
                     std::string("share_info query: ") + sqlite3_errmsg(db.getHandle()));
  }
  PreparedStatement statement(raw, &sqlite3_finalize);
  if (!statement || (tail && std::string_view(tail).find_first_not_of(" \t\r\n;") != std::string_view::npos) ||
      !sqlite3_stmt_readonly(statement.get())) {
    return kit::fail(kit::ErrorCode::InvalidArgument, std::string("share_info query is not one query: ") + sql);
  }
  if (sqlite3_bind_parameter_count(statement.get()) != static_cast<int>(values.size())) {
    return kit::fail(kit::ErrorCode::InvalidArgument, std::string("share_info query needs other values: ") + sql);
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    sqlite3_bind_text(statement.get(), static_cast<int>(i + 1), values[i].data(), static_cast<int>(values[i].size()),
                      SQLITE_TRANSIENT);
  }
  std::vector<ShareInfoDao::Row> rows;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
    ShareInfoDao::Row row;
    for (int column = 0; column < sqlite3_column_count(statement.get()); ++column) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), column));
      row[sqlite3_column_name(statement.get(), column)] = text ? text : "";
    }
    rows.push_back(std::move(row));
  }
  if (step != SQLITE_DONE) {
    return kit::fail(kit::ErrorCode::Io, std::string("share_info query: ") + sqlite3_errmsg(db.getHandle()));
  }
  return rows;
}

}  // namespace

const std::vector<std::string>& ShareInfoDao::providers() {
  static const std::vector<std::string> kProviders = {"sina", "qq", "qzone", "vanu", "weixin"};
  return kProviders;
}

std::filesystem::path ShareInfoDao::userDbPath() { return kit::Paths::documents() / "sqlite" / "shared.sqlite"; }

std::shared_ptr<SQLite::Database> ShareInfoDao::openUserDb() {
  (void)kit::files::createDirectories(userDbPath().parent_path());
  // A damaged file is set aside and a fresh one made; it is told as made afresh only once its
  // accounts are back (below).
  store::OpenedStore opened = store::openReplacingDamaged(userDbPath(), "");
  std::shared_ptr<SQLite::Database> db = std::move(opened.db);
  {
    std::lock_guard lock(gUserDbMutex);
    gUserDbUnopened = db == nullptr;
    gRowsNotBackFor.clear();
    gChoiceLostFor.clear();
  }
  if (!db) {
    kit::logText(kit::LogLevel::Error, "Could not open db.");
    // Left as it is (no right to read it, a link whose target is gone): the accounts it holds are
    // out of reach, not gone, and the launch's alert says so as it does of the other stores.
    store::noteUnreadableStore(kStoreName, userDbPath());
    return nullptr;
  }
  store::succeeded(prepareTable(*db));
  std::vector<std::string> choiceLost;
  const std::string notBack = writeLostRowsAgain(*db, choiceLost);
  {
    std::lock_guard lock(gUserDbMutex);
    gChoiceLostFor = choiceLost;
  }
  if (notBack.empty() && opened.replaced) store::noteReplacedStore(kStoreName, opened.asideAs);
  if (!notBack.empty()) {
    kit::log(kit::LogLevel::Error, "share_info: no account row, and %s cannot be read to write them again",
             notBack.c_str());
    std::lock_guard lock(gUserDbMutex);
    gRowsNotBackFor = notBack;
  }
  return db;
}

namespace {

// Whether the connection would take a write now: not opened for reading only (SQLite's fallback for
// a file the user may not write, another user's open to all for reading, whose write lock it still
// takes), and its write lock taken and let go, nothing written.
kit::Result<void> takesWritesOn(SQLite::Database& db) {
  if (sqlite3_db_readonly(db.getHandle(), "main") == 1)
    return kit::fail(kit::ErrorCode::Io, "share_info: shared.sqlite opens for reading only");
  return store::attempt(kWhat, [&]() -> kit::Result<void> {
    db.exec("begin immediate");
    db.exec("rollback");
    return {};
  });
}

}  // namespace

bool ShareInfoDao::refused() { return gUserDbRefused.load(); }

void ShareInfoDao::markRefused() { gUserDbRefused.store(true); }

ShareInfoDao::Judged ShareInfoDao::openUserDbAgain() {
  (void)kit::files::createDirectories(userDbPath().parent_path());
  // Opened as it is: a file that does not read now (another user's still, no right to read it, or
  // damaged meanwhile) is left as it is for the user, and the launch that finds it damaged sets it
  // aside and tells it. One the user moved away is made afresh, as a launch makes it.
  std::shared_ptr<SQLite::Database> db = store::openDatabase(userDbPath());
  if (!db) {
    kit::log(kit::LogLevel::Warning, "share_info: %s still does not open", userDbPath().filename().c_str());
    return Judged::Refused;
  }
  const bool writable = store::succeeded(takesWritesOn(*db), kit::LogLevel::Warning);
  if (writable) {
    // The rows a launch would write again (a file made afresh holds none), under the store's lock as
    // every change to the accounts is; nothing the file holds is written over.
    const WriteLock writing;
    store::succeeded(prepareTable(*db));
    std::vector<std::string> choiceLost;
    const std::string notBack = writeLostRowsAgain(*db, choiceLost);
    std::lock_guard lock(gUserDbMutex);
    gChoiceLostFor = choiceLost;
    gRowsNotBackFor = notBack;
  }
  std::lock_guard lock(gUserDbMutex);
  // A file that reads but takes no write shows the accounts where none showed; over a connection
  // that reads already it changes nothing.
  if (!writable && gUserDb) return Judged::Refused;
  gUserDb = std::move(db);
  gUserDbUnopened = false;
  gUserDbRefused.store(!writable);
  kit::log(kit::LogLevel::Warning, "share_info: %s opened again%s", userDbPath().filename().c_str(),
           writable ? "" : " for reading only");
  return writable ? Judged::Taken : Judged::ReadOnly;
}

ShareInfoDao ShareInfoDao::withOwnConnection() { return ShareInfoDao(store::openDatabase(userDbPath(), false)); }

void ShareInfoDao::setUserDb(std::shared_ptr<SQLite::Database> db) {
  {
    std::lock_guard lock(gUserDbMutex);
    gUserDbRefused.store(false);
    gUserDb = std::move(db);
  }
  // A launch opens the user database: the notices its screens give are this launch's.
  Notes& held = notes();
  std::lock_guard lock(held.mutex);
  held.given.clear();
  held.storeGiven = false;
  held.rowsLostGiven = false;
  held.choicesLostGiven = false;
}

std::string ShareInfoDao::takeLostRowsToTell() {
  std::string file;
  {
    std::lock_guard lock(gUserDbMutex);
    if (!gUserDb || gRowsNotBackFor.empty()) return "";
    file = gRowsNotBackFor;
  }
  Notes& held = notes();
  std::lock_guard lock(held.mutex);
  return std::exchange(held.rowsLostGiven, true) ? "" : file;
}

std::vector<std::string> ShareInfoDao::takeSharingChoicesLostToTell() {
  std::vector<std::string> providers;
  {
    std::lock_guard lock(gUserDbMutex);
    if (!gUserDb) return {};
    providers = gChoiceLostFor;
  }
  Notes& held = notes();
  std::lock_guard lock(held.mutex);
  if (providers.empty() || std::exchange(held.choicesLostGiven, true)) return {};
  return providers;
}

bool ShareInfoDao::takeUnopenedUserDbToTell() {
  {
    std::lock_guard lock(gUserDbMutex);
    if (gUserDb || !gUserDbUnopened) return false;
  }
  Notes& held = notes();
  std::lock_guard lock(held.mutex);
  return !std::exchange(held.storeGiven, true);
}

std::shared_ptr<SQLite::Database> ShareInfoDao::userDb() {
  std::lock_guard lock(gUserDbMutex);
  return gUserDb;
}

namespace {

std::recursive_mutex& accountsWriteMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

std::atomic<int> gWritersWaiting{0};

}  // namespace

ShareInfoDao::WriteLock::WriteLock() : held_(accountsWriteMutex(), std::try_to_lock) {
  if (held_) return;
  gWritersWaiting.fetch_add(1);
  held_.lock();
  gWritersWaiting.fetch_sub(1);
}

int ShareInfoDao::WriteLock::waiting() { return gWritersWaiting.load(); }

namespace {
thread_local std::filesystem::path gRefusedBy;
std::filesystem::path keychainFile() { return kit::Paths::preferences() / "keychain.json"; }
}  // namespace

std::filesystem::path ShareInfoDao::lastRefusedBy() { return gRefusedBy; }

ShareInfoDao::ShareInfoDao() : db_(userDb()) {}

ShareInfoDao::ShareInfoDao(std::shared_ptr<SQLite::Database> db) : db_(std::move(db)) {}

bool ShareInfoDao::insert(const ShareInfo& info) {
  gRefusedBy.clear();
  if (!db_) return false;
  const WriteLock writing;
  // Each refusal names its file, for the user and the log alike.
  const auto keychainTook = [](const kit::Result<void>& result) {
    if (result) return true;
    if (!kit::Keychain::isLogged(result.error()))
      kit::log(kit::LogLevel::Error, "share_info: %s", result.error().describe().c_str());
    gRefusedBy = keychainFile();
    return false;
  };
  const auto databaseTook = [](const kit::Result<void>& result) {
    if (store::succeeded(result)) return true;
    gRefusedBy = userDbPath();
    markRefused();
    return false;
  };
  // The row never says bound without its tokens, nor unbound over a token kept: tokens given (and
  // the sharing choice beside them) are stored before the row; an unbinding's row is written in a
  // transaction that commits only once the keychain has let go of the account, so that a refusal of
  // either leaves the account as it was, and a lost database cannot bring back what the user
  // unbound. Tokens the keychain does not take are not written anywhere, least of all in clear.
  if (keepsNoToken(info.provider)) {
    if (!databaseTook(writeRow(*db_, info))) return false;
  } else if (!info.token.empty()) {
    // The choice it replaces, put back should the row not be written: a switch the store refused
    // changes nothing. (A keychain refused or damaged this launch held it in the file set aside,
    // which a binding replaces: nothing to put back there.)
    const kit::Found<std::string> choiceBefore = kit::Keychain::lookUp(kSharingService, info.provider);
    if (!keychainTook(kit::Keychain::setSecret(kTokenService, info.provider, info.token))) return false;
    if (!info.tokenSec.empty() &&
        !keychainTook(kit::Keychain::setSecret(kTokenSecService, info.provider, info.tokenSec)))
      return false;
    if (!keychainTook(kit::Keychain::setSecret(kSharingService, info.provider, flag(info.on && info.sharing))))
      return false;
    if (!databaseTook(writeRow(*db_, info))) {
      const std::filesystem::path refusedBy = gRefusedBy;
      if (choiceBefore)
        (void)keychainTook(*choiceBefore ? kit::Keychain::setSecret(kSharingService, info.provider, **choiceBefore)
                                         : kit::Keychain::removeSecret(kSharingService, info.provider));
      gRefusedBy = refusedBy;
      return false;
    }
    if (info.tokenSec.empty()) (void)keychainTook(kit::Keychain::removeSecret(kTokenSecService, info.provider));
    gRefusedBy.clear();
  } else {
    bool rowWritten = false, keychainLetGo = false;
    const auto written = store::inWriteLockedTransaction(*db_, [&](SQLite::Database& d) {
      if (auto row = writeRow(d, info); !row) throw SQLite::Exception(row.error().message);
      rowWritten = true;
      keychainLetGo = keychainTook(forgetBinding(info.provider));
      if (!keychainLetGo) throw SQLite::Exception(std::string("the keychain kept the account's token"));
    });
    if (rowWritten && !keychainLetGo) {
      kit::log(kit::LogLevel::Warning, "share_info: %s not unbound: its token could not be taken away",
               info.provider.c_str());
      return false;
    }
    if (!databaseTook(written)) {
      kit::log(kit::LogLevel::Warning, "share_info: %s not unbound: %s did not take the change", info.provider.c_str(),
               userDbPath().filename().c_str());
      return false;
    }
  }
  // Bound again: nothing is left to tell of it.
  if (info.on) {
    forgetKeptNotice(*db_, info.provider);
    forgetNote(info.provider);
  }
  return true;
}

std::optional<ShareInfo> ShareInfoDao::loadShareInfo(const std::string& provider) {
  if (!db_) return std::nullopt;
  // A read may unbind an account whose log-in expired: it decides under the write lock. The main
  // thread never waits for it, which the expiry check holds across keychain calls that may take
  // seconds: while another thread holds it, the account reads as it stands, deciding nothing.
  std::unique_lock reading(accountsWriteMutex(), std::defer_lock);
  if (kit::isMainThread()) {
    (void)reading.try_lock();
  } else {
    reading.lock();
  }
  auto row = readRow(*db_, provider, reading.owns_lock());
  if (!row && row.error().code == kit::ErrorCode::NotFound) return std::nullopt;  // an answer, not a fault
  return store::valueOf(std::move(row));
}

bool ShareInfoDao::switchOff(const std::string& provider) {
  const WriteLock writing;
  std::optional<ShareInfo> account = loadShareInfo(provider);
  if (!account) return false;
  account->on = false;
  account->sharing = false;
  account->token.clear();
  account->tokenSec.clear();
  return insert(*account);
}

bool ShareInfoDao::markNotBound(const std::string& provider) {
  gRefusedBy.clear();
  if (!db_) return false;
  const WriteLock writing;
  // As an unbinding: the token goes first, or the row stays.
  if (auto forgotten = forgetBinding(provider); !forgotten) {
    if (!kit::Keychain::isLogged(forgotten.error()))
      kit::log(kit::LogLevel::Error, "share_info: %s keeps its token: %s", provider.c_str(),
               forgotten.error().describe().c_str());
    gRefusedBy = keychainFile();
    return false;
  }
  if (store::succeeded(writeNotBound(*db_, provider))) return true;
  gRefusedBy = userDbPath();
  markRefused();
  return false;
}

kit::Result<bool> ShareInfoDao::storedAsBound(const std::string& provider) {
  if (!db_) return kit::fail(kit::ErrorCode::Io, "shared.sqlite is not open");
  auto row = store::attempt(kWhat, [&]() -> kit::Result<std::optional<bool>> {
    SQLite::Statement query(*db_, "select shareOn from share_info where provider=? order by id desc limit 1");
    query.bind(1, provider);
    if (!query.executeStep()) return std::optional<bool>();
    return std::optional(query.getColumn(0).getString() == "1");
  });
  if (!row) return std::unexpected(row.error());
  const kit::Found<std::string> token = kit::Keychain::lookUp(kTokenService, provider);
  if (!token) return std::unexpected(token.error());
  // A row lost while the token stays is a binding the next launch writes again; a row that says
  // bound while its token is not there is out of reach (the keychain's file lost), not unbound.
  if (*row && **row && !*token) return kit::fail(kit::ErrorCode::NotFound, provider + " is bound without its token");
  return (*row && **row) || (!*row && *token);
}

ShareInfoDao::Notices ShareInfoDao::takeAccountsToTell() {
  Notices kept;
  if (auto db = userDb()) {
    const auto rows = ShareInfoDao(db).executeQuery("select provider, reason from rebind_notice");
    for (const Row& row : rows.value_or(std::vector<Row>{})) kept[row.at("provider")] = PostingRefusal::Expired;
  }
  Notes& held = notes();
  std::lock_guard lock(held.mutex);
  Notices told = std::exchange(currentNotes(held).noted, {});
  for (const auto& [provider, why] : kept) {
    if (!held.given.contains(provider)) told.emplace(provider, why);
  }
  for (const auto& entry : told) held.given.insert(entry.first);
  return told;
}

void ShareInfoDao::keepExpiryNotice(const std::string& provider) {
  note(provider, PostingRefusal::Expired);
  if (!db_) return;
  (void)store::succeeded(store::attempt(kWhat, [&]() -> kit::Result<void> {
    SQLite::Statement keep(*db_, "insert or replace into rebind_notice (provider, reason) values (?, ?)");
    keep.bind(1, provider);
    keep.bind(2, kExpiredReason);
    keep.exec();
    return {};
  }));
}

void ShareInfoDao::forgetToldAccounts(const Notices& told) {
  auto db = userDb();
  if (!db) return;
  for (const auto& entry : told) forgetKeptNotice(*db, entry.first);
}

ShareInfo ShareInfoDao::autoLoadShareInfo(const std::string& provider) {
  if (auto info = loadShareInfo(provider)) return *info;
  ShareInfo unbound;
  unbound.provider = provider;
  return unbound;
}

std::vector<ShareInfo> ShareInfoDao::autoLoadAllShareInfoItems() {
  std::vector<ShareInfo> items;
  for (const auto& provider : providers()) items.push_back(autoLoadShareInfo(provider));
  return items;
}

kit::Result<void> ShareInfoDao::takesWrites() {
  if (!db_) return kit::fail(kit::ErrorCode::Io, "the accounts' database is not open");
  auto taken = takesWritesOn(*db_);
  if (!taken) markRefused();
  return taken;
}

std::optional<std::vector<ShareInfoDao::Row>> ShareInfoDao::executeQuery(FixedSql sql,
                                                                         const std::vector<std::string>& values) {
  if (!db_) return std::nullopt;
  return store::valueOf(queryRows(*db_, sql.text, values));
}

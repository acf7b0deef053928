#include "share/ShareInfoDao.h"

#include "kit/Files.h"
#include "kit/Keychain.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "store/SqliteFile.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <mutex>
#include <set>
#include <utility>

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS share_info (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, provider "
    "VARCHAR NOT NULL UNIQUE,token VARCHAR, tokenSec VARCHAR, authType VARCHAR, uid VARCHAR, shareOn "
    "VARCHAR,sharing VARCHAR )";

// The tokens live in the keychain, one entry per provider and kind; the row's token columns
// hold nothing secret.
constexpr const char* kTokenService = "lumora.share_info.token";
constexpr const char* kTokenSecService = "lumora.share_info.tokenSec";

std::mutex gUserDbMutex;
std::shared_ptr<SQLite::Database> gUserDb;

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

// A token as stored: "" when none is, nothing when the keychain cannot give it (logged, once by the
// keychain for a refused file).
std::optional<std::string> storedToken(const char* service, const std::string& provider, const std::string& inRow) {
  // A token a row kept in clear (written before the keychain held them) wins until it is moved.
  if (!inRow.empty()) return inRow;
  auto secret = kit::Keychain::secret(service, provider);
  if (secret) return *secret;
  if (secret.error().code == kit::ErrorCode::NotFound) return std::string();
  if (!kit::Keychain::isRefusal(secret.error()))
    kit::log(kit::LogLevel::Error, "share_info: %s", secret.error().describe().c_str());
  return std::nullopt;
}

// The accounts noted, for the user database they were read from (a process that moves to another
// home starts afresh).
struct Unreadable {
  std::mutex mutex;
  std::filesystem::path database;
  std::set<std::string> providers;
};
Unreadable& unreadable() {
  static Unreadable noted;
  return noted;
}

// A bound account whose tokens cannot be read cannot share, nor be unbound through its client: it
// reads as not bound, and is noted for the screens to tell. Every binding stores a token, so a bound
// account without one lost it, whatever the launch it was lost in: its keychain file refused,
// damaged and set aside, gone, or holding no text for it.
ShareInfo readableAccount(ShareInfo row, const std::optional<std::string>& token,
                          const std::optional<std::string>& tokenSec) {
  const bool lost = !token || !tokenSec || (row.on && token->empty());
  if (!lost) {
    row.token = *token;
    row.tokenSec = *tokenSec;
    return row;
  }
  if (row.on) {
    Unreadable& noted = unreadable();
    std::lock_guard lock(noted.mutex);
    if (noted.database != ShareInfoDao::userDbPath()) {
      noted.database = ShareInfoDao::userDbPath();
      noted.providers.clear();
    }
    noted.providers.insert(row.provider);
  }
  row.on = false;
  row.sharing = false;
  return row;
}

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
      if (kit::Keychain::isRefusal(kept.error())) continue;  // the keychain said why, once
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

// NotFound when the provider has no row.
kit::Result<ShareInfo> readRow(SQLite::Database& db, const std::string& provider) {
  return store::attempt(kWhat, [&]() -> kit::Result<ShareInfo> {
    SQLite::Statement query(db,
                            "select provider, token, tokenSec, authType, uid, shareOn, sharing from share_info "
                            "where provider=? order by id desc limit 1");
    query.bind(1, provider);
    if (!query.executeStep()) return kit::fail(kit::ErrorCode::NotFound, "no share_info row for " + provider);
    // NULL reads as "", and anything but "1" counts as off.
    ShareInfo row{provider,
                  "",
                  "",
                  query.getColumn(3).getString(),
                  query.getColumn(4).getString(),
                  query.getColumn(5).getString() == "1",
                  query.getColumn(6).getString() == "1"};
    const bool markedBound = row.on;
    ShareInfo account =
        readableAccount(std::move(row), storedToken(kTokenService, provider, query.getColumn(1).getString()),
                        storedToken(kTokenSecService, provider, query.getColumn(2).getString()));
    // Unbound in the row at once, so that no later launch, whatever screen it opens, shows it bound.
    if (markedBound && !account.on) {
      query.reset();
      if (store::succeeded(writeNotBound(db, provider)))
        kit::log(kit::LogLevel::Warning, "the %s share account is unbound: its token does not read back",
                 provider.c_str());
    }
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
  // A damaged file is set aside and the accounts start afresh (the user is told once).
  std::shared_ptr<SQLite::Database> db = store::openReplacingDamaged(userDbPath(), "分享账号").db;
  if (!db) {
    kit::logText(kit::LogLevel::Error, "Could not open db.");
    return nullptr;
  }
  store::succeeded(prepareTable(*db));
  return db;
}

ShareInfoDao ShareInfoDao::withOwnConnection() { return ShareInfoDao(store::openDatabase(userDbPath(), false)); }

void ShareInfoDao::setUserDb(std::shared_ptr<SQLite::Database> db) {
  std::lock_guard lock(gUserDbMutex);
  gUserDb = std::move(db);
}

std::shared_ptr<SQLite::Database> ShareInfoDao::userDb() {
  std::lock_guard lock(gUserDbMutex);
  return gUserDb;
}

ShareInfoDao::ShareInfoDao() : db_(userDb()) {}

ShareInfoDao::ShareInfoDao(std::shared_ptr<SQLite::Database> db) : db_(std::move(db)) {}

bool ShareInfoDao::insert(const ShareInfo& info) {
  if (!db_) return false;
  const auto logged = [](const kit::Result<void>& result) {
    if (!result && !kit::Keychain::isRefusal(result.error()))
      kit::log(kit::LogLevel::Error, "share_info: %s", result.error().describe().c_str());
    return result.has_value();
  };
  // The row never says bound without its tokens: tokens given are stored before the row, tokens
  // taken away only once the row is written, so that a refusal of either leaves the account as it
  // was. Tokens the keychain does not take are not written anywhere, least of all in clear.
  const std::pair<const char*, const std::string*> tokens[] = {{kTokenService, &info.token},
                                                               {kTokenSecService, &info.tokenSec}};
  for (const auto& [service, secret] : tokens) {
    if (!secret->empty() && !logged(kit::Keychain::setSecret(service, info.provider, *secret))) return false;
  }
  if (!store::succeeded(writeRow(*db_, info))) return false;
  for (const auto& [service, secret] : tokens) {
    // The row is written: a token left behind is only logged (the next binding replaces it).
    if (secret->empty()) (void)logged(kit::Keychain::removeSecret(service, info.provider));
  }
  return true;
}

std::optional<ShareInfo> ShareInfoDao::loadShareInfo(const std::string& provider) {
  if (!db_) return std::nullopt;
  auto row = readRow(*db_, provider);
  if (!row && row.error().code == kit::ErrorCode::NotFound) return std::nullopt;  // an answer, not a fault
  return store::valueOf(std::move(row));
}

bool ShareInfoDao::switchOff(const std::string& provider) {
  std::optional<ShareInfo> account = loadShareInfo(provider);
  if (!account) return false;
  account->on = false;
  account->sharing = false;
  account->token.clear();
  account->tokenSec.clear();
  return insert(*account);
}

bool ShareInfoDao::markNotBound(const std::string& provider) {
  return db_ && store::succeeded(writeNotBound(*db_, provider));
}

std::set<std::string> ShareInfoDao::takeUnreadableAccounts() {
  Unreadable& noted = unreadable();
  std::lock_guard lock(noted.mutex);
  if (noted.database != userDbPath()) return {};
  return std::exchange(noted.providers, {});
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

std::optional<std::vector<ShareInfoDao::Row>> ShareInfoDao::executeQuery(FixedSql sql,
                                                                         const std::vector<std::string>& values) {
  if (!db_) return std::nullopt;
  return store::valueOf(queryRows(*db_, sql.text, values));
}

#include "store/SqliteFile.h"

#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "store/DamagedStores.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <mutex>
#include <set>
#include <string>

namespace store {

namespace {

bool isLinkWithoutTarget(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return false;
  return !std::filesystem::exists(path, ec) && !ec;
}

// The stores open their files often (a screen, an operation): a lasting fault is logged once a run.
void logOnce(const std::filesystem::path& path, const char* what) {
  static std::mutex mutex;
  static std::set<std::string> told;
  {
    std::lock_guard lock(mutex);
    if (!told.insert(path.string() + what).second) return;
  }
  kit::log(kit::LogLevel::Warning, "%s %s", path.string().c_str(), what);
}

}  // namespace

std::unique_ptr<SQLite::Database> openDatabase(const std::filesystem::path& path, bool create) {
  if (isLinkWithoutTarget(path)) {
    logOnce(path, "not opened: a link whose target is gone");
    return nullptr;
  }
  // SQLite would make a new file readable by everyone (0644): it gets an empty file of the user's
  // alone instead (and an older file is narrowed), whose mode its journal files take too.
  if (create) {
    if (auto made = kit::files::ensurePrivateFile(path); !made) {
      kit::log(kit::LogLevel::Debug, "cannot create %s: %s", path.filename().c_str(), made.error().message.c_str());
    }
  }
  try {
    const int flags = SQLite::OPEN_READWRITE | (create ? SQLite::OPEN_CREATE : 0);
    auto db = std::make_unique<SQLite::Database>(path.string(), flags, kBusyTimeoutMs);
    // SQLite reads the header lazily; a file that is no database fails here, not later.
    SQLite::Statement probe(*db, "SELECT count(*) FROM sqlite_master");
    probe.executeStep();
    return db;
  } catch (const SQLite::Exception& error) {
    kit::log(kit::LogLevel::Debug, "cannot open %s: %s", path.filename().c_str(), error.what());
    return nullptr;
  }
}

bool isSoundDatabase(const std::filesystem::path& path, const char* requiredTable) {
  try {
    SQLite::Database db(path.string(), SQLite::OPEN_READONLY);
    SQLite::Statement check(db, "PRAGMA quick_check");
    return check.executeStep() && check.getColumn(0).getString() == "ok" && db.tableExists(requiredTable);
  } catch (const SQLite::Exception& error) {
    kit::log(kit::LogLevel::Debug, "cannot check %s: %s", path.filename().c_str(), error.what());
    return false;
  }
}

namespace {

// Damaged, as opposed to busy or unreadable for a reason the file does not carry.
bool isDamage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

// Whether the file holds a database SQLite can read: false only when SQLite reports damage.
bool readsAsSound(const std::filesystem::path& path) {
  try {
    SQLite::Database db(path.string(), SQLite::OPEN_READONLY, kBusyTimeoutMs);
    SQLite::Statement check(db, "PRAGMA quick_check");
    if (!check.executeStep()) return false;
    return check.getColumn(0).getString() == "ok";
  } catch (const SQLite::Exception& error) {
    kit::log(kit::LogLevel::Debug, "cannot check %s: %s", path.filename().c_str(), error.what());
    return !isDamage(error.getErrorCode());
  }
}

}  // namespace

bool setAsideDamaged(const std::filesystem::path& path) { return setAsideDamagedAs(path).has_value(); }

std::optional<std::string> setAsideDamagedAs(const std::filesystem::path& path) {
  // Never over an earlier damaged file ("-2", "-3", ... then), which may be all that is left of
  // the user's data; a link stays, the file it names is set aside.
  auto moved = kit::files::setAsideThroughLink(path, "damaged");
  if (!moved || !*moved) {
    kit::log(kit::LogLevel::Error, "%s is damaged and cannot be set aside: %s", path.filename().c_str(),
             moved ? "it is gone" : moved.error().message.c_str());
    return std::nullopt;
  }
  const std::filesystem::path aside = **moved;
  // The journal and the write-ahead log belonged to the damaged file; played into a fresh one
  // they would damage it too.
  for (const char* companion : {"-journal", "-wal", "-shm"}) (void)kit::files::remove(path.string() + companion);
  kit::log(kit::LogLevel::Error, "%s is damaged; set aside as %s, starting afresh", path.filename().c_str(),
           aside.filename().c_str());
  return aside.filename().string();
}

OpenedStore openReplacingDamaged(const std::filesystem::path& path, const std::string& what) {
  OpenedStore opened;
  // A folder in the file's place is no database either; SQLite would only call it unopenable.
  const bool damaged = kit::files::isDirectory(path) || (kit::files::exists(path) && !readsAsSound(path));
  if (damaged) {
    const auto aside = setAsideDamagedAs(path);
    if (!aside) return opened;
    opened.replaced = true;
    opened.asideAs = *aside;
    if (!what.empty()) noteReplacedStore(what, *aside);
  }
  opened.db = openDatabase(path);
  return opened;
}

std::unique_ptr<SQLite::Database> openForOperation(const std::filesystem::path& path, const char* operation) {
  auto db = openDatabase(path);
  if (!db) kit::log(kit::LogLevel::Error, "%s db did not open!", operation);
  return db;
}

kit::Result<std::unique_ptr<SQLite::Database>> tryOpen(const std::filesystem::path& path, bool create) {
  auto db = openDatabase(path, create);
  if (!db) return kit::fail(kit::ErrorCode::Io, path.filename().string() + " does not open as a database");
  return db;
}

kit::Result<void> inTransaction(SQLite::Database& db, const std::function<void(SQLite::Database&)>& write) {
  try {
    SQLite::Transaction transaction(db);
    write(db);
    transaction.commit();
    return {};
  } catch (const SQLite::Exception& error) {
    return kit::fail(kit::ErrorCode::Io, error.what());
  }
}

kit::Result<void> inWriteLockedTransaction(SQLite::Database& db, const std::function<void(SQLite::Database&)>& write) {
  try {
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    write(db);
    transaction.commit();
    return {};
  } catch (const SQLite::Exception& error) {
    return kit::fail(kit::ErrorCode::Io, error.what());
  }
}

bool writeInTransaction(const std::filesystem::path& path, const char* operation, bool logFailure,
                        const std::function<void(SQLite::Database&)>& write) {
  auto db = openForOperation(path, operation);
  if (!db) return false;
  auto written = inTransaction(*db, write);
  if (!written && logFailure) kit::logText(kit::LogLevel::Error, written.error().message);
  return written.has_value();
}

kit::Result<void> execute(SQLite::Database& db, const char* what, const char* sql) {
  return attempt(what, [&]() -> kit::Result<void> {
    db.exec(sql);
    return {};
  });
}

bool succeeded(const kit::Result<void>& result, kit::LogLevel level) {
  if (!result) kit::logText(level, result.error().message);
  return result.has_value();
}

std::filesystem::path documentsFile(const char* name) { return kit::Paths::documents() / name; }

}  // namespace store

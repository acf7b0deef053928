/*
 * Keeps statistics events, one user record and configuration entries in an SQLite file and uploads
 * the events in batches. Methods that need the database put their work on one serial queue, where
 * getDB() opens the connection on the first statement and again after a close. An event row starts
 * as waiting (1), is marked 2 while its batch is with the dispatcher, and is then deleted on
 * success, or set back to waiting or dropped on failure. numStoredEvents_ mirrors the number of
 * waiting rows, so work that changes statuses must recount afterwards.
 */
#include "partners/qq-connect/statistics/MTAStore.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <utility>

#include "kit/Clock.h"
#include "kit/UserDefaults.h"
#include "partners/qq-connect/statistics/MTAConfig.h"
#include "partners/qq-connect/statistics/MTADispatcher.h"
#include "partners/qq-connect/statistics/MTALog.h"
#include "store/SqliteFile.h"

namespace {

constexpr const char* kDbVersionKey = "MTA_SDK_DB_VER";

// "if not exists" lets these run at each open. AUTOINCREMENT keeps an event_id from being reused
// within one file, so the delete after an upload cannot hit a newer event.
constexpr const char* kCreateStatements[] = {
    "create table if not exists events(event_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, content TEXT, "
    "status INTEGER, send_count INTEGER, ts INTEGER)",
    "create table if not exists user(uid TEXT, user_type INTEGER, app_ver TEXT, ts INTEGER, PRIMARY KEY(uid))",
    "create table if not exists config(type INTEGER, content TEXT, md5sum TEXT, version INTEGER, PRIMARY KEY(type))",
};

std::mutex storeMutex;
std::unique_ptr<MTAStore>& storeSlot() {
  static std::unique_ptr<MTAStore> store;
  return store;
}

// Text that is no number gives 0, and values beyond 32 bits wrap: "4294967297" gives 1.
std::uint32_t toUint32(const std::string& text) {
  return static_cast<std::uint32_t>(std::strtoull(text.c_str(), nullptr, 10));
}

}  // namespace

// Made under the lock, so two first callers get the same store. The constructor only queues its
// database work, so the lock is not held while the file opens.
MTAStore& MTAStore::getInstance() {
  std::lock_guard lock(storeMutex);
  if (!storeSlot()) storeSlot() = std::make_unique<MTAStore>();
  return *storeSlot();
}

MTAStore* MTAStore::existingInstance() {
  std::lock_guard lock(storeMutex);
  return storeSlot().get();
}

// The slot is emptied under the lock, but the wait happens outside it: queued work that calls
// getInstance() would otherwise block on storeMutex until the wait ran out.
void MTAStore::reset() {
  std::unique_ptr<MTAStore> store;
  {
    std::lock_guard lock(storeMutex);
    store = std::move(storeSlot());
  }
  if (store) (void)store->waitUntilIdle(std::chrono::seconds(30));
}

MTAStore::MTAStore() {
  if (kit::UserDefaults::standard().integerForKey(kDbVersionKey) == 0) {
    kit::UserDefaults::standard().set(kDbVersionKey, 1);
    (void)kit::UserDefaults::standard().synchronize();
  }
  // First in the serial queue, so none of this store's own batches is in an upload when rows
  // marked 2 go back to 1. Run later, it would make events under way be sent twice.
  enqueue([this] {
    if (!getDB()) {
      MTA_LOG("NULL database to init table.");
      return;
    }
    // An upload the end of the process cut short is sent again.
    updateDatabase("update events set status=?  where status = ?", {1LL, 2LL});
    recount();
  });
}

// Queued work uses this object, so the queue gets up to 30 seconds to finish before the connection
// goes.
MTAStore::~MTAStore() {
  (void)queue_.waitUntilAllDone(std::chrono::seconds(30));
  closeDB();
}

void MTAStore::enqueue(std::function<void()> work) {
  queue_.add([work = std::move(work)](const kit::CancelFlag&) { work(); });
}

// Captures by reference hold because the caller stays here until the work is done. On the queue's
// own thread the work runs directly: queued, it would wait behind the very operation that waits
// for it.
void MTAStore::runAndWait(const std::function<void()>& work) {
  if (queue_.isCurrent()) return work();
  std::promise<void> done;
  auto finished = done.get_future();
  queue_.add([&](const kit::CancelFlag&) {
    work();
    done.set_value();
  });
  finished.wait();
}

bool MTAStore::waitUntilIdle(std::chrono::milliseconds limit) { return queue_.waitUntilAllDone(limit); }

// For the queue's thread. Null means that this attempt to open failed; the next statement tries
// again.
SQLite::Database* MTAStore::getDB() {
  if (db_) return db_.get();
  const auto file = store::documentsFile(kMTADatabaseFile);
  // A damaged file (or a folder in its place) is set aside, logged, and the events start afresh:
  // the user is not told of statistics.
  db_ = store::openReplacingDamaged(file, "").db;
  if (!db_) {
    MTA_LOG("open sqlite db failed.");
    // The line above is the one log readers know; whoever mends the home needs the file's name too.
    if (!std::exchange(toldNotOpened_, true)) {
      MTA_LOG("statistics store %s does not open", file.filename().c_str());
    }
    return nullptr;
  }
  MTA_DEBUG("open sqlite db ok.");
  initDB();
  return db_.get();
}

// Speaks to db_ directly: through updateDatabase(), damage would lead into handleFailure(), which
// replaces db_ in the middle of these statements. A table that fails is logged and the next one
// still tried.
void MTAStore::initDB() {
  // One event is one statement: with a write-ahead log a commit does not wait for the disk each time.
  try {
    db_->exec("PRAGMA journal_mode=WAL");
    db_->exec("PRAGMA synchronous=NORMAL");
  } catch (const SQLite::Exception& error) {
    MTA_LOG("Failed to execute sql:%s for reason:%s", "PRAGMA journal_mode", error.what());
  }
  for (const char* statement : kCreateStatements) {
    try {
      db_->exec(statement);
    } catch (const SQLite::Exception& error) {
      MTA_LOG("Failed to execute sql:%s for reason:%s", statement, error.what());
    }
  }
}

void MTAStore::closeDB() { db_.reset(); }

void MTAStore::close() {
  enqueue([this] { closeDB(); });
}

// Returns the failed statement's code even when a fresh database was opened, so the caller still
// sees a failure; the statement is not run again.
int MTAStore::handleFailure(const std::string& sql, int code, const char* message) {
  MTA_LOG("Failed to execute sql:%s for reason:%s", sql.c_str(), message);
  // Extended codes carry the primary one in their low byte: 267 (SQLITE_CORRUPT_VTAB) & 0xff is
  // 11, SQLITE_CORRUPT.
  const int primary = code & 0xff;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
    // Damage found while in use is set aside as at the first open, and the events start afresh.
    closeDB();
    // The connection is closed before the file is moved, and the failed Statement is already gone,
    // destroyed when the exception left its try block.
    if (store::setAsideDamaged(store::documentsFile(kMTADatabaseFile)) && getDB()) recount();
  }
  return code;
}

// Gives SQLITE_OK, the SQLite error code, or -1 when the database does not open. Placeholders are
// numbered from 1, so binds[0] goes to index 1.
int MTAStore::updateDatabase(const std::string& sql, const std::vector<Bind>& binds) {
  SQLite::Database* db = getDB();
  if (!db) return -1;
  try {
    SQLite::Statement statement(*db, sql);
    for (std::size_t i = 0; i < binds.size(); ++i) {
      const int index = static_cast<int>(i + 1);
      if (const auto* number = std::get_if<long long>(&binds[i]))
        statement.bind(index, static_cast<int64_t>(*number));
      else
        statement.bind(index, std::get<std::string>(binds[i]));
    }
    statement.exec();
    return SQLITE_OK;
  } catch (const SQLite::Exception& error) {
    return handleFailure(sql, error.getErrorCode(), error.what());
  }
}

// nullopt means that the query failed, an empty vector that it found nothing; loadUser() depends
// on the difference. Values come back as text, and rows whose first column is NULL are left out.
std::optional<std::vector<MTAStore::Row>> MTAStore::query(const std::string& sql, const std::vector<Bind>& binds) {
  SQLite::Database* db = getDB();
  if (!db) return std::nullopt;
  try {
    SQLite::Statement statement(*db, sql);
    for (std::size_t i = 0; i < binds.size(); ++i) {
      const int index = static_cast<int>(i + 1);
      if (const auto* number = std::get_if<long long>(&binds[i]))
        statement.bind(index, static_cast<int64_t>(*number));
      else
        statement.bind(index, std::get<std::string>(binds[i]));
    }
    std::vector<Row> rows;
    while (statement.executeStep()) {
      if (statement.getColumn(0).isNull()) continue;
      Row row;
      for (int c = 0; c < statement.getColumnCount(); ++c) row.push_back(statement.getColumn(c).getString());
      rows.push_back(std::move(row));
    }
    return rows;
  } catch (const SQLite::Exception& error) {
    handleFailure(sql, error.getErrorCode(), error.what());
    return std::nullopt;
  }
}

void MTAStore::recount() {
  auto rows = query("select count(*) from events where status=?", {1LL});
  const std::uint32_t count = rows && rows->size() == 1 && rows->front().size() == 1 ? toUint32(rows->front()[0]) : 0;
  numStoredEvents_ = count;
  MTA_DEBUG("%u unsent events.", count);
}

std::uint32_t MTAStore::getStoredEventsNum() {
  std::uint32_t count = 0;
  runAndWait([&] {
    recount();
    count = numStoredEvents_;
  });
  return count;
}

// At the limit, all rows sharing the smallest ts go: of ts 100, 100 and 105, the first two are
// erased. The completion runs on the queue's thread, whether or not the insert succeeded.
void MTAStore::storeEvent(std::shared_ptr<const MTAEvent> event, std::function<void()> completion) {
  enqueue([this, event = std::move(event), completion = std::move(completion)] {
    if (numStoredEvents_ >= MTAConfig::getInstance().maxStoreEventCount) {
      MTA_LOG("Too many events stored in db, erase oldest event");
      updateDatabase("delete from events where ts in (select min(ts) from events)");
      recount();  // the erase lowers the count, so the next event does not erase again
    }
    const std::string json = event->toJsonString();
    if (updateDatabase("insert into events(content, status, send_count,ts) values(?, ?, ?, ?)",
                       {json, 1LL, 0LL, static_cast<long long>(event->ts)}) == SQLITE_OK)
      ++numStoredEvents_;
    if (completion) completion();
  });
}

std::vector<MTAStoreEvent> MTAStore::loadBatch() {
  std::vector<MTAStoreEvent> events;
  auto rows = query("select event_id, content, status, send_count,ts from events where status = ? order by ts limit ?",
                    {1LL, static_cast<long long>(MTAConfig::getInstance().maxLoadEventCount)});
  if (!rows) return events;
  for (const Row& row : *rows) {
    if (row.size() != 5) continue;
    events.push_back({toUint32(row[4]), toUint32(row[0]), row[1], toUint32(row[2]), toUint32(row[3])});
  }
  return events;
}

std::vector<MTAStoreEvent> MTAStore::loadCachedEvents() {
  std::vector<MTAStoreEvent> events;
  runAndWait([&] { events = loadBatch(); });
  return events;
}

// Two or more events share one transaction and so one commit; a single statement is its own
// transaction. Callers leave their loop at the first failure, and END still runs so that the
// transaction does not stay open.
void MTAStore::inBatch(std::size_t size, const std::function<void()>& statements) {
  const bool bracket = size >= 2;
  if (bracket) updateDatabase("BEGIN TRANSACTION");
  statements();
  if (bracket) updateDatabase("END TRANSACTION");
  recount();
}

void MTAStore::deleteEvents(const std::vector<MTAStoreEvent>& events) {
  inBatch(events.size(), [&] {
    for (const MTAStoreEvent& e : events)
      if (updateDatabase("delete from events where event_id = ?", {static_cast<long long>(e.eventId)}) != SQLITE_OK)
        break;
  });
}

void MTAStore::updateEvents(const std::vector<MTAStoreEvent>& events, int status) {
  inBatch(events.size(), [&] {
    for (const MTAStoreEvent& e : events)
      if (updateDatabase("update events set status = ? where event_id = ?",
                         {static_cast<long long>(status), static_cast<long long>(e.eventId)}) != SQLITE_OK)
        break;
  });
}

// With a limit of 3, events with sendCount 0 or 1 wait again with 1 or 2, while one with 2 reaches
// 3 and is deleted: it is dropped at its third failed upload.
void MTAStore::updateSendFailedEvents(const std::vector<MTAStoreEvent>& events) {
  const std::uint32_t limit = MTAConfig::getInstance().maxSendRetryCount;
  inBatch(events.size(), [&] {
    for (const MTAStoreEvent& e : events) {
      const std::uint32_t count = e.sendCount + 1;
      const int result =
          count < limit ? updateDatabase("update events set status=?,send_count=? where event_id = ?",
                                         {1LL, static_cast<long long>(count), static_cast<long long>(e.eventId)})
                        : updateDatabase("delete from events where event_id = ?", {static_cast<long long>(e.eventId)});
      if (result != SQLITE_OK) break;
    }
  });
}

void MTAStore::sendCachedEvents(int count) {
  // Asked after every event sent at once: with nothing stored and nothing queued that could
  // store one, the batch would find nothing, so the store's thread is not woken for it.
  if (numStoredEvents_ == 0 && pending() == 0) return;
  enqueue([this, count] { sendBatch(count); });
}

// count steers what follows a successful upload, not the batch size, which loadBatch() sets. With
// batches of 30, -1 goes on until nothing waits, 0 stops after one batch, and 50 continues with
// 20; from there further batches follow while at least 20 events wait. A failed upload ends the
// chain.
void MTAStore::sendBatch(int count) {
  if (!MTAConfig::getInstance().statEnable || numStoredEvents_ == 0) return;
  std::vector<MTAStoreEvent> batch = loadBatch();
  // Marked 2 before the send, so a loadBatch() that runs during the upload does not pick the same
  // events again.
  updateEvents(batch, 2);
  if (batch.empty()) return;
  std::vector<std::string> contents;
  for (const MTAStoreEvent& e : batch) contents.push_back(e.content);
  MTADispatcher::getInstance().send(std::move(contents), [this, batch, count](bool sent) {
    // On the dispatcher's queue: only queue further store work.
    if (!sent) {
      enqueue([this, batch] { updateSendFailedEvents(batch); });
      return;
    }
    enqueue([this, batch, count] {
      deleteEvents(batch);
      const int size = static_cast<int>(batch.size());
      if (count < 0)
        sendBatch(-1);
      else if (count >= 1 && count > size)
        sendBatch(count - size);
      else if (count >= 1 && numStoredEvents_ >= static_cast<std::uint32_t>(count))
        sendBatch(count);
    });
  });
}

// Without a row, makes one of type 0 from the device id, app version and current time, and returns
// it even if the insert fails. A failed query or more than one row gives nullopt.
std::optional<User> MTAStore::loadUser() {
  std::optional<User> user;
  runAndWait([&] {
    auto rows = query("select uid,user_type,app_ver,ts from user");
    if (!rows || rows->size() > 1) return;
    if (rows->empty()) {
      User fresh;
      fresh.uid = mtaDeviceId();
      fresh.appVer = MTAHelper::getInstance().getEnv().app_version;
      fresh.tagTime = static_cast<std::uint32_t>(kit::wholeSecondsSince1970());
      updateDatabase("insert into user values(?, ?, ?, ?)",
                     {fresh.uid, 0LL, fresh.appVer, static_cast<long long>(fresh.tagTime)});
      user = fresh;
      return;
    }
    const Row& row = rows->front();
    if (row.size() != 4) return;
    user = User{static_cast<std::int32_t>(std::strtol(row[1].c_str(), nullptr, 10)), row[2], row[0], toUint32(row[3])};
  });
  return user;
}

// An update, not an insert: without a row for this uid, which loadUser() makes, it changes
// nothing.
void MTAStore::storeUser(const User& user) {
  enqueue([this, user] {
    updateDatabase(
        "update user set user_type = ?, app_ver = ?, ts = ? where uid = ?",
        {static_cast<long long>(user.userType), user.appVer, static_cast<long long>(user.tagTime), user.uid});
  });
}

void MTAStore::storeConfig(const MTADataConfig& config) {
  enqueue([this, config] {
    updateDatabase(
        "replace into config(type, content, md5sum, version) values(?, ?, ?, ?)",
        {static_cast<long long>(config.type), config.content, config.md5, static_cast<long long>(config.version)});
  });
}

// Rows are gathered on the queue, and the callback runs after that work is done, so a slow
// callback does not hold up other store work when the caller is on another thread.
void MTAStore::loadConfig(const std::function<void(const MTADataConfig&)>& each) {
  std::vector<MTADataConfig> configs;
  runAndWait([&] {
    auto rows = query("select type, content, md5sum, version from config;");
    if (!rows) return;
    for (const Row& row : *rows) {
      if (row.size() != 4) continue;
      configs.push_back({row[2], toUint32(row[3]), toUint32(row[0]), row[1]});
    }
  });
  for (const MTADataConfig& config : configs) each(config);
}

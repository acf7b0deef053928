#pragma once
// Opening SQLite files for the stores, and the pieces their helpers are built from. Nothing here
// throws: SQLiteCpp's exceptions end in `attempt` (or the open and transaction helpers) as errors.

#include "kit/Log.h"
#include "kit/Result.h"

#include <SQLiteCpp/Database.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace store {

// How long a statement waits for another connection's lock before it fails.
constexpr int kBusyTimeoutMs = 2000;

// Opens (creating it, mode 0600, when missing and `create` is set) the file and checks that it is
// an SQLite database. Null when it does not open or is not a database, and when the path is a link
// whose target is gone: that is no absence (a disk not mounted), and a file made there would be
// hidden, with what was written to it, once the user's own comes back.
std::unique_ptr<SQLite::Database> openDatabase(const std::filesystem::path& path, bool create = true);

// True when the file opens as an SQLite database, passes SQLite's quick integrity check and has the
// table (an empty file is a sound empty database to SQLite).
bool isSoundDatabase(const std::filesystem::path& path, const char* requiredTable);

// A store's file as its store opens it at start-up.
struct OpenedStore {
  std::unique_ptr<SQLite::Database> db;  // null when not even a fresh file opens
  bool replaced = false;                 // the file was damaged: set aside, a fresh one made
  std::string asideAs;                   // the name it was set aside as ("cook_collect.db.damaged")
};

// openDatabase for a store's start-up. A file that SQLite reads as no database or as damaged (its
// quick check fails) is kept for inspection as "<name>.damaged" ("-2", "-3", ... beside an older
// one, which never gives way; through a link, the file it names), logged, and a fresh file is made in its place, so that the feature works again; so is a
// folder in the file's place. `what` names the contents for the user (store/DamagedStores.h); an
// empty one is for a store the user does not see, whose damage is only logged. A file that does not
// open for another reason (busy, or no right to read it) is left alone: null `db`.
OpenedStore openReplacingDamaged(const std::filesystem::path& path, const std::string& what);
// Moves a damaged file (or folder) aside as "<name>.damaged" (kit::files::setAsideThroughLink),
// removes its journal and write-ahead log, and logs it. False (logged) when it could not be moved.
bool setAsideDamaged(const std::filesystem::path& path);
// The same, answering the name it was set aside as; nothing (logged) when it could not be moved.
std::optional<std::string> setAsideDamagedAs(const std::filesystem::path& path);

// openDatabase, logging "<operation> db did not open!" when it fails.
std::unique_ptr<SQLite::Database> openForOperation(const std::filesystem::path& path, const char* operation);

// The helpers the stores build on report what went wrong as a kit::Result; only a store's outer
// functions turn an error into the value their callers expect (false, nullopt, an empty list).
//
// openDatabase as a result: Io when the file does not open or is not a database.
kit::Result<std::unique_ptr<SQLite::Database>> tryOpen(const std::filesystem::path& path, bool create = true);
// Runs `write` in a transaction on `db`: all of it or, when a statement fails, none of it (the error
// carries the database's message alone).
kit::Result<void> inTransaction(SQLite::Database& db, const std::function<void(SQLite::Database&)>& write);

// The same, the file's write lock taken as the transaction begins: another connection's write
// waits until this one ends, so that what `write` reads holds for what it writes.
kit::Result<void> inWriteLockedTransaction(SQLite::Database& db, const std::function<void(SQLite::Database&)>& write);

// Opens the file for one write and runs it in a transaction. A failing statement rolls everything
// back and, with logFailure, logs the database's message alone. False when it did not open or failed.
bool writeInTransaction(const std::filesystem::path& path, const char* operation, bool logFailure,
                        const std::function<void(SQLite::Database&)>& write);

// Runs SQL that binds no values; Io naming `what` when it fails.
kit::Result<void> execute(SQLite::Database& db, const char* what, const char* sql);

// An outer function's view of a helper's result: whether it succeeded, with the reason logged at
// `level` when it did not.
bool succeeded(const kit::Result<void>& result, kit::LogLevel level = kit::LogLevel::Error);

// Documents/name: where the app's databases live.
std::filesystem::path documentsFile(const char* name);

}  // namespace store

namespace store {

// Runs `work` (which returns a kit::Result) and turns an exception of SQLiteCpp into an Io error
// that names `what`: the one place where a store's helpers leave exceptions behind.
template <class Work>
auto attempt(const char* what, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::exception& error) {
    return kit::fail(kit::ErrorCode::Io, std::string(what) + ": " + error.what());
  }
}

// succeeded() for a helper that gives a value: the value, or nullopt with the reason logged.
template <class T>
std::optional<T> valueOf(kit::Result<T> result, kit::LogLevel level = kit::LogLevel::Error) {
  if (result) return std::move(*result);
  kit::logText(level, result.error().message);
  return std::nullopt;
}

}  // namespace store

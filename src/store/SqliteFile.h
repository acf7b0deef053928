#pragma once
// Opening SQLite files for the stores. Every store catches SQLiteCpp's exceptions at its own
// boundary; these helpers never throw.

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace store {

// How long a statement waits for another connection's lock before it fails.
constexpr int kBusyTimeoutMs = 2000;

// Opens (creating it, mode 0600, when missing and `create` is set) the file and checks that it is
// an SQLite database. Null when it does not open or is not a database.
std::unique_ptr<SQLite::Database> openDatabase(const std::filesystem::path& path, bool create = true);

// True when the file opens as an SQLite database, passes SQLite's quick integrity check and has the
// table (an empty file is a sound empty database to SQLite).
bool isSoundDatabase(const std::filesystem::path& path, const char* requiredTable);

// openDatabase, logging "<operation> db did not open!" when it fails.
std::unique_ptr<SQLite::Database> openForOperation(const std::filesystem::path& path, const char* operation);

// Opens the file for one write and runs it in a transaction. A failing statement rolls everything
// back and, with logFailure, logs the database's message alone. False when it did not open or failed.
bool writeInTransaction(const std::filesystem::path& path, const char* operation, bool logFailure,
                        const std::function<void(SQLite::Database&)>& write);

// Documents/name: where the app's databases live.
std::filesystem::path documentsFile(const char* name);

}  // namespace store

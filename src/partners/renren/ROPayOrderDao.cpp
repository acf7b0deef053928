/*
 * Stores pay orders in SQLite and reads them back as records of optional text. The DAO opens the
 * database once in its constructor and keeps the connection for its lifetime. Its methods ask for
 * that connection first and return an empty result or false when there is none, so a failed open
 * does not stop the caller. SQL exceptions are caught and logged inside the methods. An absent
 * field is stored as NULL and comes back absent, which keeps it distinct from empty text.
 */
#include "partners/renren/ROPayOrderDao.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "kit/Log.h"
#include "store/SqliteFile.h"

namespace {

constexpr const char* kDatabaseFile = "RenrenPayRecord.db";
// IF NOT EXISTS leaves a table already in the file as it is, so a column added here does not reach
// databases made earlier.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS ORDERS (ORDERNUM TEXT PRIMARY KEY,APPID TEXT,TRADINGVOLUME TEXT,ORDERTIME TEXT,"
    "SERIALNUM TEXT,USERID TEXT,LOCALORDERSTATUS TEXT,SERVERORDERSTATUS TEXT,PAYENCODE TEXT,DESCRIPTION TEXT,"
    "CHECKCODE TEXT,ISTESTORDER TEXT,PAYSTATUSCODE TEXT,PAYMENT TEXT);";
// A stored number is replaced field by field, all but the pay status code: a repaired order stays
// marked as repaired when its record is written again.
constexpr const char* kInsert =
    "INSERT INTO ORDERS (APPID, TRADINGVOLUME, ORDERNUM, ORDERTIME, SERIALNUM, USERID, LOCALORDERSTATUS, "
    "SERVERORDERSTATUS, PAYENCODE, DESCRIPTION, ISTESTORDER, CHECKCODE, PAYMENT) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?) "
    "ON CONFLICT(ORDERNUM) DO UPDATE SET APPID=excluded.APPID, TRADINGVOLUME=excluded.TRADINGVOLUME, "
    "ORDERTIME=excluded.ORDERTIME, SERIALNUM=excluded.SERIALNUM, USERID=excluded.USERID, "
    "LOCALORDERSTATUS=excluded.LOCALORDERSTATUS, SERVERORDERSTATUS=excluded.SERVERORDERSTATUS, "
    "PAYENCODE=excluded.PAYENCODE, DESCRIPTION=excluded.DESCRIPTION, ISTESTORDER=excluded.ISTESTORDER, "
    "CHECKCODE=excluded.CHECKCODE, PAYMENT=excluded.PAYMENT";
// Writes the seven listed columns whether or not the record has them: an order without a payment
// sets PAYMENT to NULL. The application, the user, the local status, the description, the test
// flag and the check code keep their stored values.
constexpr const char* kUpdate =
    "UPDATE ORDERS SET TRADINGVOLUME=?, SERIALNUM=?,SERVERORDERSTATUS=?, ORDERTIME=?, PAYENCODE=?, PAYMENT=?, "
    "PAYSTATUSCODE=? WHERE ORDERNUM=?";

// SQLite numbers its placeholders from 1, so the callers raise their counter before passing it.
void bindText(SQLite::Statement& statement, int index, const std::optional<std::string>& value) {
  if (value)
    statement.bind(index, *value);
  else
    statement.bind(index);  // NULL
}

// Columns are found by name, so "SELECT *" works whatever order the table has them in. The NULL
// test comes first because getString() would turn NULL into empty text.
std::optional<std::string> textColumn(SQLite::Statement& statement, const char* name) {
  const SQLite::Column column = statement.getColumn(name);
  if (column.isNull()) return std::nullopt;
  return column.getString();
}

ROPayOrderInfo orderFromRow(SQLite::Statement& row) {
  ROPayOrderInfo order;
  order.appID = textColumn(row, "APPID");
  order.tradingVolume = textColumn(row, "TRADINGVOLUME");
  order.orderNum = textColumn(row, "ORDERNUM");
  order.orderTime = textColumn(row, "ORDERTIME");
  order.serialNum = textColumn(row, "SERIALNUM");
  order.userID = textColumn(row, "USERID");
  order.localOrderStatus = textColumn(row, "LOCALORDERSTATUS");
  order.serverOrderStatus = textColumn(row, "SERVERORDERSTATUS");
  order.description = textColumn(row, "DESCRIPTION");
  order.payment = textColumn(row, "PAYMENT");
  order.payEncode = textColumn(row, "PAYENCODE");
  order.orderCheckCode = textColumn(row, "CHECKCODE");
  order.isTestOrder = textColumn(row, "ISTESTORDER");
  order.payStatusCode = textColumn(row, "PAYSTATUSCODE");
  return order;
}

void logStatementError(const std::exception& error, SQLite::Database* db) {
  kit::log(kit::LogLevel::Error, "Err %d: %s", db ? db->getErrorCode() : -1, error.what());
}

}  // namespace

ROPayDB::ROPayDB() = default;

ROPayDB::~ROPayDB() { closeDatabase(); }

// Leaves db_ null on either failure, which is the state the DAO's methods test for. Calling it
// again replaces the connection.
bool ROPayDB::initDatabase() {
  db_ = store::openDatabase(store::documentsFile(kDatabaseFile));
  if (!db_) {
    kit::logText(kit::LogLevel::Error, "Failed to open database.");
    return false;
  }
  try {
    db_->exec(kCreateTable);
  } catch (const std::exception&) {
    closeDatabase();
    kit::logText(kit::LogLevel::Error, "Failed to Create table.");
    return false;
  }
  return true;
}

void ROPayDB::closeDatabase() { db_.reset(); }

// The result of initDatabase() is not needed here, since a failure shows later as a null
// getDatabase().
ROPayOrderDao::ROPayOrderDao() : dbManager_(std::make_unique<ROPayDB>()) { dbManager_->initDatabase(); }

ROPayOrderDao::~ROPayOrderDao() = default;

std::vector<ROPayOrderInfo> ROPayOrderDao::queryOrderWithUserID(const std::string& userId) {
  std::vector<ROPayOrderInfo> orders;
  SQLite::Database* db = dbManager_->getDatabase();
  if (!db) return orders;
  try {
    SQLite::Statement query(*db, "SELECT * FROM ORDERS WHERE USERID=?");
    query.bind(1, userId);
    while (query.executeStep()) orders.push_back(orderFromRow(query));
  } catch (const std::exception& error) {
    logStatementError(error, db);
    // Drops the rows read before the error, so the caller gets the whole list or an empty one, not
    // a part of it.
    orders.clear();
  }
  return orders;
}

std::optional<ROPayOrderInfo> ROPayOrderDao::getOrderWithOrderNum(const std::string& orderNum) {
  SQLite::Database* db = dbManager_->getDatabase();
  if (!db) return std::nullopt;
  try {
    SQLite::Statement query(*db, "SELECT * FROM ORDERS WHERE ORDERNUM=?");
    query.bind(1, orderNum);
    // ORDERNUM is the primary key, so one step is enough: a number matches at most one row.
    if (query.executeStep()) return orderFromRow(query);
  } catch (const std::exception& error) {
    logStatementError(error, db);
  }
  return std::nullopt;
}

void ROPayOrderDao::insertWithPayRecord(const ROPayOrderInfo& order) {
  SQLite::Database* db = dbManager_->getDatabase();
  if (!db) return;
  try {
    SQLite::Statement insert(*db, kInsert);
    int i = 0;
    // The order of this list must match the column list in kInsert, since values are bound by
    // position; note that the test flag comes before the check code. The pay status code is not
    // among the thirteen, so a new row starts with NULL there, and updateOrderWithRecord() is the
    // method that sets it.
    for (const auto* field : {&order.appID, &order.tradingVolume, &order.orderNum, &order.orderTime, &order.serialNum,
                              &order.userID, &order.localOrderStatus, &order.serverOrderStatus, &order.payEncode,
                              &order.description, &order.isTestOrder, &order.orderCheckCode, &order.payment})
      bindText(insert, ++i, *field);
    insert.exec();
  } catch (const std::exception& error) {
    logStatementError(error, db);
  }
}

bool ROPayOrderDao::updateOrderWithRecord(const ROPayOrderInfo& order) {
  SQLite::Database* db = dbManager_->getDatabase();
  if (!db) return false;
  try {
    SQLite::Statement update(*db, kUpdate);
    int i = 0;
    // Seven values for the SET list in kUpdate, then the order number for its WHERE clause, which
    // must stay last. An order without a number matches no row, because a comparison with NULL is
    // not true in SQL.
    for (const auto* field : {&order.tradingVolume, &order.serialNum, &order.serverOrderStatus, &order.orderTime,
                              &order.payEncode, &order.payment, &order.payStatusCode, &order.orderNum})
      bindText(update, ++i, *field);
    // exec() returns the number of rows changed, so an unknown order number gives false without an
    // error being logged.
    return update.exec() > 0;
  } catch (const std::exception& error) {
    logStatementError(error, db);
    return false;
  }
}

bool ROPayOrderDao::deleteOrderWithUserID(const std::string& userId) {
  SQLite::Database* db = dbManager_->getDatabase();
  if (!db) return false;
  try {
    SQLite::Statement remove(*db, "DELETE FROM ORDERS WHERE USERID = ?");
    remove.bind(1, userId);
    remove.exec();
    // Success means that the statement ran: a user without orders also gives true.
    return true;
  } catch (const std::exception& error) {
    logStatementError(error, db);
    return false;
  }
}

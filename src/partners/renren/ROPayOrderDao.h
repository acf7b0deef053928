#pragma once
// The pay module's order store: the table ORDERS in Documents/"RenrenPayRecord.db". Every value is
// bound, never written into a statement. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "partners/renren/ROPayOrderInfo.h"

namespace SQLite {
class Database;
}

// Opens the file and makes the table.
class ROPayDB {
 public:
  ROPayDB();
  ~ROPayDB();
  // False (logged) when the file does not open or the table cannot be made.
  bool initDatabase();
  void closeDatabase();
  SQLite::Database* getDatabase() const { return db_.get(); }

 private:
  std::unique_ptr<SQLite::Database> db_;
};

class ROPayOrderDao {
 public:
  ROPayOrderDao();
  ~ROPayOrderDao();

  // The user's orders in the order the database returns them; empty when none or on an error.
  std::vector<ROPayOrderInfo> queryOrderWithUserID(const std::string& userId);
  // The order with the number, or none.
  std::optional<ROPayOrderInfo> getOrderWithOrderNum(const std::string& orderNum);
  // Inserts the order, or replaces the stored one of the same number keeping its pay status code.
  void insertWithPayRecord(const ROPayOrderInfo& order);
  // The server's fields of a stored order; false when no row changed or on an error.
  bool updateOrderWithRecord(const ROPayOrderInfo& order);
  bool deleteOrderWithUserID(const std::string& userId);

  ROPayDB& dbManager() { return *dbManager_; }

 private:
  std::unique_ptr<ROPayDB> dbManager_;
};

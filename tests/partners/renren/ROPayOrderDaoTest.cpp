// The pay order store on a real SQLite file in a fresh home.

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include "kit/Paths.h"
#include "partners/renren/ROPayOrderDao.h"
#include "support/TempHome.h"

namespace {

// Drives the pay order store through its dao: orders go in with insertWithPayRecord, server
// results are merged with updateOrderWithRecord, and lookups by order number or user id read them
// back. The first test also opens the SQLite file beside the dao to see what really landed in the
// table. sampleOrder supplies the local side of an order and leaves the server's fields, such as
// payStatusCode and serialNum, unset; the NULL check and the update test depend on that gap. The
// last test puts plain text where the database belongs and expects empty answers in place of
// exceptions.
ROPayOrderInfo sampleOrder(const std::string& number, const std::string& user) {
  ROPayOrderInfo order;
  order.appID = "648203";
  order.tradingVolume = "10";
  order.orderNum = number;
  order.orderTime = "1700000000";
  order.userID = user;
  order.localOrderStatus = "订单失败";
  // The quotes and the closing parenthesis would end a value and its statement if the text were
  // spliced into SQL, so reading the order back equal shows it was stored as plain data.
  order.description = "chef's \"special\"'); DROP TABLE ORDERS;--";
  order.payment = "人人豆";
  order.orderCheckCode = "c0de";
  order.isTestOrder = "false";
  return order;
}

class ROPayOrderDaoTest : public testsupport::KitTest {};

TEST_F(ROPayOrderDaoTest, StoresReadsAndListsOrdersWithQuotesInTheirValues) {
  ROPayOrderDao dao;
  const ROPayOrderInfo first = sampleOrder("1648212010101010001", "200000001");
  const ROPayOrderInfo second = sampleOrder("1648212010101010002", "200000001");
  dao.insertWithPayRecord(first);
  dao.insertWithPayRecord(second);
  dao.insertWithPayRecord(sampleOrder("1648212010101010003", "o'brien"));

  EXPECT_EQ(dao.getOrderWithOrderNum(*first.orderNum), first);
  // Both orders share one order time, so the expected sequence is that of insertion as well as of
  // order number.
  EXPECT_EQ(dao.queryOrderWithUserID("200000001"), (std::vector<ROPayOrderInfo>{first, second}));
  ASSERT_EQ(dao.queryOrderWithUserID("o'brien").size(), 1u) << "ids from outside are bound, not written in";
  EXPECT_TRUE(dao.queryOrderWithUserID("' OR '1'='1").empty());
  EXPECT_TRUE(dao.queryOrderWithUserID("nobody").empty());

  // The file is the one other versions read: Documents/RenrenPayRecord.db, table ORDERS.
  SQLite::Database file((kit::Paths::documents() / "RenrenPayRecord.db").string());
  EXPECT_EQ(file.execAndGet("SELECT COUNT(*) FROM ORDERS").getInt(), 3);
  EXPECT_TRUE(file.execAndGet("SELECT PAYSTATUSCODE FROM ORDERS LIMIT 1").isNull()) << "absent is stored as NULL";
}

TEST_F(ROPayOrderDaoTest, UpdatesKeepTheLocalFieldsAndReinsertsKeepTheRepairedMark) {
  ROPayOrderDao dao;
  ROPayOrderInfo order = sampleOrder("1648212010101010001", "200000001");
  dao.insertWithPayRecord(order);

  ROPayOrderInfo result;
  // The result names its order by number alone and carries no user id, description or check code;
  // those unset fields must not blank the stored ones.
  result.orderNum = order.orderNum;
  result.tradingVolume = "12";
  result.serialNum = "B1";
  result.serverOrderStatus = "支付成功";
  result.orderTime = "1700000005";
  result.payEncode = "e";
  result.payment = "余额";
  result.payStatusCode = "102";
  ASSERT_TRUE(dao.updateOrderWithRecord(result));
  auto stored = dao.getOrderWithOrderNum(*order.orderNum);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->serialNum, "B1");
  EXPECT_EQ(stored->payStatusCode, "102");
  EXPECT_EQ(stored->description, order.description) << "the local fields stay";
  EXPECT_EQ(stored->orderCheckCode, order.orderCheckCode);
  EXPECT_EQ(stored->localOrderStatus, "订单失败");

  // Writing the order again (a new pay page for it) keeps it marked as repaired.
  order.tradingVolume = "15";
  // The order passed here still has no payStatusCode, so the 102 read back below can come only
  // from the row already stored.
  dao.insertWithPayRecord(order);
  stored = dao.getOrderWithOrderNum(*order.orderNum);
  EXPECT_EQ(stored->tradingVolume, "15");
  EXPECT_EQ(stored->payStatusCode, "102");

  // An order the store does not hold reads as none and updates nothing.
  result.orderNum = "1999";
  EXPECT_FALSE(dao.updateOrderWithRecord(result));
  EXPECT_FALSE(dao.getOrderWithOrderNum("1999"));

  EXPECT_TRUE(dao.deleteOrderWithUserID("200000001"));
  EXPECT_TRUE(dao.queryOrderWithUserID("200000001").empty());
}

TEST_F(ROPayOrderDaoTest, AFileThatIsNoDatabaseMakesAStoreThatAnswersNothing) {
  // A fresh home may lack the Documents folder, and fopen does not create folders.
  std::filesystem::create_directories(kit::Paths::documents());
  {
    std::FILE* f = std::fopen((kit::Paths::documents() / "RenrenPayRecord.db").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The file has to exist with the wrong content before the dao is built, since a missing file
    // would simply be created as a new database.
    std::fputs("not a database, just text that is long enough to be read as a header", f);
    std::fclose(f);
  }
  ROPayOrderDao dao;
  dao.insertWithPayRecord(sampleOrder("1", "u"));
  EXPECT_FALSE(dao.getOrderWithOrderNum("1"));
  EXPECT_TRUE(dao.queryOrderWithUserID("u").empty());
  EXPECT_FALSE(dao.updateOrderWithRecord(sampleOrder("1", "u")));
  EXPECT_FALSE(dao.deleteOrderWithUserID("u"));
}

}  // namespace

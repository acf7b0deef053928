// The Renren client's costs next to the bare work under them, in one run, with the ratios printed:
//   Sign/friendsCall      vs Sign/bareMd5        (aim: within 3x)
//   FriendReply/items     vs FriendReply/bareJson (aim: within 2x)
//   PayOrders/store       vs PayOrders/bareSqlite (aim: within 2x): 1,000 orders of one user
//                         inserted and listed through the order store, and the same statements
//                         on plain sqlite3

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "../Comparison.h"
#include "../ScratchHome.h"
#include "kit/Log.h"
#include "model/StringHelper.h"
#include "kit/Paths.h"
#include "partners/renren/ROPayOrderDao.h"
#include "partners/renren/ROReplyParser.h"
#include "partners/renren/ROUtility.h"

namespace {

// Times three pieces of client work, each against a bare counterpart fed the same input, so that a
// ratio compares equal jobs. The fixtures friendsCall, friendReply and benchOrder supply that
// input to both sides of a pair. Signing and parsing run purely in memory, while the two order
// benchmarks take turns on one database file, which each deletes at the start of an iteration.
// main sets up the scratch home first, runs the registered benchmarks and then looks the results
// up by their registered names.
ROParams friendsCall() {
  return {{"method", "friends.getFriends"},
          {"v", "3.0"},
          {"format", "json"},
          {"api_key", "2d8f44c3619f2d5388c5351024decb55"},
          {"call_id", "1700000000"},
          {"session_key", "5.8f1e2d3c4b5a69788796a5b4c3d2e1f0.86400.1700086400-200000001"},
          {"xn_ss", "1"},
          {"page", "1"},
          {"count", "10000"},
          {"fields", "name"}};
}

const char* kSecret = "0f09ce8994003c90a1db34e73a1a2eb1";

void signFriendsCall(benchmark::State& state) {
  const ROParams params = friendsCall();
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(ROUtility::generateSig(params, kSecret));
}

// The same text the signature digests, joined beforehand: the floor under signing.
void bareMd5(benchmark::State& state) {
  // Sorting and joining happen before the timer, so only the digest is measured. The map puts the
  // pairs in key order, giving "api_key=2d9f...call_id=1700000000count=10000..." with no separator
  // between pairs, then "xn_ss=1" and the secret last. std::get throws if a parameter holds
  // something other than a string, so friendsCall must keep to string values.
  std::string joined;
  std::map<std::string, std::string> sorted;
  for (const auto& [key, value] : friendsCall()) sorted[key] = std::get<std::string>(value);
  for (const auto& [key, value] : sorted) joined += key + "=" + value;
  joined += kSecret;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(md5(joined));
}

// Built on the first call and kept, so both parsers read the very same text: an array of 10,000
// friends with ids 300000000 to 300009999.
const std::string& friendReply() {
  static const std::string reply = [] {
    std::string text = "[";
    for (int i = 0; i < 10000; ++i) {
      if (i) text += ',';
      text += R"({"id":)" + std::to_string(300000000 + i) + R"(,"name":"王秀英)" + std::to_string(i) +
              R"(","headurl":"http://hdn.xnimg.cn/photos/)" + std::to_string(i) + R"(/head.jpg")";
      // Entries 4, 13, 22 and so on go without a tinyurl, so the parser also meets items with a
      // field absent.
      if (i % 9 != 4) text += R"(,"tinyurl":"http://hdn.xnimg.cn/photos/)" + std::to_string(i) + R"(/tiny.jpg")";
      text += '}';
    }
    return text + "]";
  }();
  return reply;
}

void replyIntoItems(benchmark::State& state) {
  kit::setLogLevel(kit::LogLevel::Info);
  const auto param = std::make_shared<ROGetFriendsInfoRequestParam>();
  const bench::ProcessCpuTime processCpu(state);
  // The result is a temporary, so freeing the items counts in the time, as freeing the JSON tree
  // does on the bare side.
  for (auto _ : state) benchmark::DoNotOptimize(roParseReply(friendReply(), param));
}

void bareJsonParse(benchmark::State& state) {
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(friendReply()));
}

constexpr int kOrders = 1000;

ROPayOrderInfo benchOrder(int i) {
  ROPayOrderInfo order;
  order.appID = "648203";
  order.tradingVolume = std::to_string(10 + i % 90);
  // The order number is the table's primary key and must differ for each i, or the insert would
  // turn into an update: i = 7 gives "164821212000000007". The user is the same throughout, so the
  // query by user returns all the orders.
  order.orderNum = "16482" + std::to_string(1212000000000 + i);
  order.orderTime = "1700000000";
  order.userID = "200000001";
  order.localOrderStatus = "订单失败";
  order.description = "红烧肉 " + std::to_string(i);
  order.payment = "人人豆";
  order.orderCheckCode = "0123456789abcdef0123456789abcdef";
  order.isTestOrder = "false";
  return order;
}

// Must name the file the order store opens, or removing it would not empty the store between
// iterations.
std::filesystem::path payRecordFile() { return kit::Paths::documents() / "RenrenPayRecord.db"; }

void storeOrders(benchmark::State& state) {
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    // Each iteration starts without a file, so the orders are inserted as new rows. A file that
    // does not exist yet is no error here.
    std::filesystem::remove(payRecordFile());
    ROPayOrderDao dao;
    for (int i = 0; i < kOrders; ++i) dao.insertWithPayRecord(benchOrder(i));
    benchmark::DoNotOptimize(dao.queryOrderWithUserID("200000001"));
  }
}

// The same table and statements through the C interface: one prepared statement per call, as the
// store makes, with every value bound and every column read back as text.
void bareSqliteOrders(benchmark::State& state) {
  static const char* kCreate =
      "CREATE TABLE IF NOT EXISTS ORDERS (ORDERNUM TEXT PRIMARY KEY,APPID TEXT,TRADINGVOLUME TEXT,ORDERTIME TEXT,"
      "SERIALNUM TEXT,USERID TEXT,LOCALORDERSTATUS TEXT,SERVERORDERSTATUS TEXT,PAYENCODE TEXT,DESCRIPTION TEXT,"
      "CHECKCODE TEXT,ISTESTORDER TEXT,PAYSTATUSCODE TEXT,PAYMENT TEXT);";
  // Thirteen of the fourteen columns are written; PAYSTATUSCODE is left out and stays NULL.
  static const char* kInsert =
      "INSERT INTO ORDERS (APPID, TRADINGVOLUME, ORDERNUM, ORDERTIME, SERIALNUM, USERID, LOCALORDERSTATUS, "
      "SERVERORDERSTATUS, PAYENCODE, DESCRIPTION, ISTESTORDER, CHECKCODE, PAYMENT) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?) "
      "ON CONFLICT(ORDERNUM) DO UPDATE SET APPID=excluded.APPID, TRADINGVOLUME=excluded.TRADINGVOLUME, "
      "ORDERTIME=excluded.ORDERTIME, SERIALNUM=excluded.SERIALNUM, USERID=excluded.USERID, "
      "LOCALORDERSTATUS=excluded.LOCALORDERSTATUS, SERVERORDERSTATUS=excluded.SERVERORDERSTATUS, "
      "PAYENCODE=excluded.PAYENCODE, DESCRIPTION=excluded.DESCRIPTION, ISTESTORDER=excluded.ISTESTORDER, "
      "CHECKCODE=excluded.CHECKCODE, PAYMENT=excluded.PAYMENT";
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    std::filesystem::remove(payRecordFile());
    // SQLite creates a missing database file but not a missing folder.
    std::filesystem::create_directories(payRecordFile().parent_path());
    sqlite3* db = nullptr;
    sqlite3_open(payRecordFile().c_str(), &db);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    // No transaction is opened around the loop, so each insert commits by itself. Wrapping it in
    // one would make this side far cheaper and change what the ratio means.
    for (int i = 0; i < kOrders; ++i) {
      const ROPayOrderInfo o = benchOrder(i);
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
      int n = 0;
      // The fields follow the column order of kInsert, not that of the table: ISTESTORDER comes
      // before CHECKCODE here. Parameters count from 1, hence the increment before use, and an
      // absent field still takes its place as NULL so that later ones do not shift.
      for (const auto* field :
           {&o.appID, &o.tradingVolume, &o.orderNum, &o.orderTime, &o.serialNum, &o.userID, &o.localOrderStatus,
            &o.serverOrderStatus, &o.payEncode, &o.description, &o.isTestOrder, &o.orderCheckCode, &o.payment}) {
        if (*field)
          sqlite3_bind_text(insert, ++n, (*field)->c_str(), -1, SQLITE_TRANSIENT);
        else
          sqlite3_bind_null(insert, ++n);
      }
      sqlite3_step(insert);
      sqlite3_finalize(insert);
    }
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM ORDERS WHERE USERID=?", -1, &query, nullptr);
    sqlite3_bind_text(query, 1, "200000001", -1, SQLITE_STATIC);
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(query) == SQLITE_ROW) {
      std::vector<std::string>& row = rows.emplace_back();
      for (int c = 0; c < sqlite3_column_count(query); ++c) {
        // The pointer holds only until the next step or finalize, so the text is copied at once. A
        // NULL column gives a null pointer and is kept as an empty string.
        const unsigned char* text = sqlite3_column_text(query, c);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
    }
    // The statement has to go before the connection: sqlite3_close refuses with SQLITE_BUSY while
    // one is outstanding.
    sqlite3_finalize(query);
    sqlite3_close(db);
    benchmark::DoNotOptimize(rows);
  }
}

// main finds the results by these names, so a name changed here must change there too.
BENCHMARK(signFriendsCall)->Name("Sign/friendsCall");
BENCHMARK(bareMd5)->Name("Sign/bareMd5");
BENCHMARK(replyIntoItems)->Name("FriendReply/items")->Unit(benchmark::kMillisecond);
BENCHMARK(bareJsonParse)->Name("FriendReply/bareJson")->Unit(benchmark::kMillisecond);
BENCHMARK(storeOrders)->Name("PayOrders/store")->Unit(benchmark::kMillisecond);
BENCHMARK(bareSqliteOrders)->Name("PayOrders/bareSqlite")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const bench::ScratchHome home;  // the order file goes to a home of the run's own
  return bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    reporter.printRatio("Sign/friendsCall", "Sign/bareMd5", 3);
    reporter.printRatio("FriendReply/items", "FriendReply/bareJson", 2);
    reporter.printRatio("PayOrders/store", "PayOrders/bareSqlite", 2);
  });
}

#pragma once
// The statistics module's store: unsent events, the user record and the remote configuration in
// Documents/"tencent_analysis.db", and the upload of stored events in batches with retry counting.
// Every statement runs on the serial queue "StatStore" with its values bound; writes are queued,
// reads wait for their turn (or run at once when called from the queue itself: storing an event
// makes its JSON, which may load the user). The count of unsent events may be read from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/OperationQueue.h"
#include "partners/qq-connect/statistics/MTADataConfig.h"
#include "partners/qq-connect/statistics/MTAEvent.h"
#include "partners/qq-connect/statistics/MTAHelper.h"

namespace SQLite {
class Database;
}

inline constexpr const char* kMTADatabaseFile = "tencent_analysis.db";

struct MTAStoreEvent {
  std::uint32_t ts = 0;
  std::uint32_t eventId = 0;
  std::string content;
  std::uint32_t status = 0;  // 1 waiting, 2 in an upload
  std::uint32_t sendCount = 0;
};

class MTAStore {
 public:
  static MTAStore& getInstance();
  // The shared store when it has been made, else null (makes nothing).
  static MTAStore* existingInstance();
  // Closes and forgets the shared store once its queue is done (a fresh start of the module).
  static void reset();

  MTAStore();
  ~MTAStore();
  MTAStore(const MTAStore&) = delete;
  MTAStore& operator=(const MTAStore&) = delete;

  // Queued: erases the oldest events first when full, stores the event, then calls `completion`.
  void storeEvent(std::shared_ptr<const MTAEvent> event, std::function<void()> completion = {});
  // Queued: uploads stored events in batches; -1 sends everything. Nothing is queued when no
  // event is stored and the queue is idle.
  void sendCachedEvents(int count);
  std::optional<User> loadUser();
  void storeUser(const User& user);
  void storeConfig(const MTADataConfig& config);
  void loadConfig(const std::function<void(const MTADataConfig&)>& each);
  // Unsent events as last counted (any thread).
  std::uint32_t storedEventCount() const { return numStoredEvents_; }
  // Counts them in the database (waits for the queue).
  std::uint32_t getStoredEventsNum();
  // The next batch (at most maxLoadEventCount waiting events, oldest first; waits for the queue).
  std::vector<MTAStoreEvent> loadCachedEvents();
  void close();
  // Waits until nothing is queued (tests, shutdown); true when that happened within `limit`.
  [[nodiscard]] bool waitUntilIdle(std::chrono::milliseconds limit);
  std::size_t pending() const { return queue_.operationCount(); }
  std::uint64_t added() const { return queue_.operationsAdded(); }

 private:
  using Bind = std::variant<long long, std::string>;
  using Row = std::vector<std::string>;

  SQLite::Database* getDB();
  void initDB();
  void closeDB();
  int updateDatabase(const std::string& sql, const std::vector<Bind>& binds = {});
  std::optional<std::vector<Row>> query(const std::string& sql, const std::vector<Bind>& binds = {});
  int handleFailure(const std::string& sql, int code, const char* message);
  void recount();
  std::vector<MTAStoreEvent> loadBatch();
  void deleteEvents(const std::vector<MTAStoreEvent>& events);
  void updateSendFailedEvents(const std::vector<MTAStoreEvent>& events);
  void updateEvents(const std::vector<MTAStoreEvent>& events, int status);
  void inBatch(std::size_t size, const std::function<void()>& statements);
  void sendBatch(int count);
  // Runs `work` on the queue and waits for it (at once when already on the queue).
  void runAndWait(const std::function<void()>& work);
  void enqueue(std::function<void()> work);

  kit::OperationQueue queue_{1};
  std::unique_ptr<SQLite::Database> db_;
  bool toldNotOpened_ = false;  // the file named in the log once; the queue's thread only
  std::atomic<std::uint32_t> numStoredEvents_{0};
};

#pragma once
// The facade of the QQ Connect statistics module: start, tracking, sessions and the report
// strategy that decides, event by event, whether to send at once or to store for later.
//
// Threads: the tracking operations and the life-cycle observers run on the caller's thread (the
// main thread); the session state, the addition flag and the timing table belong to it. Each report
// is queued on the serial queue "TencentAnalysis", where the strategy decision runs; storing runs
// on the store's queue ("StatStore") and uploads on the dispatcher's ("HttpDispatcher"). With
// statEnable off every operation does nothing.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kit/LifeGuard.h"
#include "kit/OperationQueue.h"
#include "kit/Value.h"
#include "partners/qq-connect/statistics/MTAEvent.h"

inline constexpr const char* kMTADataSentTimestampKey = "MTA_SDK_DATA_SENT_TS";

class MTA {
 public:
  static MTA& getInstance();
  // Ends the module: waits for its queues, then forgets every shared object and setting
  // (tests, and a switch of the user's home).
  static void reset();
  // Waits until the three queues are idle together; true when that happened within `limit`.
  [[nodiscard]] static bool waitUntilIdle(std::chrono::milliseconds limit);

  static void startWithAppkey(const std::optional<std::string>& appkey);
  static void trackCustomEvent(const std::optional<std::string>& eventId, const std::optional<kit::Array>& args);
  static void trackCustomEventBegin(const std::optional<std::string>& eventId, const kit::Array& args);
  static void trackCustomEventEnd(const std::optional<std::string>& eventId, const kit::Array& args);
  static void trackCustomKeyValueEvent(const std::optional<std::string>& eventId,
                                       const std::optional<kit::Dictionary>& props);
  static void trackCustomKeyValueEventBegin(const std::optional<std::string>& eventId, const kit::Dictionary& props);
  static void trackCustomKeyValueEventEnd(const std::optional<std::string>& eventId, const kit::Dictionary& props);
  static void startNewSession();
  static void stopSession();
  static void reportQQ(const std::string& account);
  static void start4QQConnect(const std::string& appId);

  kit::OperationQueue& getTaskQueue() { return queue_; }
  const std::string& currentPage() const { return currentPage_; }
  void setCurrentPage(std::string page) { currentPage_ = std::move(page); }

  void onWillApplicationWillTerminate();
  void onWillApplicationResignActive();
  void onDidApplicationBecomeActive();
  void onWillApplicationEnterForeground();
  void onWillApplicationEnterBackground();

  // The current session id (0 before the first session).
  static std::uint32_t sessionId();

  MTA();
  ~MTA();

 private:
  static std::uint32_t touchSession(bool withTimeoutTest);
  static void openSession(std::int64_t now);
  static void additionStep(bool force);
  static void report(std::shared_ptr<MTAEvent> event);
  static void decide(const std::shared_ptr<MTAEvent>& event);
  static std::optional<std::string> timingKey(const std::optional<std::string>& eventId, const std::string& key);
  struct QueuesSeen;
  static QueuesSeen queuesNow();

  kit::OperationQueue queue_{1};
  std::string currentPage_;
  kit::LifeGuard guard_;
};

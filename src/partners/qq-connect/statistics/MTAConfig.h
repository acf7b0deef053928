#pragma once
// The settings of the QQ Connect statistics module (one shared instance). Numbers and flags are read
// and written atomically one by one from any thread; texts under a lock.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "kit/Value.h"

inline constexpr const char* kMTASdkVersion = "0.5.2";

class MTAConfig {
 public:
  static MTAConfig& getInstance();

  std::atomic<std::uint32_t> sessionTimeoutSecs{30};
  std::atomic<std::uint32_t> maxStoreEventCount{1024};
  std::atomic<std::int32_t> reportStrategy{3};
  std::atomic<bool> debugEnable{false};
  std::atomic<bool> statEnable{true};
  std::atomic<bool> smartReporting{true};
  std::atomic<bool> autoExceptionCaught{true};
  std::atomic<std::uint32_t> maxSendRetryCount{3};
  std::atomic<std::uint32_t> sendPeriodMinutes{1440};
  std::atomic<std::uint32_t> minBatchReportCount{30};
  std::atomic<std::uint32_t> maxParallelTimingEvents{1024};
  std::atomic<std::uint32_t> maxLoadEventCount{30};

  std::optional<std::string> appkey() const;
  void setAppkey(std::optional<std::string> key);
  std::string channel() const;
  void setChannel(std::string channel);
  std::optional<std::string> qq() const;
  void setQq(std::optional<std::string> account);

  // The value under `key` in the app configuration's properties, else `fallback`.
  kit::Value getCustomProperty(const std::string& key, const kit::Value& fallback) const;

  // Every setting back to its default (a fresh start of the module).
  void reset();

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> appkey_;
  std::string channel_ = "appstore";
  std::optional<std::string> qq_;
};

/*
 * Holds the module's settings in one process-wide object, whose texts are read and written under a
 * mutex because the caller's thread and the queues both use the configuration.
 */
#include "partners/qq-connect/statistics/MTAConfig.h"

#include "partners/qq-connect/statistics/MTADataConfig.h"

MTAConfig& MTAConfig::getInstance() {
  static MTAConfig config;
  return config;
}

// Returns a copy made under the lock, so a later setAppkey on another thread cannot change what
// the caller holds.
std::optional<std::string> MTAConfig::appkey() const {
  std::lock_guard lock(mutex_);
  return appkey_;
}

void MTAConfig::setAppkey(std::optional<std::string> key) {
  std::lock_guard lock(mutex_);
  appkey_ = std::move(key);
}

std::string MTAConfig::channel() const {
  std::lock_guard lock(mutex_);
  return channel_;
}

void MTAConfig::setChannel(std::string channel) {
  std::lock_guard lock(mutex_);
  channel_ = std::move(channel);
}

std::optional<std::string> MTAConfig::qq() const {
  std::lock_guard lock(mutex_);
  return qq_;
}

void MTAConfig::setQq(std::optional<std::string> account) {
  std::lock_guard lock(mutex_);
  qq_ = std::move(account);
}

// The fallback serves both when there is no holder yet and when the holder lacks the key.
kit::Value MTAConfig::getCustomProperty(const std::string& key, const kit::Value& fallback) const {
  MTADataConfigHolder* holder = MTADataConfigHolder::getInstance();
  if (!holder) return fallback;
  auto value = holder->getAppProperty(key);
  return value ? *value : fallback;
}

// Restores the defaults in place, so references from getInstance stay valid.
void MTAConfig::reset() {
  sessionTimeoutSecs = 30;
  maxStoreEventCount = 1024;
  reportStrategy = 3;
  debugEnable = false;
  statEnable = true;
  smartReporting = true;
  autoExceptionCaught = true;
  maxSendRetryCount = 3;
  sendPeriodMinutes = 1440;
  minBatchReportCount = 30;
  maxParallelTimingEvents = 1024;
  maxLoadEventCount = 30;
  std::lock_guard lock(mutex_);
  appkey_.reset();
  channel_ = "appstore";
  qq_.reset();
}

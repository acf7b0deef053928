#pragma once
// The statistics module's remote configuration: the SDK configuration (type 1: "rs" report
// strategy, "__HIBERNATE__" switch-off version) and the app configuration (type 2: the app's
// properties), as the statistics service sends them with its replies and the store keeps them.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "kit/Value.h"

struct MTADataConfig {
  std::string md5;
  std::uint32_t version = 0;
  std::uint32_t type = 0;  // 1 SDK, 2 app
  std::string content;     // the "c" object as JSON text

  // Adds "v" (the version) to the map.
  void encodeWithNoContent(kit::Dictionary& into) const;
  // From {"c": map, "v": number, "m": text}; false (logged when of a wrong kind) otherwise.
  bool decode(const kit::Dictionary& reply);
};

// The configuration's content as a map; nothing (logged) when it is no JSON map.
std::optional<kit::Dictionary> decodeConfigContent(const MTADataConfig& config);
// A value's kind for log lines ("map", "text", ...).
const char* mtaKindName(const kit::Value& value);

// -1, 0 or 1 as version text a compares with b, number by number ("0.5.10" > "0.5.2").
int compareVersions(const std::string& a, const std::string& b);

class MTADataConfigHolder {
 public:
  // Makes the holder (once per process), loads every stored configuration, then calls `completion`.
  static void initSingleton(const std::function<void()>& completion);
  // Null before initSingleton.
  static MTADataConfigHolder* getInstance();
  // Forgets the holder (a fresh start of the module).
  static void reset();

  std::optional<kit::Value> getAppProperty(const std::string& key) const;
  // Applies a configuration: type 1 may change the report strategy or switch statistics off;
  // type 2 replaces the app's properties.
  void setConfig(const MTADataConfig& config);
  // {"1": {"v": ...} or {}, "2": ...}
  kit::Dictionary encode() const;
  std::optional<MTADataConfig> getConfig(std::uint32_t type) const;
  void updateConfig(const kit::Dictionary& remote, std::uint32_t type);
  // The reply of an upload: its "cfg" map.
  void updateOnlineConfig(const kit::Value& reply);

 private:
  mutable std::mutex mutex_;
  std::optional<MTADataConfig> sdkCfg_;
  std::optional<MTADataConfig> appCfg_;
  kit::Dictionary appProperties_;
};

#pragma once
// The remote policy of the QQ Connect client: whether the statistics module may collect and send,
// and how many hours a fetched policy stays fresh. Kept in memory and in Documents
// "TCSdkConfig.plist" (a binary property list, written whole and atomically); fetched at every
// facade creation and, when stale, before a usage report. One instance per process; main thread.

#include <memory>
#include <optional>
#include <string>

#include "kit/Value.h"
#include "partners/qq-connect/APIResponse.h"

class APIBase;

inline constexpr const char* kPolicyFileName = "TCSdkConfig.plist";
inline constexpr const char* kPolicyPath = "/qqconnectopen/openapi/policy_conf";

class ConfigManager {
 public:
  static ConfigManager& GetInstance();
  // Drops the instance; the next GetInstance reads the file again, as a new process does (tests).
  static void reset();

  ConfigManager();
  ~ConfigManager();

  // Reads the file when it exists; one that is no property-list map is set aside (renamed with
  // ".damaged", never over an earlier one; through a link, the file it names) and the defaults stay.
  void loadLocalConfig();
  // Stamps the policy with now and writes it.
  void saveLocalConfig();
  // Fetches the policy when more than its frequency in hours has passed since its stamp.
  void updateConfig();
  bool requestConfig();
  // A fetch is on its way: its answer has not been applied yet.
  bool fetching() const;
  void requestConfigResponse(const APIResponse& response);
  bool isDataReportEnable() const;

  const kit::Dictionary& config() const { return config_; }
  void setConfig(kit::Dictionary config) { config_ = std::move(config); }
  const std::string& appid() const { return appid_; }
  void setAppid(std::string appid) { appid_ = std::move(appid); }
  const std::string& path() const { return path_; }

  static kit::Dictionary defaults();

 private:
  kit::Dictionary config_;
  std::string appid_;
  std::string iosver_;
  std::string path_;
  std::shared_ptr<APIBase> apiRequest_;
};

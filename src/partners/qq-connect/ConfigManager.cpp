/*
 * Keeps a small policy map that decides whether usage statistics may be sent and how long that
 * decision stays fresh. The constructor starts from the defaults and lets a readable file replace
 * them. updateConfig compares the stored stamp with the clock and, when stale, has requestConfig
 * send a request whose reply arrives later in requestConfigResponse. That step merges the accepted
 * fields, saves the map and passes the resulting switch to TCDataReport.
 */
#include "partners/qq-connect/ConfigManager.h"

#include <mutex>

#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/ui/Application.h"
#include "partners/qq-connect/APIBase.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TCDataReport.h"
#include "partners/wechat/BinaryPropertyList.h"

namespace {

// Guards only the creation and dropping of the instance, not the policy map inside it.
std::mutex instanceMutex;
std::unique_ptr<ConfigManager> instance;

// None for a missing key or a Bool, so a true or false is never taken for a count of hours or a
// return code.
std::optional<double> numberOf(const kit::Dictionary& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->second.type() == kit::Value::Type::Bool) return std::nullopt;
  return it->second.asDouble();
}

}  // namespace

// The constructor runs with the lock held, so nothing it calls may come back here: the mutex is
// not recursive.
ConfigManager& ConfigManager::GetInstance() {
  std::lock_guard lock(instanceMutex);
  if (!instance) instance = std::make_unique<ConfigManager>();
  return *instance;
}

// References handed out by GetInstance dangle after this.
void ConfigManager::reset() {
  std::lock_guard lock(instanceMutex);
  instance.reset();
}

kit::Dictionary ConfigManager::defaults() {
  return {{"DataReportEnable", true},
          {"SafariEnable", true},
          {"WebViewEnable", true},
          {"ConfigTimeStamp", 0.0},
          {"ConfigTimeFrequency", 24.0}};
}

ConfigManager::ConfigManager()
    : config_(defaults()),
      iosver_(kit::Device::systemVersion()),
      path_((kit::Paths::documents() / kPolicyFileName).string()) {
  loadLocalConfig();
}

ConfigManager::~ConfigManager() = default;

// Each failure leaves config_ as it was, which during construction means the defaults.
void ConfigManager::loadLocalConfig() {
  if (!kit::files::exists(path_)) return;
  auto bytes = kit::files::readAll(path_);
  if (!bytes) {
    kit::log(kit::LogLevel::Warning, "QQ Connect policy not read: %s", bytes.error().describe().c_str());
    return;
  }
  auto list = wechat::plist::read(*bytes);
  if (list && list->asDictionary()) {
    // The file's map replaces the defaults whole, without a merge: a key it lacks is then missing,
    // and isDataReportEnable reads a missing switch as off.
    config_ = *list->asDictionary();
    return;
  }
  // A damaged policy would keep statistics off and the policy unsaved for good: set it aside.
  kit::log(kit::LogLevel::Warning, "QQ Connect policy file is no map; set aside, defaults apply");
  if (auto aside = kit::files::setAsideThroughLink(path_, "damaged"); !aside)
    kit::log(kit::LogLevel::Warning, "QQ Connect policy not set aside: %s", aside.error().describe().c_str());
}

void ConfigManager::saveLocalConfig() {
  // The stamp changes in memory even when the write below fails, so this process still waits out
  // the full period.
  config_["ConfigTimeStamp"] = kit::secondsSince1970();
  auto bytes = wechat::plist::write(kit::Value(config_));
  if (!bytes) return;
  if (auto written = kit::files::writeAtomically(path_, *bytes, 0644); !written)
    kit::log(kit::LogLevel::Warning, "QQ Connect policy not written: %s", written.error().describe().c_str());
}

// A missing number counts as 0. With the defaults, stamp 0 and 24 hours give a limit of 86400
// seconds, long passed since 1970, so a first run fetches.
void ConfigManager::updateConfig() {
  const double stamp = numberOf(config_, "ConfigTimeStamp").value_or(0);
  const double hours = numberOf(config_, "ConfigTimeFrequency").value_or(0);
  if (kit::secondsSince1970() - stamp > hours * 3600) requestConfig();
}

bool ConfigManager::requestConfig() {
  TCMutableDictionary params;
  params.setObject(appid_, "client_id");
  // One request object is made on first use and serves every later fetch.
  if (!apiRequest_) {
    // The instance lives to the end of the process (or a reset, which drops the request with it).
    apiRequest_ = std::make_shared<APIBase>(
        APIBaseReply{[this](const APIResponse& response) { requestConfigResponse(response); }, {}}, "GET");
  }
  apiRequest_->openUrl(qqconnect::settings::policyHost.string() + kPolicyPath, std::nullopt, std::nullopt, appid_,
                       std::move(params));
  return true;
}

bool ConfigManager::fetching() const {
  return apiRequest_ && apiRequest_->request() && apiRequest_->request()->loading();
}

// A refused or malformed reply returns early and leaves the stamp old, so the next updateConfig
// tries again.
void ConfigManager::requestConfigResponse(const APIResponse& response) {
  if (response.retCode != 0) return;
  const kit::Dictionary* reply = response.jsonResponse.asDictionary();
  if (!reply) return;
  if (auto ret = numberOf(*reply, "ret"); ret && *ret != 0) return;
  bool changed = false;
  if (auto it = reply->find("Common_ta_enable"); it != reply->end() && numberOf(*reply, "Common_ta_enable")) {
    // Stored as received, a number where the default is a Bool; isDataReportEnable accepts both,
    // so 0 means off and 1 means on.
    config_["DataReportEnable"] = it->second;
    changed = true;
  }
  if (auto it = reply->find("Common_frequency"); it != reply->end() && numberOf(*reply, "Common_frequency")) {
    config_["ConfigTimeFrequency"] = it->second;
    changed = true;
  }
  // A reply with neither field does not renew the stamp.
  if (changed) saveLocalConfig();
  TCDataReport::mtaSetEnable(isDataReportEnable());
}

bool ConfigManager::isDataReportEnable() const {
  auto it = config_.find("DataReportEnable");
  if (it == config_.end()) return false;
  if (auto flag = it->second.asBool()) return *flag;
  if (auto number = it->second.asDouble()) return *number != 0;
  return false;
}

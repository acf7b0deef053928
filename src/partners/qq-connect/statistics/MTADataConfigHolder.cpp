/*
 * Holds the SDK and app configurations in force and carries them over into the module's settings.
 * Stored ones come in through initSingleton(), newer ones through updateOnlineConfig() with an
 * upload's reply; both ways end in setConfig(), but only the second also writes to the store.
 * holderMutex guards the shared instance, mutex_ the held configurations and the app properties.
 */
#include "partners/qq-connect/statistics/MTADataConfig.h"

#include <memory>

#include "partners/qq-connect/statistics/MTAConfig.h"
#include "partners/qq-connect/statistics/MTALog.h"
#include "partners/qq-connect/statistics/MTAStore.h"

namespace {

std::mutex holderMutex;
std::unique_ptr<MTADataConfigHolder>& holderSlot() {
  static std::unique_ptr<MTADataConfigHolder> holder;
  return holder;
}

}  // namespace

void MTADataConfigHolder::initSingleton(const std::function<void()>& completion) {
  {
    std::lock_guard lock(holderMutex);
    // A later call ends here, without running its completion.
    if (holderSlot()) return;
    holderSlot() = std::make_unique<MTADataConfigHolder>();
  }
  // The lock must be released by now: getInstance() takes holderMutex again, and a std::mutex
  // cannot be locked twice by one thread.
  MTADataConfigHolder* holder = getInstance();
  MTAStore::getInstance().loadConfig([holder](const MTADataConfig& config) { holder->setConfig(config); });
  if (completion) completion();
}

MTADataConfigHolder* MTADataConfigHolder::getInstance() {
  std::lock_guard lock(holderMutex);
  return holderSlot().get();
}

void MTADataConfigHolder::reset() {
  std::lock_guard lock(holderMutex);
  holderSlot().reset();
}

std::optional<kit::Value> MTADataConfigHolder::getAppProperty(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = appProperties_.find(key);
  if (it == appProperties_.end()) return std::nullopt;
  return it->second;
}

void MTADataConfigHolder::setConfig(const MTADataConfig& config) {
  const auto content = decodeConfigContent(config);
  // Content that does not parse changes nothing: the earlier configuration and settings stay in
  // force.
  if (!content) return;
  const kit::Value decoded(*content);
  const kit::Dictionary* map = &*content;
  MTAConfig& settings = MTAConfig::getInstance();
  if (config.type == 1) {
    {
      std::lock_guard lock(mutex_);
      sdkCfg_ = config;
    }
    // An "rs" that is missing, no integer or below 1 keeps the current strategy.
    if (const kit::Value* rs = decoded.find("rs"); rs && rs->asInteger() && *rs->asInteger() >= 1)
      settings.reportStrategy = static_cast<std::int32_t>(*rs->asInteger());
    if (const kit::Value* hibernate = decoded.find("__HIBERNATE__")) {
      const std::string text = hibernate->asString() ? *hibernate->asString() : hibernate->toJson();
      // Switches off this SDK version and older ones: with 0.5.2 here, "0.5.2" and "0.6" switch
      // statistics off, "0.5.1" does not. A lower version sent later does not switch them on
      // again.
      if (compareVersions(text, kMTASdkVersion) >= 0) settings.statEnable = false;
    }
  } else if (config.type == 2) {
    std::lock_guard lock(mutex_);
    appCfg_ = config;
    // Replaced whole, not merged: a property absent from the new content is gone.
    appProperties_ = *map;
  }
}

kit::Dictionary MTADataConfigHolder::encode() const {
  std::lock_guard lock(mutex_);
  kit::Dictionary sdk, app;
  if (sdkCfg_) sdkCfg_->encodeWithNoContent(sdk);
  if (appCfg_) appCfg_->encodeWithNoContent(app);
  return {{"1", sdk}, {"2", app}};
}

std::optional<MTADataConfig> MTADataConfigHolder::getConfig(std::uint32_t type) const {
  std::lock_guard lock(mutex_);
  if (type == 1) return sdkCfg_;
  if (type == 2) return appCfg_;
  return std::nullopt;
}

void MTADataConfigHolder::updateConfig(const kit::Dictionary& remote, std::uint32_t type) {
  MTA_DEBUG("Start update configuration from MTA's reponse content");
  MTADataConfig config;
  if (!config.decode(remote)) {
    MTA_LOG("[ERROR]Failed to decode config for %u", type);
    return;
  }
  config.type = type;
  const auto held = getConfig(type);
  // With nothing held the local version is 0, so a remote configuration needs at least version 1.
  // An equal version is skipped too: held 5 and remote 5 neither applies nor stores anything.
  // mutex_ is not held here because getConfig() and setConfig() each lock it themselves.
  const std::uint32_t local = held ? held->version : 0;
  if (local < config.version) {
    setConfig(config);
    MTAStore::getInstance().storeConfig(config);
  } else {
    MTA_DEBUG("[WARN]Local has version:%u for config:%u, while remote has version:%u", local, type, config.version);
  }
}

void MTADataConfigHolder::updateOnlineConfig(const kit::Value& reply) {
  const kit::Value* cfg = reply.find("cfg");
  if (!cfg || !cfg->asDictionary()) return;
  if (const kit::Value* sdk = cfg->find("1"); sdk && sdk->asDictionary()) updateConfig(*sdk->asDictionary(), 1);
  if (const kit::Value* app = cfg->find("2"); app && app->asDictionary()) updateConfig(*app->asDictionary(), 2);
}

#include "kit/LocationManager.h"

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>

#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/Settings.h"

namespace kit {
namespace {

std::mutex sourceMutex;

std::shared_ptr<LocationSource>& installedSource() {
  static std::shared_ptr<LocationSource> source;
  return source;
}

std::shared_ptr<LocationSource> currentSource() {
  std::lock_guard lock(sourceMutex);
  if (!installedSource()) installedSource() = std::make_shared<ConfiguredLocationSource>();
  return installedSource();
}

}  // namespace

LocationManager::LocationManager() = default;

LocationManager::~LocationManager() {
  if (updating_ && source_) source_->stopUpdating(*this);
}

bool LocationManager::locationServicesEnabled() { return currentSource()->servicesEnabled(); }

void LocationManager::setSource(std::shared_ptr<LocationSource> source) {
  std::lock_guard lock(sourceMutex);
  installedSource() = std::move(source);
}

void LocationManager::startUpdatingLocation() {
  if (updating_) return;
  updating_ = true;
  source_ = currentSource();
  source_->startUpdating(*this);
}

void LocationManager::stopUpdatingLocation() {
  if (!updating_) return;
  updating_ = false;
  if (source_) source_->stopUpdating(*this);
}

void LocationManager::deliverLocation(const Location& location) {
  if (!updating_) return;
  const std::optional<Location> previous = last_;
  last_ = location;
  if (auto* d = delegate_.get()) d->didUpdateToLocation(*this, location, previous);
}

void LocationManager::deliverError(int code) {
  if (!updating_) return;
  if (auto* d = delegate_.get()) d->didFailWithError(*this, code);
}

std::optional<Location> ConfiguredLocationSource::configuredFix() {
  const std::string text = Settings::string("location.fix");
  if (text.empty()) return std::nullopt;
  std::istringstream in(text);
  Location fix;
  char comma1 = 0, comma2 = 0;
  if (!(in >> fix.latitude >> comma1 >> fix.longitude >> comma2 >> fix.horizontalAccuracy) || comma1 != ',' ||
      comma2 != ',' || fix.latitude < -90 || fix.latitude > 90 || fix.longitude < -180 || fix.longitude > 180) {
    log(LogLevel::Warning, "location.fix is not \"latitude,longitude,accuracy\"; no fix is reported");
    return std::nullopt;
  }
  return fix;
}

void ConfiguredLocationSource::startUpdating(LocationManager& manager) {
  const std::optional<Location> fix = configuredFix();
  if (!fix) return;  // no fix: the manager's owner hears nothing until it gives up
  runOnMain(manager.lifeGuard(), [&manager, fix = *fix]() mutable {
    fix.timestamp = now();
    manager.deliverLocation(fix);
  });
}

}  // namespace kit

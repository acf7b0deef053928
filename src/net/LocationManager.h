#pragma once
// A one-shot locator: an owner asks for the current position once and receives the best fix found
// within 7 s. It asks for accuracy to the kilometre, enough to place the user in a city.
//
// Fixes older than 5 s, invalid ones and ones no better than the best so far are ignored. Each better
// fix is passed on as an update; the first that meets the kilometre ends the request at once (when
// the owner takes final fixes), otherwise the best one is handed over when the time limit comes, or
// the owner hears that it failed. The time limit is measured on kit::Clock, so tests step it.
// One request per object: make a new one for each request. Main thread only.

#include <chrono>
#include <optional>
#include <string>

#include "kit/LocationManager.h"
#include "kit/Timer.h"
#include "kit/Guarded.h"

class LocationManager;

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  // Every fix that is fresh, valid and better than the best so far.
  virtual void locationManagerDidUpdateLocation(LocationManager&, const kit::Location&) {}
  // Once per request: the final fix.
  virtual void locationManagerDidReceiveLocation(LocationManager&, const kit::Location&) {}
  // Whether this owner takes a final fix (an owner without one hears only updates until the time
  // limit, which then hands nothing over).
  virtual bool receivesFinalLocation() const { return true; }
  // The time limit or a location error came before any usable fix.
  virtual void locationManagerDidFail(LocationManager&) {}
};

class LocationManager : public kit::LocationManagerDelegate {
 public:
  static constexpr std::chrono::seconds kTimeLimit{7};
  static constexpr std::chrono::seconds kMaxFixAge{5};

  explicit LocationManager(kit::Guarded<::LocationManagerDelegate> delegate);
  ~LocationManager() override;

  bool locationServicesEnabled() const;
  // Starts updates; the time limit starts with them.
  void getCurrentLocation();
  // Stops updates and, unless the final fix went already, hands over the best one or reports failure.
  void stopUpdatingLocation(const std::string& reason);

  // The fix filter and errors, from the location service.
  void didUpdateToLocation(kit::LocationManager&, const kit::Location& newLocation,
                           const std::optional<kit::Location>& oldLocation) override;
  void didFailWithError(kit::LocationManager&, int code) override;

  kit::Guarded<::LocationManagerDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<::LocationManagerDelegate> delegate) { delegate_ = delegate; }
  kit::LocationManager& locationManager() { return locationManager_; }
  const std::optional<kit::Location>& bestEffortAtLocation() const { return bestEffortAtLocation_; }
  bool bestEffortReturn() const { return bestEffortReturn_; }
  const kit::LifeGuard& lifeGuard() const { return guard_; }

 private:
  void checkTimeLimit();
  void stopAndDetach();

  kit::Guarded<::LocationManagerDelegate> delegate_;
  kit::LocationManager locationManager_;
  std::optional<kit::Location> bestEffortAtLocation_;
  bool bestEffortReturn_ = false;
  kit::Clock::TimePoint deadline_;
  kit::Timer timeLimit_;
  kit::LifeGuard guard_;
};

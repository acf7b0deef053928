/*
 * Runs one position request: fixes from the location service pass through didUpdateToLocation,
 * which remembers the best, while a repeating timer watches the deadline. A fix that is accurate
 * enough, an error or the deadline ends the request, and bestEffortReturn_ keeps a second outcome
 * from reaching the owner. The service is stopped and detached before that final callback.
 */
#include "net/LocationManager.h"

#include "kit/Log.h"

namespace {
// How often the time limit is looked at: it is a time on kit::Clock, which a test may move at will.
constexpr std::chrono::milliseconds kTimeLimitPoll{100};
}  // namespace

LocationManager::LocationManager(kit::Guarded<::LocationManagerDelegate> delegate) : delegate_(delegate) {
  locationManager_.setDelegate(this);
  locationManager_.setDesiredAccuracy(kit::kLocationAccuracyKilometer);
}

LocationManager::~LocationManager() {
  // Detached before stopping, so that the service has no delegate to call while this object is
  // being destroyed.
  locationManager_.setDelegate(nullptr);
  locationManager_.stopUpdatingLocation();
}

bool LocationManager::locationServicesEnabled() const { return kit::LocationManager::locationServicesEnabled(); }

void LocationManager::getCurrentLocation() {
  locationManager_.startUpdatingLocation();
  deadline_ = kit::now() + kTimeLimit;
  timeLimit_.start(kTimeLimitPoll, true, [this] { checkTimeLimit(); });
}

void LocationManager::checkTimeLimit() {
  // Looked at every 100 ms, so the request can end slightly after its 7 s.
  if (kit::now() < deadline_) return;
  timeLimit_.stop();
  stopUpdatingLocation("Timed Out");
}

void LocationManager::stopAndDetach() {
  locationManager_.stopUpdatingLocation();
  locationManager_.setDelegate(nullptr);
}

void LocationManager::didUpdateToLocation(kit::LocationManager&, const kit::Location& newLocation,
                                          const std::optional<kit::Location>&) {
  if (kit::now() - newLocation.timestamp > kMaxFixAge || newLocation.horizontalAccuracy < 0) return;
  // Equal accuracy is dropped too: after a fix good to 500 m, another of 500 m is ignored and one
  // of 300 m passes.
  if (bestEffortAtLocation_ && bestEffortAtLocation_->horizontalAccuracy <= newLocation.horizontalAccuracy) return;

  const kit::LifeToken alive = guard_.token();
  if (auto* owner = delegate_.get()) owner->locationManagerDidUpdateLocation(*this, newLocation);
  if (!alive.alive()) return;  // the owner let go of us in its callback
  bestEffortAtLocation_ = newLocation;
  kit::log(kit::LogLevel::Debug, "Accuracy %f %f ", newLocation.horizontalAccuracy, locationManager_.desiredAccuracy());

  if (newLocation.horizontalAccuracy > locationManager_.desiredAccuracy()) return;
  // Read again, since the update callback may have changed the delegate.
  auto* owner = delegate_.get();
  if (!owner || !owner->receivesFinalLocation() || bestEffortReturn_) return;
  bestEffortReturn_ = true;
  timeLimit_.stop();
  stopAndDetach();
  owner->locationManagerDidReceiveLocation(*this, newLocation);
}

void LocationManager::didFailWithError(kit::LocationManager&, int code) {
  if (code == kit::kLocationErrorUnknown) return;  // no position yet: updates go on
  stopUpdatingLocation("Error");
}

void LocationManager::stopUpdatingLocation(const std::string&) {
  stopAndDetach();
  timeLimit_.stop();
  if (bestEffortReturn_) return;
  // Set before the callback, so a call to stopUpdatingLocation from inside it reports nothing
  // twice.
  bestEffortReturn_ = true;
  auto* owner = delegate_.get();
  if (!owner) return;
  if (bestEffortAtLocation_)
    owner->locationManagerDidReceiveLocation(*this, *bestEffortAtLocation_);
  else
    owner->locationManagerDidFail(*this);
}

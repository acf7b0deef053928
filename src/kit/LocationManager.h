#pragma once
// The platform's location service: a manager that, while updating, hands its delegate each fix the
// device finds, or an error. The desktop has no fix of its own, so fixes come from a source: by
// default the configured position of the setting "location.fix" ("latitude,longitude,accuracy in
// metres"; empty: no fix ever comes), which answers on the next turn of the main loop after updates
// start. Tests install a source of their own and deliver fixes when they like. Main thread only.

#include <memory>
#include <optional>

#include "kit/Clock.h"
#include "kit/LifeGuard.h"
#include "kit/Guarded.h"

namespace kit {

// Accuracies in metres, as the platform names them.
inline constexpr double kLocationAccuracyBest = -1;
inline constexpr double kLocationAccuracyKilometer = 1000;

struct Location {
  double latitude = 0;
  double longitude = 0;
  double horizontalAccuracy = -1;  // metres; negative: not a valid fix
  Clock::TimePoint timestamp;
};

// Error codes of the location service.
enum LocationError : int {
  kLocationErrorUnknown = 0,  // no position yet; updates go on
  kLocationErrorDenied = 1,
  kLocationErrorNetwork = 2,
};

class LocationManager;

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  virtual void didUpdateToLocation(LocationManager&, const Location& /*newLocation*/,
                                   const std::optional<Location>& /*oldLocation*/) {}
  virtual void didFailWithError(LocationManager&, int /*code*/) {}
};

// Where fixes come from.
class LocationSource {
 public:
  virtual ~LocationSource() = default;
  virtual bool servicesEnabled() const { return true; }
  virtual void startUpdating(LocationManager& manager) = 0;
  virtual void stopUpdating(LocationManager& manager) = 0;
};

class LocationManager {
 public:
  LocationManager();
  ~LocationManager();
  LocationManager(const LocationManager&) = delete;
  LocationManager& operator=(const LocationManager&) = delete;

  static bool locationServicesEnabled();
  // The source every manager uses (nullptr: back to the configured position).
  static void setSource(std::shared_ptr<LocationSource> source);

  Guarded<LocationManagerDelegate> delegate() const { return delegate_; }
  void setDelegate(Guarded<LocationManagerDelegate> delegate) { delegate_ = delegate; }
  double desiredAccuracy() const { return desiredAccuracy_; }
  void setDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }

  void startUpdatingLocation();
  void stopUpdatingLocation();
  bool isUpdating() const { return updating_; }

  // The source's side: a fix or an error, passed to the delegate while updating.
  void deliverLocation(const Location& location);
  void deliverError(int code);

  const LifeGuard& lifeGuard() const { return guard_; }

 private:
  Guarded<LocationManagerDelegate> delegate_;
  double desiredAccuracy_ = kLocationAccuracyBest;
  bool updating_ = false;
  std::optional<Location> last_;
  std::shared_ptr<LocationSource> source_;  // the one this manager started with
  LifeGuard guard_;
};

// The default source: the position of the setting "location.fix", stamped with the current time.
class ConfiguredLocationSource : public LocationSource {
 public:
  void startUpdating(LocationManager& manager) override;
  void stopUpdating(LocationManager&) override {}
  // The setting's position, or nothing when it is empty or not three numbers.
  static std::optional<Location> configuredFix();
};

}  // namespace kit

#pragma once
// The platform's reverse geocoder: finds the place at a coordinate (its locality and country code)
// and tells the delegate on a later turn of the main loop, never from within start(). The desktop
// has no geocoding service: the place is the setting "location.placemark" ("locality,country code",
// split at the last comma); when it is empty or has no comma, every look-up fails with
// kGeocoderErrorNoPlacemark. Main thread only.

#include <string>

#include "kit/Guarded.h"
#include "kit/LifeGuard.h"

namespace kit {

enum GeocoderError : int { kGeocoderErrorNoPlacemark = 4 };

struct Placemark {
  std::string locality;
  std::string countryCode;
};

class ReverseGeocoder;

class ReverseGeocoderDelegate {
 public:
  virtual ~ReverseGeocoderDelegate() = default;
  virtual void reverseGeocoderDidFindPlacemark(ReverseGeocoder&, const Placemark&) {}
  virtual void reverseGeocoderDidFailWithError(ReverseGeocoder&, int /*code*/) {}
};

class ReverseGeocoder {
 public:
  ReverseGeocoder(double latitude, double longitude) : latitude_(latitude), longitude_(longitude) {}
  ReverseGeocoder(const ReverseGeocoder&) = delete;
  ReverseGeocoder& operator=(const ReverseGeocoder&) = delete;

  double latitude() const { return latitude_; }
  double longitude() const { return longitude_; }
  void setDelegate(Guarded<ReverseGeocoderDelegate> delegate) { delegate_ = delegate; }

  // Starts the one look-up of this geocoder; a second start while it runs does nothing.
  void start();
  // No answer comes after this.
  void cancel();
  bool isQuerying() const { return querying_; }

  const LifeGuard& lifeGuard() const { return guard_; }

 private:
  void answer();

  double latitude_;
  double longitude_;
  Guarded<ReverseGeocoderDelegate> delegate_;
  bool querying_ = false;
  LifeGuard guard_;
};

}  // namespace kit

#include "kit/ReverseGeocoder.h"

#include <optional>

#include "kit/EventLoop.h"
#include "kit/Settings.h"

namespace kit {
namespace {

std::optional<Placemark> configuredPlacemark() {
  const std::string text = Settings::string("location.placemark");
  const auto comma = text.rfind(',');
  if (comma == std::string::npos) return std::nullopt;
  return Placemark{text.substr(0, comma), text.substr(comma + 1)};
}

}  // namespace

void ReverseGeocoder::start() {
  if (querying_) return;
  querying_ = true;
  runOnMain(guard_, [this] { answer(); });
}

void ReverseGeocoder::cancel() { querying_ = false; }

void ReverseGeocoder::answer() {
  if (!querying_) return;
  querying_ = false;
  auto* delegate = delegate_.get();
  if (!delegate) return;
  if (auto place = configuredPlacemark()) {
    delegate->reverseGeocoderDidFindPlacemark(*this, *place);
  } else {
    delegate->reverseGeocoderDidFailWithError(*this, kGeocoderErrorNoPlacemark);
  }
}

}  // namespace kit

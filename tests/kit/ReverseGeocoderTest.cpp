// The reverse geocoder stand-in: answers later on the main loop, from the configured place.

#include "kit/ReverseGeocoder.h"

#include "kit/Settings.h"
#include "support/Spin.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

struct Recorder : kit::ReverseGeocoderDelegate {
  void reverseGeocoderDidFindPlacemark(kit::ReverseGeocoder&, const kit::Placemark& place) override {
    answers.push_back(place.locality + "|" + place.countryCode);
  }
  void reverseGeocoderDidFailWithError(kit::ReverseGeocoder&, int code) override {
    answers.push_back("error " + std::to_string(code));
  }
  const kit::LifeGuard& lifeGuard() const { return guard; }
  std::vector<std::string> answers;
  kit::LifeGuard guard;
};

class ReverseGeocoderTest : public testsupport::KitTest {};

TEST_F(ReverseGeocoderTest, AnswersOnceLaterUnlessCancelled) {
  struct Case {
    const char* setting;
    bool cancel;
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      {"Lyon, Rhône,FR", false, {"Lyon, Rhône|FR"}},
      {"", false, {"error 4"}},
      {"no comma", false, {"error 4"}},
      {"Lyon,FR", true, {}},
  };
  for (const Case& c : cases) {
    kit::Settings::setOverride("location.placemark", c.setting);
    Recorder recorder;
    kit::ReverseGeocoder geocoder(45.76, 4.84);
    geocoder.setDelegate(&recorder);
    geocoder.start();
    geocoder.start();  // one look-up, one answer
    EXPECT_TRUE(recorder.answers.empty()) << "never from within start: " << c.setting;
    if (c.cancel) {
      geocoder.cancel();
      ASSERT_TRUE(testsupport::drainPosted());  // the answer queued at the start would have run
    } else {
      ASSERT_TRUE(testsupport::spinUntil([&] { return !recorder.answers.empty(); })) << c.setting;
    }
    EXPECT_EQ(recorder.answers, c.answers) << c.setting;
    EXPECT_FALSE(geocoder.isQuerying()) << c.setting;
  }
}

}  // namespace

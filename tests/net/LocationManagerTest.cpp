// The one-shot locator over the kit's location service: the fix filter, the final fix, and the time
// limit stepped on a test clock.

#include "net/LocationManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kit/Settings.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace {

using namespace std::chrono_literals;

// Fixes delivered by the test, through the same path the platform's would take.
class ScriptedSource : public kit::LocationSource {
 public:
  // The pointer doubles as a running flag: starting stores the manager and stopping clears it, so
  // a test can see whether the locator is still listening.
  void startUpdating(kit::LocationManager& m) override { manager = &m; }
  void stopUpdating(kit::LocationManager&) override { manager = nullptr; }
  kit::LocationManager* manager = nullptr;
};

// Keeps only the accuracy of each fix, which is enough to tell which ones were passed on and in
// what order.
struct Owner : LocationManagerDelegate {
  void locationManagerDidUpdateLocation(LocationManager&, const kit::Location& l) override {
    updates.push_back(l.horizontalAccuracy);
  }
  void locationManagerDidReceiveLocation(LocationManager&, const kit::Location& l) override {
    finals.push_back(l.horizontalAccuracy);
  }
  void locationManagerDidFail(LocationManager&) override { ++failures; }
  const kit::LifeGuard& lifeGuard() const { return guard; }

  std::vector<double> updates, finals;
  int failures = 0;
  kit::LifeGuard guard;
};

class LocationManagerTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    clock_.setSecondsSince1970(1'400'000'000);
    kit::Clock::install(&clock_);
    kit::LocationManager::setSource(source_);
  }
  // Undoes SetUp in reverse. The clock is a member of the fixture, so it must not stay installed
  // once the fixture is gone.
  void TearDown() override {
    kit::LocationManager::setSource(nullptr);
    kit::Clock::install(nullptr);
    KitTest::TearDown();
  }
  kit::Location fix(double accuracy, std::chrono::milliseconds age = 0ms) {
    // The age moves the timestamp back from the test clock: with 6s the fix looks as if it was
    // taken six seconds ago.
    kit::Location l{31.2, 121.4, accuracy, clock_.now() - age};
    return l;
  }
  void deliver(const kit::Location& l) {
    // Delivering after the locator has stopped would go through a null pointer, so the helper
    // returns here with a failure instead.
    ASSERT_NE(source_->manager, nullptr) << "the locator is not updating";
    source_->manager->deliverLocation(l);
  }

  kit::TestClock clock_;
  std::shared_ptr<ScriptedSource> source_ = std::make_shared<ScriptedSource>();
  Owner owner_;
};

TEST_F(LocationManagerTest, BetterFixesUpdateAndTheFirstWithinAKilometreIsFinal) {
  LocationManager locator(&owner_);
  locator.getCurrentLocation();
  deliver(fix(500, 6s));  // a cached fix from before the request
  deliver(fix(3000));
  deliver(fix(3000));  // no better than the best
  deliver(fix(1500));
  deliver(fix(-1));  // invalid
  deliver(fix(800));
  // Three of the six fixes count. The 500 m one would have ended the request at once had its age
  // not ruled it out, the repeated 3000 is no improvement, and -1 is no valid accuracy. The 800 m
  // fix is reported twice, as an update and as the final one.
  EXPECT_EQ(owner_.updates, (std::vector<double>{3000, 1500, 800}));
  EXPECT_EQ(owner_.finals, (std::vector<double>{800}));
  EXPECT_EQ(source_->manager, nullptr) << "updates stop with the final fix";
  EXPECT_TRUE(locator.bestEffortReturn());

  clock_.advance(8s);
  ASSERT_TRUE(testsupport::timersTurned());  // any look at the clock past the time limit came
  EXPECT_EQ(owner_.finals.size(), 1u) << "the time limit hands nothing over again";
  EXPECT_EQ(owner_.failures, 0);
}

TEST_F(LocationManagerTest, TimeLimitHandsOverTheBestFixOrFails) {
  LocationManager locator(&owner_);
  locator.getCurrentLocation();
  deliver(fix(4000));
  deliver(fix(2500));
  clock_.advance(6900ms);
  ASSERT_TRUE(testsupport::timersTurned());  // the time limit looked, 100 ms short of it
  EXPECT_TRUE(owner_.finals.empty()) << "not before 7 s";
  // 6900 ms and 200 ms make 7100 ms, just past the 7 s limit.
  clock_.advance(200ms);
  ASSERT_TRUE(testsupport::spinUntil([&] { return !owner_.finals.empty(); }));
  // At the time limit the best fix so far is good enough, even though 2500 m is outside the
  // kilometre that would have ended the request early.
  EXPECT_EQ(owner_.finals, (std::vector<double>{2500}));

  // A second locator with no fixes at all has nothing to hand over, so its time limit ends in a
  // failure. Its 7 s count from its own request, not from the first one.
  Owner nobody;
  LocationManager empty(&nobody);
  empty.getCurrentLocation();
  clock_.advance(7s);
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(nobody.failures) == 1; }));
  EXPECT_TRUE(nobody.finals.empty());
}

TEST_F(LocationManagerTest, ErrorsOtherThanNoPositionYetFailAtOnceAndOnlyOnce) {
  LocationManager locator(&owner_);
  locator.getCurrentLocation();
  // This error only means that there is no position yet, so the request goes on and the source
  // keeps its manager.
  source_->manager->deliverError(kit::kLocationErrorUnknown);
  EXPECT_EQ(owner_.failures, 0);
  ASSERT_NE(source_->manager, nullptr);
  source_->manager->deliverError(kit::kLocationErrorDenied);
  EXPECT_EQ(owner_.failures, 1);
  clock_.advance(8s);
  ASSERT_TRUE(testsupport::timersTurned());  // any look at the clock past the time limit came
  EXPECT_EQ(owner_.failures, 1) << "the time limit does not report the failure again";
}

TEST_F(LocationManagerTest, ConfiguredPositionIsTheDefaultSource) {
  // Without the scripted source, the position comes from the setting, read as latitude, longitude
  // and accuracy. At 65 m it is final straight away, so the clock need not be moved.
  kit::LocationManager::setSource(nullptr);
  kit::Settings::setOverride("location.fix", "39.9,116.4,65");
  LocationManager locator(&owner_);
  locator.getCurrentLocation();
  ASSERT_TRUE(testsupport::spinUntil([&] { return !owner_.finals.empty(); }));
  EXPECT_EQ(owner_.finals, (std::vector<double>{65}));

  // None of these gives a fix: the first is empty, the second is not numeric, and the third has a
  // latitude of 95, beyond the 90 degrees possible.
  for (const char* setting : {"", "not a place", "95,10,5"}) {
    kit::Settings::setOverride("location.fix", setting);
    EXPECT_FALSE(kit::ConfiguredLocationSource::configuredFix()) << setting;
  }
}

}  // namespace

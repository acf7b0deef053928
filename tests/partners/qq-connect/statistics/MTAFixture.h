#pragma once
// A fresh statistics module per test: a new home, the QQ Connect stand-in as the statistics host,
// and every shared object of the module forgotten before and after.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "kit/Settings.h"
#include "partners/qq-connect/statistics/MTA.h"
#include "support/QQConnectStandin.h"
#include "support/TempHome.h"

namespace mtatest {

class MTAFixture : public testsupport::KitTest {
 protected:
  void SetUp() override {
    testsupport::KitTest::SetUp();
    standin.pointSettingsHere();
    MTA::reset();
  }
  void TearDown() override {
    standin.misbehaviour().clear();
    MTA::reset();
    kit::Settings::clearOverride("network.kind");
    testsupport::KitTest::TearDown();
  }
  void network(const char* kind) { kit::Settings::setOverride("network.kind", kind); }
  // The events the stand-in kept, parsed.
  std::vector<nlohmann::json> received() {
    std::vector<nlohmann::json> events;
    for (const std::string& text : standin.service().events()) events.push_back(nlohmann::json::parse(text));
    return events;
  }
  static void settle() { ASSERT_TRUE(MTA::waitUntilIdle(std::chrono::seconds(20))); }

  testsupport::QQConnectStandin standin;
};

}  // namespace mtatest

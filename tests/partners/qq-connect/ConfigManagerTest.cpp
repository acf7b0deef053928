// The remote policy and the usage reports against the stand-in: the policy replies as a table,
// staleness on a test clock, the file across a restart (and a damaged one), the fetch at each
// facade creation, and the reports with their actions.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/Paths.h"
#include "partners/qq-connect/ConfigManager.h"
#include "partners/qq-connect/OpenApi.h"
#include "partners/qq-connect/TCDataReport.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/statistics/MTAConfig.h"
#include "statistics/MTAFixture.h"
#include "support/Spin.h"

using testsupport::seen;
using testsupport::spinUntil;

namespace {

class ConfigManagerTest : public mtatest::MTAFixture {
 protected:
  void SetUp() override {
    MTAFixture::SetUp();
    ConfigManager::reset();
    clock.setSecondsSince1970(1700000000);
    kit::Clock::install(&clock);
  }
  void TearDown() override {
    // The installed clock is a member of this fixture, so it has to be withdrawn before the
    // fixture is destroyed.
    kit::Clock::install(nullptr);
    ConfigManager::reset();
    OpenApi::reset();
    // This switch belongs to a process-wide singleton, and some replies turn it off; left that
    // way, it would carry over into later tests.
    MTAConfig::getInstance().statEnable = true;
    MTAFixture::TearDown();
  }
  // The count is cumulative over a test, so callers compare it with an earlier reading or with the
  // expected total.
  std::size_t policyFetches() { return standin.requests().withPathEnding("/qqconnectopen/openapi/policy_conf").size(); }
  // Fetches the policy as a facade does and waits for the answer to be applied.
  void fetch(const std::string& reply) {
    standin.service().setPolicy(reply);
    const std::size_t before = policyFetches();
    ConfigManager& policy = ConfigManager::GetInstance();
    policy.setAppid("108527364");
    // A failed ASSERT here returns from this helper only; the calling test carries on with its
    // next statement.
    ASSERT_TRUE(policy.requestConfig());
    // The reply is applied on the main thread in the same turn that ends the exchange.
    ASSERT_TRUE(spinUntil([&] { return !policy.fetching(); }));
    // An idle manager alone does not prove that anything was sent; the count shows that exactly
    // one request went out.
    ASSERT_EQ(policyFetches(), before + 1);
  }
  std::filesystem::path policyFile() const { return kit::Paths::documents() / "TCSdkConfig.plist"; }

  kit::TestClock clock;
};

TEST_F(ConfigManagerTest, FirstLaunchAllowsStatisticsAndFetchesOnFirstReport) {
  ConfigManager& policy = ConfigManager::GetInstance();
  EXPECT_TRUE(policy.isDataReportEnable());
  EXPECT_EQ(policy.config().at("ConfigTimeFrequency"), kit::Value(24.0));
  // A zero stamp makes the defaults stale from the start: the age is 1700000000 seconds against a
  // limit of 24 hours, or 86400 seconds, so the first report below starts a fetch.
  EXPECT_EQ(policy.config().at("ConfigTimeStamp"), kit::Value(0.0));
  TCDataReport::mtaReportApi("share/add_share");
  ASSERT_TRUE(spinUntil([&] { return seen(policyFetches()) == 1; }));
  const auto sent = standin.requests().withPathEnding("/qqconnectopen/openapi/policy_conf")[0];
  for (const char* key :
       {"client_id", "sdkv", "sdkp", "status_os", "status_machine", "status_version", "format", "oauth_consumer_key"})
    EXPECT_TRUE(sent.hasParam(key)) << key;
}

TEST_F(ConfigManagerTest, Replies) {
  struct Case {
    const char* reply;
    bool enabled;
    double frequency;
    bool written;
  };
  // A missing "ret" counts as success, while a nonzero one discards the settings beside it. A
  // reply with no usable setting leaves the defaults (enabled, 24 hours) and writes no file; the
  // string "0" is not taken as the number 0.
  const std::vector<Case> cases = {
      {R"({"ret": 0, "Common_ta_enable": 0})", false, 24, true},
      {R"({"ret": 0, "Common_frequency": 1})", true, 1, true},
      {R"({"ret": 100000, "Common_ta_enable": 0})", true, 24, false},
      {R"({"Common_frequency": 2})", true, 2, true},
      {R"({"ret": 0})", true, 24, false},
      {R"({"ret": 0, "Common_ta_enable": "0"})", true, 24, false},
      {R"([1, 2])", true, 24, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    ConfigManager::reset();
    // The file must be gone before fetch() creates the new instance, or the first row's disabled
    // policy would be read back in the second row. Removing a file that does not exist is
    // harmless.
    std::filesystem::remove(policyFile());
    MTAConfig::getInstance().statEnable = true;
    fetch(c.reply);
    ConfigManager& policy = ConfigManager::GetInstance();
    EXPECT_EQ(policy.isDataReportEnable(), c.enabled);
    EXPECT_EQ(policy.config().at("ConfigTimeFrequency").asDouble(), c.frequency);
    EXPECT_EQ(std::filesystem::exists(policyFile()), c.written);
    // Statistics follow the policy at once.
    EXPECT_EQ(MTAConfig::getInstance().statEnable.load(), c.enabled);
    if (c.written) {
      EXPECT_EQ(policy.config().at("ConfigTimeStamp").asDouble(), 1700000000.0);
    }
  }
}

TEST_F(ConfigManagerTest, PolicyGoesStaleAfterItsFrequency) {
  fetch(R"({"ret": 0, "Common_frequency": 1})");
  ASSERT_EQ(policyFetches(), 1u);
  clock.setSecondsSince1970(1700000000 + 3600);
  ConfigManager::GetInstance().updateConfig();
  EXPECT_FALSE(ConfigManager::GetInstance().fetching());  // exactly one hour: still fresh, nothing started
  // The age is now 3601 seconds against 1 * 3600, so the policy is stale only once the limit is
  // exceeded, not when it is reached.
  clock.setSecondsSince1970(1700000000 + 3601);
  ConfigManager::GetInstance().updateConfig();
  EXPECT_TRUE(ConfigManager::GetInstance().fetching());
  ASSERT_TRUE(spinUntil([&] { return seen(policyFetches()) == 2; }));
}

TEST_F(ConfigManagerTest, PolicySurvivesARestartAndStatisticsStayOff) {
  fetch(R"({"ret": 0, "Common_ta_enable": 0})");
  // Enabled is the default, so a disabled answer from the new instance can only come from the
  // stored file.
  ConfigManager::reset();
  EXPECT_FALSE(ConfigManager::GetInstance().isDataReportEnable());
  home().restart();
  ConfigManager::reset();
  EXPECT_FALSE(ConfigManager::GetInstance().isDataReportEnable());
}

// Each damaged file is kept beside the earlier ones, never in their place.
TEST_F(ConfigManagerTest, DamagedFileIsSetAsideAndDefaultsApply) {
  // The second sample starts with the binary property list header, so it looks like the right
  // format until its body is read.
  const std::string damaged[] = {"not a property list", "bplist00garbage"};
  for (const std::string& bytes : damaged) {
    ASSERT_TRUE(kit::files::writeAtomically(policyFile(), bytes));
    ConfigManager::reset();
    ConfigManager& policy = ConfigManager::GetInstance();
    EXPECT_TRUE(policy.isDataReportEnable());
    EXPECT_FALSE(std::filesystem::exists(policyFile()));
    // A new reply can be stored again.
    fetch(R"({"ret": 0, "Common_frequency": 3})");
    EXPECT_TRUE(std::filesystem::exists(policyFile()));
    std::filesystem::remove(policyFile());
  }
  // The first damaged file gets the plain suffix and the next one a number. An absent copy reads
  // as empty text and fails the comparison.
  EXPECT_EQ(kit::files::readAll(policyFile().string() + ".damaged").value_or(""), damaged[0]);
  EXPECT_EQ(kit::files::readAll(policyFile().string() + ".damaged-2").value_or(""), damaged[1]);
}

// A policy file kept as a link is written through it, and a damaged one is set aside where the link
// points: the link stays.
TEST_F(ConfigManagerTest, APolicyFileKeptAsALinkStaysALink) {
  const auto kept = home().path() / "dotfiles" / "TCSdkConfig.plist";
  ASSERT_TRUE(kit::files::writeAtomically(kept, "not a property list"));
  ASSERT_EQ(::symlink(kept.c_str(), policyFile().c_str()), 0);
  ConfigManager::reset();
  EXPECT_TRUE(ConfigManager::GetInstance().isDataReportEnable());
  EXPECT_EQ(kit::files::readAll(kept.string() + ".damaged").value_or(""), "not a property list");
  fetch(R"({"ret": 0, "Common_ta_enable": 0})");
  // An atomic write that renamed its new file over this path would replace the link with a regular
  // file.
  EXPECT_TRUE(std::filesystem::is_symlink(policyFile()));
  ConfigManager::reset();
  EXPECT_FALSE(ConfigManager::GetInstance().isDataReportEnable()) << "read back through the link";
  EXPECT_TRUE(kit::files::readAll(kept).has_value());
}

// A fresh policy does not hold back these fetches: two facades with the same app id make two
// requests. Both facades are destroyed before the wait, so the requests must not depend on them.
TEST_F(ConfigManagerTest, EachFacadeCreationFetches) {
  {
    TencentOAuth first("108527364", nullptr);
    TencentOAuth second("108527364", nullptr);
  }
  ASSERT_TRUE(spinUntil([&] { return seen(policyFetches()) == 2; }));
  EXPECT_EQ(standin.requests().withPathEnding("/qqconnectopen/openapi/policy_conf")[0].param("client_id"), "108527364");
}

class TCDataReportTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    standin.pointSettingsHere();
  }
  testsupport::QQConnectStandin standin;
};

TEST_F(TCDataReportTest, ReportsCarryTheirAction) {
  EXPECT_TRUE(TCDataReport::reportData(true, std::string("10786"), "108527364"));  // skipped
  EXPECT_FALSE(TCDataReport::reportData(false, std::nullopt, "108527364"));
  EXPECT_TRUE(TCDataReport::reportData(false, std::string("10786"), "108527364"));
  EXPECT_TRUE(TCDataReport::reportDataWithTime(false, std::string("10656"), "108527364", 12.9));
  ASSERT_TRUE(spinUntil([&] { return seen(standin.service().reportedActions().size()) == 2; }));
  // The two reports travel at once, so they may arrive in either order.
  auto sent = standin.requests().withPathEnding("/report/report");
  ASSERT_EQ(sent.size(), 2u);
  if (sent[0].param("nValue") != "10786") std::swap(sent[0], sent[1]);
  EXPECT_EQ(sent[0].param("nValue"), "10786");
  EXPECT_EQ(sent[1].param("nValue"), "10656");
  EXPECT_EQ(sent[0].param("qver"), "ios.SDK.1.5");
  EXPECT_EQ(sent[0].param("tag"), "0");
  EXPECT_EQ(sent[0].param("strValue"), "108527364");
  EXPECT_FALSE(sent[0].hasParam("elt"));
  // The time is cut to whole seconds, not rounded: 12.9 is sent as 12.
  EXPECT_EQ(sent[1].param("elt"), "12");
}

}  // namespace

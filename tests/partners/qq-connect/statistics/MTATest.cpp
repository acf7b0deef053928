// The statistics facade: the report strategies (with the network and smart reporting) as one table,
// the periodic strategy on a test clock, sessions across time-outs and midnight, the addition
// event, and the master switch.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "kit/Clock.h"
#include "kit/NotificationCenter.h"
#include "kit/Paths.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "partners/qq-connect/statistics/MTAConfig.h"
#include "partners/qq-connect/statistics/MTAStore.h"
#include "statistics/MTAFixture.h"

namespace {

class MTATest : public mtatest::MTAFixture {
 protected:
  void SetUp() override {
    MTAFixture::SetUp();
    clock.setSecondsSince1970(1700000000);
    kit::Clock::install(&clock);
  }
  void TearDown() override {
    // The fixture is taken down while the test clock is still installed. The clock is uninstalled
    // after that because it is a member of this object, and the installed pointer would outlive
    // it.
    MTAFixture::TearDown();
    kit::Clock::install(nullptr);
  }
  // Stored events by their "et".
  static int storedOfType(int type) {
    // loadCachedEvents returns no more than this limit, so it is raised first to keep the count
    // from being cut. The setting stays raised for the rest of the test.
    MTAConfig::getInstance().maxLoadEventCount = 5000;
    int count = 0;
    for (const auto& e : MTAStore::getInstance().loadCachedEvents())
      count += nlohmann::json::parse(e.content)["et"] == type;
    return count;
  }
  int receivedOfType(int type) {
    int count = 0;
    for (const auto& e : received()) count += e["et"] == type;
    return count;
  }
  static void post(const char* name) { kit::NotificationCenter::defaultCenter().post(name); }

  kit::TestClock clock;
};

TEST_F(MTATest, StrategiesDecideBetweenSendingAndStoring) {
  // Both numbers count the session's event too, so one tracked event makes 2. Strategy 4 sends
  // both on wifi and stores both on wwan; strategy 1 without a network stores them even with smart
  // reporting on; strategy 7 leaves nothing in either place.
  struct Case {
    int strategy;
    const char* network;
    bool smart;
    int sent, stored;  // after one tracked event (a session event comes first)
  };
  const std::vector<Case> cases = {
      {1, "wwan", false, 2, 0}, {1, "none", false, 0, 2}, {1, "none", true, 0, 2},  {2, "wwan", false, 2, 0},
      {3, "wwan", false, 0, 2}, {4, "wifi", false, 2, 0}, {4, "wwan", false, 0, 2}, {5, "wwan", false, 0, 2},
      {5, "wifi", true, 2, 0},  {6, "wwan", false, 0, 2}, {6, "wifi", true, 2, 0},  {7, "wwan", false, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.strategy) + " " + c.network + (c.smart ? " smart" : "");
    // Reset comes before the file is removed, so the old store is let go first. The file and the
    // sent timestamp would otherwise carry one row's events and period into the next. The
    // configuration is set after the reset and before the start, which already makes the session's
    // event.
    MTA::reset();
    std::filesystem::remove(kit::Paths::documents() / kMTADatabaseFile);
    kit::UserDefaults::standard().remove(kMTADataSentTimestampKey);
    standin.service().clearEvents();
    network(c.network);
    MTAConfig::getInstance().reportStrategy = c.strategy;
    MTAConfig::getInstance().smartReporting = c.smart;
    MTAConfig::getInstance().minBatchReportCount = 2;
    MTA::startWithAppkey("Iqc222222");
    MTA::trackCustomEvent("requireApi", kit::Array{"share/add_share"});
    settle();
    EXPECT_EQ(static_cast<int>(received().size()), c.sent) << what;
    EXPECT_EQ(static_cast<int>(MTAStore::getInstance().getStoredEventsNum()), c.stored) << what;
    if (c.sent) {
      EXPECT_EQ(received().back()["ky"], "Iqc222222") << what;
    }
  }
}

// Events kept while offline go out behind the next one sent at once; while none is kept, an
// event sent at once is all that goes.
TEST_F(MTATest, AnEventSentAtOnceTakesTheStoredOnesAlong) {
  // The sums are 2 stored offline, then 2 + 1 = 3 received once "b" is sent, then 4 after "c",
  // which finds an empty store and travels alone.
  MTAConfig::getInstance().reportStrategy = 1;
  MTAConfig::getInstance().smartReporting = false;
  network("none");
  MTA::startWithAppkey("Iqc222222");
  MTA::trackCustomEvent("requireApi", kit::Array{"a"});
  settle();
  EXPECT_TRUE(received().empty());
  EXPECT_EQ(MTAStore::getInstance().getStoredEventsNum(), 2u) << "the session's event and the tracked one";

  network("wwan");
  MTA::trackCustomEvent("requireApi", kit::Array{"b"});
  settle();
  EXPECT_EQ(received().size(), 3u);
  EXPECT_EQ(receivedOfType(1000), 2) << "both tracked events";
  EXPECT_EQ(MTAStore::getInstance().getStoredEventsNum(), 0u);

  MTA::trackCustomEvent("requireApi", kit::Array{"c"});
  settle();
  EXPECT_EQ(received().size(), 4u);
  EXPECT_EQ(MTAStore::getInstance().getStoredEventsNum(), 0u);
}

TEST_F(MTATest, PeriodicStrategySendsOncePerPeriod) {
  network("wwan");
  MTA::start4QQConnect("222222");
  EXPECT_EQ(MTAConfig::getInstance().reportStrategy.load(), 5);
  EXPECT_EQ(MTAConfig::getInstance().channel(), "QQConnect");
  MTA::trackCustomEvent("requireApi", kit::Array{"a"});
  settle();
  EXPECT_TRUE(received().empty());
  // The first event finds no timestamp, so the present time is recorded without a send. The period
  // therefore runs from first use, not from the first upload.
  EXPECT_EQ(kit::UserDefaults::standard().integerForKey(kMTADataSentTimestampKey), 1700000000);

  // The period is 1440 minutes. At 1439 "b" is still stored; one minute more reaches the period
  // exactly and that is enough, so "a", "b" and "c" go together and the timestamp moves on by
  // 86400 seconds.
  clock.advance(std::chrono::minutes(1439));
  MTA::trackCustomEvent("requireApi", kit::Array{"b"});
  settle();
  EXPECT_TRUE(received().empty());

  clock.advance(std::chrono::minutes(1));
  MTA::trackCustomEvent("requireApi", kit::Array{"c"});
  settle();
  EXPECT_EQ(receivedOfType(1000), 3) << "everything stored went at once";
  EXPECT_EQ(MTAStore::getInstance().getStoredEventsNum(), 0u);
  EXPECT_EQ(kit::UserDefaults::standard().integerForKey(kMTADataSentTimestampKey), 1700000000 + 1440 * 60);
}

TEST_F(MTATest, SessionsEndAfterThirtySecondsAwayAndAtMidnight) {
  network("wwan");
  MTAConfig::getInstance().reportStrategy = 3;
  MTA::startWithAppkey("Iqc1");
  MTA::trackCustomEvent("e", std::nullopt);
  const std::uint32_t first = MTA::sessionId();
  EXPECT_NE(first, 0u);

  post(kit::kApplicationWillResignActiveNotification);
  // 29 seconds away keeps the session and 30 ends it, so the limit itself counts as over. The two
  // absences use different pairs of notifications, and either pair must be able to start and end
  // one.
  clock.advance(std::chrono::seconds(29));
  post(kit::kApplicationDidBecomeActiveNotification);
  EXPECT_EQ(MTA::sessionId(), first);

  post(kit::kApplicationDidEnterBackgroundNotification);
  clock.advance(std::chrono::seconds(30));
  post(kit::kApplicationWillEnterForegroundNotification);
  const std::uint32_t second = MTA::sessionId();
  EXPECT_NE(second, first);
  settle();
  // One event of type 2 for each of the two sessions; the return after 29 seconds added none.
  // Strategy 3 keeps them in the store, where they can be counted.
  EXPECT_EQ(storedOfType(2), 2);

  // Local midnight opens a session while the app stays active.
  std::time_t t = static_cast<std::time_t>(kit::wholeSecondsSince1970());
  std::tm local{};
  localtime_r(&t, &local);
  local.tm_hour = 23;
  local.tm_min = 59;
  local.tm_sec = 50;
  // The fields give 23:59:50 of the current local day, and the added day makes sure the clock
  // moves forward whatever the time zone. Five seconds later it is 23:59:55, still the same
  // session; ten more give 00:00:05 and a new one.
  clock.setSecondsSince1970(static_cast<double>(std::mktime(&local)) + 86400);
  MTA::trackCustomEvent("late", std::nullopt);
  // Read after the event is tracked, because the jump to another day can itself open a session.
  const std::uint32_t evening = MTA::sessionId();
  clock.advance(std::chrono::seconds(5));
  MTA::trackCustomEvent("later", std::nullopt);
  EXPECT_EQ(MTA::sessionId(), evening);
  clock.advance(std::chrono::seconds(10));
  MTA::trackCustomEvent("after midnight", std::nullopt);
  EXPECT_NE(MTA::sessionId(), evening);

  MTA::stopSession();
  // Taken between the stop and the start, so the comparison below is about what startNewSession
  // does.
  const std::uint32_t beforeStop = MTA::sessionId();
  MTA::startNewSession();
  EXPECT_NE(MTA::sessionId(), beforeStop);
}

TEST_F(MTATest, AdditionEventsAndTimedEvents) {
  network("wwan");
  MTAConfig::getInstance().reportStrategy = 3;
  MTA::startWithAppkey("Iqc1");
  MTA::trackCustomEvent("before account", std::nullopt);
  MTA::reportQQ("12345");
  MTA::reportQQ("12345");
  MTA::trackCustomEvent("x", std::nullopt);
  MTA::trackCustomKeyValueEvent("y", kit::Dictionary{{"k", "v"}});
  settle();
  EXPECT_EQ(storedOfType(1001), 2) << "each reportQQ; ordinary tracking adds none after the first";

  MTA::trackCustomEventBegin("t", kit::Array{"a", 1});
  MTA::trackCustomEventBegin("t", kit::Array{"a", 1});  // duplicate: the first start stands
  clock.advance(std::chrono::seconds(7));
  // A begin and its end are matched by id and arguments. The first end yields 7 seconds and uses
  // up the begin, so the second end finds no partner.
  MTA::trackCustomEventEnd("t", kit::Array{"a", 1});
  MTA::trackCustomEventEnd("t", kit::Array{"a", 1});  // no longer begun: nothing
  MTA::trackCustomKeyValueEventBegin("kv", kit::Dictionary{{"k", "v"}});
  MTA::trackCustomKeyValueEventEnd("kv", kit::Dictionary{{"k", "v"}});
  MTA::trackCustomEvent(std::nullopt, std::nullopt);
  MTA::trackCustomKeyValueEvent("", std::nullopt);
  settle();
  std::vector<long long> durations;
  // storedOfType has already raised the load limit to 5000, so this reads the stored events in
  // full. Events tracked without a begin carry no "du" and are passed over.
  for (const auto& e : MTAStore::getInstance().loadCachedEvents()) {
    auto json = nlohmann::json::parse(e.content);
    if (json["et"] == 1000 && json.contains("du")) durations.push_back(json["du"]);
    if (json["et"] == 1001) {
      EXPECT_EQ(json["qq"], "12345");
    }
  }
  EXPECT_EQ(durations, (std::vector<long long>{7, 1})) << "a pair within one second lasts 1";
}

TEST_F(MTATest, SwitchedOffItDoesNothing) {
  network("wifi");
  // Switched off before the start, so the start itself is covered: it must not keep the key, open
  // a session or create the database file.
  MTAConfig::getInstance().statEnable = false;
  MTA::startWithAppkey("Iqc1");
  MTA::trackCustomEvent("e", kit::Array{"a"});
  MTA::reportQQ("12345");
  MTA::startNewSession();
  post(kit::kApplicationDidBecomeActiveNotification);
  settle();
  EXPECT_EQ(MTA::sessionId(), 0u);
  EXPECT_FALSE(MTAConfig::getInstance().appkey());
  EXPECT_FALSE(MTAConfig::getInstance().qq());
  EXPECT_EQ(standin.requests().count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(kit::Paths::documents() / kMTADatabaseFile));
}

}  // namespace

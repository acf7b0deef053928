// The statistics store on a real SQLite file: the erase of the oldest events when full, retry
// counting, events kept until the service says they were taken, the reset after an upload cut short,
// texts that once broke the statements, the user row.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit/Clock.h"
#include "kit/Paths.h"
#include "partners/qq-connect/statistics/MTAConfig.h"
#include "partners/qq-connect/statistics/MTAEvent.h"
#include "partners/qq-connect/statistics/MTAStore.h"
#include "statistics/MTAFixture.h"
#include "support/DamagedFile.h"
#include "support/LogCapture.h"

namespace {

class MTAStoreTest : public mtatest::MTAFixture {
 protected:
  void SetUp() override {
    MTAFixture::SetUp();
    clock.setSecondsSince1970(1700000000);
    kit::Clock::install(&clock);
  }
  void TearDown() override {
    MTAFixture::TearDown();
    kit::Clock::install(nullptr);
  }
  // An event of the current test-clock time.
  static std::shared_ptr<MTACustomEvent> event(const std::string& id, kit::Array args = {}) {
    auto e = std::make_shared<MTACustomEvent>();
    e->eventID = id;
    if (!args.empty()) e->args = std::move(args);
    return e;
  }
  void store(const std::shared_ptr<MTAEvent>& e) {
    MTAStore::getInstance().storeEvent(e);
    ASSERT_TRUE(MTAStore::getInstance().waitUntilIdle(std::chrono::seconds(20)));
  }
  static std::vector<std::string> storedIds() {
    std::vector<std::string> ids;
    for (const auto& e : MTAStore::getInstance().loadCachedEvents())
      ids.push_back(nlohmann::json::parse(e.content)["ei"]);
    return ids;
  }

  kit::TestClock clock;
};

TEST_F(MTAStoreTest, AFullStoreErasesItsOldestEventsFirst) {
  MTAConfig::getInstance().maxStoreEventCount = 1024;
  MTAConfig::getInstance().maxLoadEventCount = 2000;
  for (int i = 0; i < 1024; ++i) {
    MTAStore::getInstance().storeEvent(event("e" + std::to_string(i)));
    clock.advance(std::chrono::seconds(i == 0 ? 0 : 1));  // the first two share the oldest time
  }
  ASSERT_TRUE(MTAStore::getInstance().waitUntilIdle(std::chrono::seconds(60)));
  EXPECT_EQ(MTAStore::getInstance().storedEventCount(), 1024u);

  store(event("e1024"));
  EXPECT_EQ(MTAStore::getInstance().getStoredEventsNum(), 1023u) << "both events of the oldest time went";
  EXPECT_EQ(MTAStore::getInstance().storedEventCount(), 1023u);
  const auto ids = storedIds();
  EXPECT_EQ(ids.front(), "e2");
  EXPECT_EQ(ids.back(), "e1024");

  // The lowered count lets the next event in without another erase.
  store(event("e1025"));
  EXPECT_EQ(MTAStore::getInstance().getStoredEventsNum(), 1024u);
  EXPECT_EQ(storedIds().front(), "e2");
}

TEST_F(MTAStoreTest, AnEventIsTriedThreeTimes) {
  store(event("once"));
  for (int attempt = 1; attempt <= 3; ++attempt) {
    standin.misbehaviour().add({.fault = standins::Fault::Status, .match = "/qqconnectutil/sdk", .status = 500});
    MTAStore::getInstance().sendCachedEvents(-1);
    settle();
    const auto waiting = MTAStore::getInstance().loadCachedEvents();
    if (attempt < 3) {
      ASSERT_EQ(waiting.size(), 1u) << attempt;
      EXPECT_EQ(waiting[0].sendCount, static_cast<std::uint32_t>(attempt));
      EXPECT_EQ(waiting[0].status, 1u);
    } else {
      EXPECT_TRUE(waiting.empty());
    }
  }
  EXPECT_EQ(MTAStore::getInstance().storedEventCount(), 0u);
  EXPECT_TRUE(standin.service().events().empty());
}

// Stored events go only when the service says they were taken, by its reply or by an empty 200 (no
// new configuration): a 200 from anyone else (a captive portal's page) keeps them for the next
// upload, told once by status and size. Either way each event reaches the service once. (An upload
// that got no answer at all is the next test's.)
TEST_F(MTAStoreTest, StoredEventsGoOnlyWhenTheServiceSaysTheyWereTaken) {
  using standins::qqconnect::StatisticsReply;
  struct Case {
    const char* what;
    standins::Fault fault;  // None: the service answers, as `reply` says
    StatisticsReply reply;
    bool taken;
    bool toldAsNoReply;
  };
  const Case cases[] = {
      {"taken", standins::Fault::None, StatisticsReply::Config, true, false},
      {"taken, nothing new: 200 empty", standins::Fault::None, StatisticsReply::Empty, true, false},
      {"200 with a portal's page", standins::Fault::NotXml, StatisticsReply::Config, false, true},
      {"500", standins::Fault::Status, StatisticsReply::Config, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standin.service().clearEvents();
    standin.service().setStatisticsReply(c.reply);
    store(event("kept until taken"));
    if (c.fault != standins::Fault::None)
      standin.misbehaviour().add({.fault = c.fault, .match = "/qqconnectutil/sdk", .times = -1});
    {
      testsupport::LogCapture log;
      MTAStore::getInstance().sendCachedEvents(-1);
      settle();
      EXPECT_EQ(log.count("Receive no statistics reply: status 200"), c.toldAsNoReply ? 1u : 0u) << log.text();
      EXPECT_FALSE(log.contains("Service temporarily unavailable")) << "the page itself is not logged";
    }
    EXPECT_EQ(MTAStore::getInstance().getStoredEventsNum(), c.taken ? 0u : 1u);

    standin.misbehaviour().clear();
    MTAStore::getInstance().sendCachedEvents(-1);
    settle();
    ASSERT_EQ(MTAStore::getInstance().getStoredEventsNum(), 0u) << "kept events go with the next upload";
    EXPECT_EQ(standin.service().events().size(), 1u) << "the service got the event once";
  }
}

// The service read the upload whole and the connection was reset or closed before it answered: it
// may have counted the events, so they are dropped, told in the log, and never sent again.
TEST_F(MTAStoreTest, AnUploadTakenThenUnansweredIsNotSentAgain) {
  for (const standins::Fault fault : {standins::Fault::Swallow, standins::Fault::Drop}) {
    SCOPED_TRACE(static_cast<int>(fault));
    standin.requests().clear();
    standin.service().clearEvents();
    for (int i = 0; i < 4; ++i) MTAStore::getInstance().storeEvent(event("r" + std::to_string(i)));
    standin.misbehaviour().add({.fault = fault, .match = "/qqconnectutil/sdk"});
    {
      testsupport::LogCapture log;
      MTAStore::getInstance().sendCachedEvents(-1);
      settle();
      EXPECT_TRUE(log.contains("Events dropped: sent whole, no answer")) << log.text();
    }
    EXPECT_EQ(MTAStore::getInstance().getStoredEventsNum(), 0u);

    store(event("later"));
    MTAStore::getInstance().sendCachedEvents(-1);
    settle();
    EXPECT_EQ(standin.requests().withPathEnding("/qqconnectutil/sdk").size(), 2u);
    ASSERT_EQ(received().size(), 1u) << "only the later event went with the next upload";
    EXPECT_EQ(received().front()["ei"], "later");
  }
}

TEST_F(MTAStoreTest, SendsInBatchesUntilNothingIsLeft) {
  MTAConfig::getInstance().maxLoadEventCount = 3;
  for (int i = 0; i < 7; ++i) MTAStore::getInstance().storeEvent(event("b" + std::to_string(i)));
  MTAStore::getInstance().sendCachedEvents(-1);
  settle();
  EXPECT_EQ(standin.requests().withPathEnding("/qqconnectutil/sdk").size(), 3u);
  ASSERT_EQ(received().size(), 7u);
  EXPECT_EQ(received()[6]["ei"], "b6");
  EXPECT_EQ(MTAStore::getInstance().getStoredEventsNum(), 0u);
}

TEST_F(MTAStoreTest, AnUploadCutShortIsSentAgainAfterARestart) {
  store(event("cut"));
  standin.misbehaviour().add({.fault = standins::Fault::Hang, .match = "/qqconnectutil/sdk"});
  MTAStore::getInstance().sendCachedEvents(-1);
  ASSERT_TRUE(standin.requests().waitFor(1, std::chrono::seconds(20)));
  ASSERT_TRUE(MTAStore::getInstance().waitUntilIdle(std::chrono::seconds(20)));
  EXPECT_TRUE(MTAStore::getInstance().loadCachedEvents().empty()) << "in an upload";

  MTAStore restarted;  // the next start of the process, on the same file
  EXPECT_EQ(restarted.getStoredEventsNum(), 1u);
  const auto waiting = restarted.loadCachedEvents();
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(waiting[0].content)["ei"], "cut");
  standin.misbehaviour().clear();
}

TEST_F(MTAStoreTest, QuotesAndLongEventsAreStoredUnchanged) {
  const std::string quoted = "it's '; drop table events; --";
  const std::string long4k(4096, 'k');
  store(event(quoted));
  store(event("long", kit::Array{long4k}));
  const auto waiting = MTAStore::getInstance().loadCachedEvents();
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(waiting[0].content)["ei"], quoted);
  EXPECT_EQ(nlohmann::json::parse(waiting[1].content)["ar"][0], long4k);
}

TEST_F(MTAStoreTest, AFreshInstallMakesItsUserAndADamagedFileIsReplaced) {
  const auto user = MTAStore::getInstance().loadUser();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->userType, 0);
  EXPECT_EQ(user->uid, mtaDeviceId());
  EXPECT_EQ(user->tagTime, 1700000000u);
  EXPECT_EQ(MTAStore::getInstance().loadUser()->uid, user->uid) << "one row";

  MTA::reset();
  const auto file = kit::Paths::documents() / kMTADatabaseFile;
  std::ofstream(file, std::ios::trunc) << std::string(4096, 'G');
  store(event("after"));
  EXPECT_EQ(storedIds(), std::vector<std::string>{"after"});
}

// However the file is damaged, it is set aside (kept for a look) with a log line at the next open,
// and the events stored after it are kept again.
TEST_F(MTAStoreTest, ADamagedFileIsSetAsideLoggedAndEventsAreStoredAgain) {
  const auto file = kit::Paths::documents() / kMTADatabaseFile;
  for (const auto damage : testsupport::kEveryDamage) {
    SCOPED_TRACE(testsupport::describe(damage));
    for (int i = 0; i < 40; ++i) store(event("before" + std::to_string(i), kit::Array{std::string(200, 'a')}));
    MTA::reset();
    testsupport::damageFile(file, damage);
    testsupport::LogCapture log;
    store(event("after"));
    EXPECT_TRUE(log.contains("tencent_analysis.db is damaged; set aside as tencent_analysis.db.damaged"));
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".damaged"));
    EXPECT_EQ(storedIds(), std::vector<std::string>{"after"});
    MTA::reset();
    std::filesystem::remove(file);
  }
}

}  // namespace

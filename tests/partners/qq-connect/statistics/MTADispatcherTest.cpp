// Uploads to the QQ Connect stand-in: the body's framing at the gzip threshold, read back by the
// stand-in's own deciphering, and the remote configuration that comes back.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include "partners/qq-connect/statistics/MTAConfig.h"
#include "partners/qq-connect/statistics/MTADataConfig.h"
#include "partners/qq-connect/statistics/MTADispatcher.h"
#include "partners/qq-connect/statistics/MTAStore.h"
#include "qq-connect/QQConnectService.h"
#include "statistics/MTAFixture.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"

namespace {

using standins::qqconnect::StatisticsReply;

class MTADispatcherTest : public mtatest::MTAFixture {
 protected:
  // One event whose upload's plain body is exactly `size` bytes.
  static std::string eventOfBodySize(std::size_t size) { return R"({"k":")" + std::string(size - 10, 'x') + R"("})"; }
  // Sends through the dispatcher's queue and waits for the answer and the reply's effects.
  bool upload(const std::vector<std::string>& contents) {
    std::promise<bool> answer;
    auto future = answer.get_future();
    MTADispatcher::getInstance().send(contents, [&](bool sent) { answer.set_value(sent); });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    settle();
    return future.get();
  }
};

TEST_F(MTADispatcherTest, SmallBodiesGoRc4AndLargeOnesGzipToo) {
  for (std::size_t size : {255u, 256u}) {
    const std::string event = eventOfBodySize(size);
    ASSERT_EQ(MTADispatcher::plainBody({event}).size(), size);
    standin.requests().clear();
    standin.service().clearEvents();
    EXPECT_TRUE(upload({event})) << size;
    auto recorded = standin.requests().last();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->path, "/qqconnectutil/sdk");
    EXPECT_EQ(recorded->header("Content-Type"), "json");
    EXPECT_EQ(recorded->header("Connection"), "keep-alive");
    EXPECT_EQ(recorded->header("Content-Encoding"), size < 256 ? "rc4" : "rc4,gzip");
    ASSERT_EQ(received().size(), 1u) << "the stand-in read the upload back";
    EXPECT_EQ(received()[0], nlohmann::json::parse(event));

    // By hand: the deciphered body is the text itself, or its length in 4 bytes and gzip.
    std::string body = recorded->body;
    standins::qqconnect::rc4(body, standins::qqconnect::kDefaultStatisticsKey);
    if (size < 256) {
      EXPECT_EQ(body, "[" + event + "]");
    } else {
      EXPECT_EQ(body.substr(0, 4), std::string("\x00\x00\x01\x00", 4));
      EXPECT_EQ(body.substr(4, 2), "\x1f\x8b");
    }
  }
}

// An upload is a POST: each goes once, on a connection of its own, which the transport never sends
// it on again (a kept-alive one reset after the service took it would count the events twice).
TEST_F(MTADispatcherTest, UploadsOneAfterAnotherGoOnceEachOnAConnectionOfItsOwn) {
  standin.requests().clear();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(upload({R"({"a":1})"}));
  const auto uploads = standin.requests().withPathEnding("/qqconnectutil/sdk");
  ASSERT_EQ(uploads.size(), 3u);
  EXPECT_NE(uploads[1].clientPort, uploads[0].clientPort);
  EXPECT_NE(uploads[2].clientPort, uploads[1].clientPort);
}

// Failures answer no, so the events are kept for a later upload; but an upload sent whole that got
// no answer may have been counted, so it answers yes: its events are done with, never sent again.
TEST_F(MTADispatcherTest, FailuresAnswerNoButAnUnansweredUploadIsDoneWith) {
  standin.misbehaviour().add({.fault = standins::Fault::Status, .match = "/qqconnectutil/sdk", .status = 500});
  EXPECT_FALSE(upload({R"({"a":1})"}));
  standin.misbehaviour().clear();
  // An upload goes on a new connection, never sent again by the transport: one drop ends it.
  standin.misbehaviour().add({.fault = standins::Fault::Drop, .match = "/qqconnectutil/sdk", .times = 1});
  EXPECT_TRUE(upload({R"({"a":1})"}));
  EXPECT_TRUE(received().empty());
  standin.misbehaviour().clear();  // a drop not used up (no retry) must not reach the next upload
  // A 200 whose body is not the service's reply (a captive portal's page): no.
  standin.misbehaviour().add({.fault = standins::Fault::NotXml, .match = "/qqconnectutil/sdk"});
  EXPECT_FALSE(upload({R"({"a":1})"}));
  kit::Settings::setOverride("qqconnect.statistics_host", "http://127.0.0.1:1");
  EXPECT_FALSE(upload({R"({"a":1})"}));
}

// An upload ends at the client's deadline however steadily the answer trickles in, and an answer
// larger than a partner reply may be is not read: both sent whole with no sound answer, so done
// with, as they may have been counted (never sent again).
TEST_F(MTADispatcherTest, AnUploadEndsAtTheDeadlineAndReadsNoOversizedAnswer) {
  using namespace std::chrono_literals;
  // Shorter than the upload's time-out (10 s), which a trickle this slow also ends.
  kit::Settings::setOverride("qqconnect.request_deadline_seconds", "5");
  standin.misbehaviour().add({.fault = standins::Fault::Trickle,
                              .delay = 300ms,
                              .match = "/qqconnectutil/sdk",
                              .partBytes = standins::kOutlastingTrickleBytes});
  auto answer = std::make_shared<std::atomic<int>>(-1);
  {
    testsupport::SteppedTimeouts timeouts;
    const std::size_t before = standin.requests().count();
    MTADispatcher::getInstance().send({R"({"a":1})"}, [answer](bool sent) { *answer = sent ? 1 : 0; });
    ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(standin.requests().count()) == before + 1; }));
    const auto stepped = timeouts.stepUntil([&] { return answer->load() >= 0; }, 1s, 40);
    ASSERT_TRUE(stepped) << "the upload was still connected after 40 s";
    EXPECT_GE(*stepped, 5s);
    EXPECT_LE(*stepped, 9s);
    EXPECT_EQ(answer->load(), 1);
  }
  standin.misbehaviour().clear();

  standin.misbehaviour().add({.fault = standins::Fault::Status,
                              .match = "/qqconnectutil/sdk",
                              .status = 200,
                              .body = "[" + std::string(2 * 1024 * 1024, ' ') + "]"});
  EXPECT_TRUE(upload({R"({"a":1})"})) << "sent whole: done with, never sent again";
}

TEST_F(MTADispatcherTest, RepliesCarryTheRemoteConfiguration) {
  MTADataConfigHolder::initSingleton({});
  MTAConfig& config = MTAConfig::getInstance();
  struct Step {
    const char* what;
    std::string cfg;
    StatisticsReply reply;
    int strategy;
    bool statEnable;
  };
  const std::vector<Step> steps = {
      {"rs 2", R"({"1": {"c": {"rs": 2}, "v": 2, "m": "a"}})", StatisticsReply::Config, 2, true},
      {"same version again", R"({"1": {"c": {"rs": 4}, "v": 2, "m": "b"}})", StatisticsReply::Config, 2, true},
      {"a text cfg", "", StatisticsReply::TextCfg, 2, true},
      {"nothing new: an empty 200", "", StatisticsReply::Empty, 2, true},
      {"plain JSON, newer", R"({"1": {"c": {"rs": 6}, "v": 3, "m": "c"}})", StatisticsReply::PlainJson, 6, true},
      {"rs 0 is no strategy", R"({"1": {"c": {"rs": 0}, "v": 4, "m": "d"}})", StatisticsReply::Config, 6, true},
      {"c of a wrong kind", R"({"1": {"c": [1], "v": 5, "m": "e"}})", StatisticsReply::Config, 6, true},
      {"hibernate 0.5.1", R"({"1": {"c": {"__HIBERNATE__": "0.5.1"}, "v": 6, "m": "f"}})", StatisticsReply::Config, 6,
       true},
      {"hibernate 0.5.2", R"({"1": {"c": {"__HIBERNATE__": "0.5.2"}, "v": 7, "m": "g"}})", StatisticsReply::Config, 6,
       false},
  };
  for (const Step& step : steps) {
    if (!step.cfg.empty()) standin.service().setConfig(step.cfg);
    standin.service().setStatisticsReply(step.reply);
    EXPECT_TRUE(upload({R"({"a":1})"})) << step.what;
    EXPECT_EQ(config.reportStrategy.load(), step.strategy) << step.what;
    EXPECT_EQ(config.statEnable.load(), step.statEnable) << step.what;
  }
  EXPECT_EQ(MTADataConfigHolder::getInstance()->getConfig(1)->version, 7u);

  // The app configuration's properties, kept in the store across a restart.
  config.statEnable = true;
  standin.service().setConfig(R"({"2": {"c": {"tip": "午饭"}, "v": 1, "m": "h"}})");
  standin.service().setStatisticsReply(StatisticsReply::Config);
  EXPECT_TRUE(upload({R"({"a":1})"}));
  EXPECT_EQ(config.getCustomProperty("tip", "none"), kit::Value("午饭"));
  MTA::reset();
  EXPECT_EQ(config.getCustomProperty("tip", "none"), kit::Value("none"));
  MTADataConfigHolder::initSingleton({});
  EXPECT_EQ(config.getCustomProperty("tip", "none"), kit::Value("午饭"));
  EXPECT_FALSE(config.statEnable.load()) << "the stored SDK configuration applies again: still hibernating";
}

}  // namespace

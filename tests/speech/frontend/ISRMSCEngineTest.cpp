// The engine wrapper over a scripted engine: parameter strings, audio writes, polling on a test
// clock, completion once per attempt.
#include "speech/frontend/recognition/ISRMSCEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

#include "kit/Clock.h"
#include "speech/frontend/ScriptedEngine.h"
#include "speech/frontend/SpeechTestSupport.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace {

using namespace std::chrono_literals;
using scripted::Engine;
using testsupport::seen;
using testsupport::spinUntil;

// What the wrapper reported, in order, from whichever thread.
class Reports : public ISRMSCEngineDelegate {
 public:
  void onStop(ISRMSCEngine&) override { add("stop"); }
  void onCancel(ISRMSCEngine&, int code) override { add("cancel " + std::to_string(code)); }
  void onISRComplete(ISRMSCEngine&) override { add("complete"); }
  void onResult(ISRMSCEngine&, const RecognitionResultList& list) override {
    add("result " + (list.empty() ? std::string() : list.front().name));
  }
  void onUploadFail(ISRMSCEngine&, int code) override { add("upload fail " + std::to_string(code)); }
  void onUploadSuccess(ISRMSCEngine&) override { add("upload ok"); }

  std::vector<std::string> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool has(const std::string& event) const {
    const auto e = all();
    return std::find(e.begin(), e.end(), event) != e.end();
  }

 private:
  void add(std::string e) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

TEST(ISRMSCEngineParamsTest, SessionParameterStrings) {
  struct Case {
    std::string type, param, grammar;
    int rate;
    std::string grammarList, params;
    bool json;
  } cases[] = {
      {"sms", "", "", 16000, "", "ssm=1,aue=speex-wb;7,sub=iat,ent=sms16k", true},
      {"sms", "", "", 8000, "", "ssm=1,aue=speex,sub=iat,ent=sms8k", true},
      {"", "", "g1", 16000, "g1", "aue=speex-wb;7,ssm=1,auf=audio/L16;rate=16000,rst=plain,sub=asr", true},
      {"asr", "plain_result=1", "", 8000, "", "aue=speex,ssm=1,auf=audio/L16;rate=8000,rst=plain,sub=asr", true},
      {"keyword", "", "g2", 16000, "g2", "aue=speex-wb;7,ssm=1,auf=audio/L16;rate=16000,rst=plain,ent=keyword16k",
       true},
      {"keywordupload", "", "", 8000, "",
       "aue=speex,ssm=1,auf=audio/L16;rate=8000,rst=plain,sub=iat,ent=keywordupload8k", true},
      {"poi", "plain_result=1,vad_eos=700", "", 16000, "",
       "ssm=1,aue=speex-wb;7,sub=iat,ent=poi16k,plr=1,vad_speech_tail=700,eos=700", false},
      {"poi", "grammar_type=abnf,x=1,asr_ptt=0,search_area=here,vad_bos=3", "", 16000, "",
       "ssm=1,aue=speex-wb;7,sub=iat,ent=poi16k,grt=abnf,ptt=0,area=here,vad_timeout=3", true},
  };
  for (const Case& c : cases) {
    const SessionParams p = buildSessionParams(c.type, c.param, c.grammar, c.rate);
    EXPECT_EQ(p.grammarList, c.grammarList) << c.type;
    EXPECT_EQ(p.params, c.params) << c.type;
    EXPECT_EQ(p.parseJson, c.json) << c.type;
    // One "aue" in every string.
    EXPECT_EQ(p.params.find("aue="), p.params.rfind("aue=")) << c.params;
  }
}

class ISRMSCEngineTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Engine::get().reset();
    kit::Clock::install(&clock_);
    engine_ = ISRMSCEngine::create();
    engine_->setDelegate(reports_);
    engine_->setEngine("sms", "", "");
  }
  void TearDown() override {
    Engine::get().holdPolls(false);
    engine_->cancel();
    ASSERT_TRUE(spinUntil([&] { return !Engine::get().sessionOpen(); }));
    std::weak_ptr<ISRMSCEngine> engine = engine_;
    engine_.reset();
    ASSERT_TRUE(speechtest::gone(engine));
    kit::Clock::install(nullptr);
    KitTest::TearDown();
  }

  void open() {
    ASSERT_EQ(engine_->initialize("appid=6c2e91d7"), 0);
    ASSERT_EQ(engine_->start(), 0);
  }
  bool waitFor(const std::string& event) {
    return spinUntil([&] { return reports_->has(event); });
  }

  kit::TestClock clock_;
  std::shared_ptr<Reports> reports_ = std::make_shared<Reports>();
  std::shared_ptr<ISRMSCEngine> engine_;
};

TEST_F(ISRMSCEngineTest, InitialisationNeedsAnAppId) {
  EXPECT_EQ(engine_->initialize("server_url=http://h/x"), 109);
  EXPECT_FALSE(engine_->isInit());
  EXPECT_TRUE(Engine::get().initConfigs().empty());
  Engine::get().setInitCode(10100);
  EXPECT_EQ(engine_->initialize("appid=a"), 10100);
  EXPECT_FALSE(engine_->isInit());
}

TEST_F(ISRMSCEngineTest, TheEndOfAudioIsOneWholeSilentSampleThenPollsUntilComplete) {
  open();
  EXPECT_EQ(Engine::get().sessionParams().back(), "ssm=1,aue=speex-wb;7,sub=iat,ent=sms16k");
  ASSERT_TRUE(engine_->putAudioData("\x01\x02\x03\x04", 4));
  Engine::get().queuePoll({0, R"({"ws":[{"cw":[{"w":"鱼","sc":9}]}]})"});
  Engine::get().queuePoll({5, ""});
  Engine::get().holdPolls(true);  // the first stop's polls wait, so the second meets them running
  engine_->stop();
  engine_->stop();  // a second stop while polling does nothing
  Engine::get().holdPolls(false);
  ASSERT_TRUE(waitFor("complete"));
  const auto writes = Engine::get().writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1].status, 4);
  EXPECT_EQ(writes[1].bytes, std::string(2, '\0'));
  EXPECT_EQ(reports_->all(), (std::vector<std::string>{"result 鱼", "cancel 0", "complete"}));
  EXPECT_EQ(Engine::get().sessionEnds(), 1);
  EXPECT_FALSE(engine_->isSession());
}

TEST_F(ISRMSCEngineTest, ACompletedSessionWithoutResultsEndsWith103) {
  open();
  Engine::get().queuePoll({5, ""});
  engine_->stop();
  ASSERT_TRUE(waitFor("complete"));
  EXPECT_EQ(reports_->all(), (std::vector<std::string>{"cancel 103", "complete"}));
}

TEST_F(ISRMSCEngineTest, FortyOneEmptyPollsEndWith102) {
  open();
  engine_->stop();
  // Each empty poll sleeps half a second of clock time: step it poll by poll.
  for (int poll = 1; poll <= 40; ++poll) {
    ASSERT_TRUE(spinUntil([&] { return seen(Engine::get().polls()) == poll; })) << poll;
    EXPECT_FALSE(reports_->has("cancel 102")) << "after " << poll << " empty polls";
    // The poller may not be asleep yet when the clock moves (its deadline would then lie past the
    // step): step again until the next poll shows that it woke.
    ASSERT_TRUE(testsupport::stepClockUntil(clock_, 500ms, [&] { return seen(Engine::get().polls()) > poll; })) << poll;
  }
  // The 41st empty poll ends the attempt without another sleep.
  ASSERT_TRUE(waitFor("complete"));
  EXPECT_EQ(reports_->all(), (std::vector<std::string>{"cancel 102", "complete"}));
  EXPECT_EQ(Engine::get().polls(), 41);
}

TEST_F(ISRMSCEngineTest, ACancelThatMeetsAPollCompletesOnceAndDropsThatPoll) {
  open();
  Engine::get().holdPolls(true);
  Engine::get().queuePoll({0, R"({"ws":[{"cw":[{"w":"迟到","sc":9}]}]})"});
  engine_->stop();
  ASSERT_TRUE(spinUntil([] { return seen(Engine::get().heldPolls()) == 1; }));
  engine_->cancel();
  ASSERT_TRUE(waitFor("complete"));
  Engine::get().holdPolls(false);
  // The held poll answered and the polling thread returned: the late result, had it been told, is.
  ASSERT_TRUE(spinUntil(testsupport::appSettled));
  EXPECT_EQ(reports_->all(), (std::vector<std::string>{"complete"}));
  EXPECT_EQ(Engine::get().sessionEnds(), 1);
}

// An answer the engine gives after its attempt was cancelled (an audio write's, a poll's made while
// recording, a keyword list's upload's: each held in the engine until the cancel has ended the
// session and the next attempt has begun its own) changes nothing: the cancel's completion stays
// the attempt's one end, and the next attempt's session stays open. (A poll after the stop: above.)
TEST_F(ISRMSCEngineTest, AnAnswerThatComesAfterACancelChangesNothing) {
  enum class Call { Write, PollWhileRecording, KeywordUpload };
  const char* names[] = {"an audio write", "a poll while recording", "a keyword list's upload"};
  for (const Call call : {Call::Write, Call::PollWhileRecording, Call::KeywordUpload}) {
    SCOPED_TRACE(names[static_cast<int>(call)]);
    Engine::get().reset();
    auto reports = std::make_shared<Reports>();
    auto engine = ISRMSCEngine::create();
    engine->setDelegate(reports);
    engine->setEngine(call == Call::KeywordUpload ? "keywordupload" : "sms", "红烧肉,鱼", "");
    Engine::get().holdWrites(call == Call::Write);
    Engine::get().holdPolls(call == Call::PollWhileRecording);
    Engine::get().holdUploads(call == Call::KeywordUpload);
    ASSERT_EQ(engine->initialize("appid=6c2e91d7"), 0);
    ASSERT_EQ(engine->start(), 0);
    std::thread writer;
    if (call != Call::KeywordUpload) {
      Engine::get().queueWrite({0, 0, 0});  // a result may wait: the writer polls once
      Engine::get().queuePoll({0, R"({"ws":[{"cw":[{"w":"迟到","sc":9}]}]})"});
      writer = std::thread([&] { engine->putAudioData("\x01\x02", 2); });
    }
    ASSERT_TRUE(spinUntil([&] {
      return seen(Engine::get().heldWrites() + Engine::get().heldPolls() + Engine::get().heldUploads()) == 1;
    }));
    engine->cancel();
    ASSERT_TRUE(spinUntil([&] { return reports->has("complete") && !Engine::get().sessionOpen(); }));
    engine->setEngine("sms", "", "");
    ASSERT_EQ(engine->start(), 0) << "the next attempt";
    Engine::get().holdWrites(false);
    Engine::get().holdPolls(false);
    Engine::get().holdUploads(false);
    if (writer.joinable()) writer.join();
    ASSERT_TRUE(spinUntil([&] { return call != Call::KeywordUpload || seen(Engine::get().answeredUploads()) == 1; }));
    // Every thread of the engine has returned: what the late answer would tell or end, it has.
    ASSERT_TRUE(spinUntil(testsupport::appSettled));
    EXPECT_EQ(reports->all(), (std::vector<std::string>{"complete"}));
    EXPECT_TRUE(Engine::get().sessionOpen()) << "the late answer ended the next attempt's session";
    EXPECT_EQ(Engine::get().sessionEnds(), 1);
    engine->cancel();
    ASSERT_TRUE(spinUntil([&] { return !Engine::get().sessionOpen(); }));
  }
}

TEST_F(ISRMSCEngineTest, EngineEndPointStopsTheWriterAndAWriteErrorEndsTheSession) {
  open();
  Engine::get().queueWrite({0, 3, 1});
  Engine::get().queuePoll({5, ""});
  EXPECT_FALSE(engine_->putAudioData("\0\0", 2));
  ASSERT_TRUE(waitFor("complete"));
  EXPECT_EQ(reports_->all().front(), "stop");

  ASSERT_EQ(engine_->start(), 0);
  Engine::get().queueWrite({10118, 0, 1});
  EXPECT_FALSE(engine_->putAudioData("\0\0", 2));
  ASSERT_TRUE(spinUntil([&] { return seen(reports_->all().size()) == 5; }));
  EXPECT_EQ(reports_->all()[3], "cancel 10118");
  EXPECT_EQ(reports_->all()[4], "complete");
}

TEST_F(ISRMSCEngineTest, KeywordUploadReportsTheListIdOrTheFailure) {
  engine_->setEngine("keywordupload", "红烧肉,鱼", "");
  open();
  ASSERT_TRUE(waitFor("upload ok"));
  EXPECT_EQ(reports_->all(), (std::vector<std::string>{"result keylist-1", "upload ok"}));
  EXPECT_EQ(Engine::get().uploads().at(0), "contact|红烧肉,鱼|dtt=keylist");

  Engine::get().setUploadAnswer("", 10106);
  ASSERT_EQ(engine_->start(), 0);
  ASSERT_TRUE(waitFor("upload fail 10106"));
  EXPECT_FALSE(engine_->isSession());
}

TEST_F(ISRMSCEngineTest, TrafficCounters) {
  open();
  EXPECT_EQ(engine_->getUpflow(), 1234);
  EXPECT_EQ(engine_->getDownflow(), 56);
}

}  // namespace

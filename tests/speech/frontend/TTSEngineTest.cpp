// The synthesis engine wrapper over a scripted engine: configuration and session strings, the
// session's order of reports (audio, progress, errors, completion), cancel and refusals.
#include "speech/frontend/synthesis/TTSEngine.h"

#include <gtest/gtest.h>

#include "kit/Clock.h"
#include "support/InstalledTestClock.h"

#include "speech/frontend/ScriptedSynthesis.h"
#include "speech/frontend/SpeechTestSupport.h"
#include "speech/frontend/support/CommonUtility.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace {

using scripted::SynthBlock;
using scripted::Synthesis;
using namespace std::chrono_literals;
using testsupport::seen;
using testsupport::spinUntil;

// Turns each delegate call into one line of text in a single list, so a test can compare the order
// across different kinds of report and not just their counts.
class Recorder : public TTSEngineDelegate {
 public:
  void onTTSEngineError(TTSEngine&, int code) override { events.add("error " + std::to_string(code)); }
  void onTTSComplete(TTSEngine&) override { events.add("complete"); }
  // A null buffer is recorded as "audio " with nothing after it, because building a std::string
  // from a null pointer with a nonzero length is undefined.
  void onAudioBuffer(const char* bytes, unsigned length) override {
    events.add("audio " + (bytes ? std::string(bytes, length) : std::string()));
  }
  void onSynthesizerProgress(TTSEngine&, float percent) override {
    // The cast cuts off the fraction: one byte of three, 33.3 percent, is recorded as "progress
    // 33".
    events.add("progress " + std::to_string(static_cast<int>(percent)));
  }
  speechtest::Events events;
};

class TTSEngineTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Synthesis::get().reset();
    engine_ = TTSEngine::instance();
    engine_->setDelegate(recorder_);
  }
  void TearDown() override {
    kit::Clock::install(nullptr);
    engine_->cancel();  // a loop left pausing on a test clock ends at once
    // A loop held inside an audio get cannot finish, so the hold is lifted before the wait for
    // isWorking() to turn false.
    Synthesis::get().holdAudio(false);
    EXPECT_TRUE(spinUntil([&] { return !engine_->isWorking(); }));
    engine_->unInitialze();  // the engine is one per process: the next test meets it as new
    // The weak pointer watches the engine without keeping it alive, so the check after the reset
    // can tell whether anything else still owns it.
    std::weak_ptr<TTSEngine> engine = engine_;
    engine_.reset();
    EXPECT_TRUE(speechtest::gone(engine));
    KitTest::TearDown();
  }
  // ASSERT_EQ returns from the function it stands in, so this helper has to return void, and a
  // failure here does not by itself end the calling test.
  void initialise() { ASSERT_EQ(engine_->initialize("appid=6c2e91d7,server_url=http://127.0.0.1:1/index.htm"), 0); }
  std::vector<std::string> events() const { return recorder_->events.all(); }
  // The engine has stopped and its last report has arrived: it reports on its own threads just after
  // it stops working.
  bool finished(const std::string& lastReport = "complete") {
    // Only the newest report is compared. A test that starts the engine twice must clear the
    // recorder in between, or the last report of the first run could satisfy this wait too early.
    return spinUntil([&] {
      const std::vector<std::string> seen = events();
      return !engine_->isWorking() && !seen.empty() && seen.back() == lastReport;
    });
  }

  std::shared_ptr<TTSEngine> engine_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(TTSEngineTest, ConfigStringKeepsKnownItemsInOrderAndAddsMissingDefaults) {
  const std::string device = CommonUtility::deviceConfigPrefix();
  // The unknown color item is dropped, the known ones keep the caller's order, and the missing usr
  // and timeout follow at the end. A missing pwd gets no default.
  EXPECT_EQ(TTSEngine::buildConfigString("server_url=http://h/index.htm,appid=42,color=blue,search_best_url=0"),
            device + ",server_url=http://h/index.htm,appid=42,search_best_url=0,usr=" +
                CommonUtility::deviceIdentifier() + ",timeout=20000");
  EXPECT_EQ(TTSEngine::buildConfigString("appid=42,usr=me,pwd=pw,timeout=5"),
            device + ",appid=42,usr=me,pwd=pw,timeout=5,server_url=" + CommonUtility::defaultServiceUrl());
  // The app id is the one item here without a default: leaving it out yields no string at all.
  EXPECT_FALSE(TTSEngine::buildConfigString("server_url=http://h/index.htm"));

  EXPECT_EQ(engine_->initialize("usr=me"), 109);
  EXPECT_TRUE(Synthesis::get().initConfigs().empty()) << "nothing reaches the engine without an app id";
  EXPECT_FALSE(engine_->isInit());
}

TEST_F(TTSEngineTest, SessionParametersFollowTheSettersWithinTheirRanges) {
  EXPECT_EQ(engine_->getSessionParams(), "ssm=1,vcn=xiaoyan,bgs=0,spd=5,aue=speex,auf=audio/L16;rate=16000,vol=100");
  // Speed is clamped, not refused: 0 becomes spd=1 here, and 11 becomes spd=10 further down.
  engine_->setSpeed(0);
  engine_->setSampleRate(44100);  // ignored
  engine_->setSampleRate(8000);
  engine_->setBackgroundSound("1");
  engine_->setVoiceName("xiaoyu");
  // The second argument goes in front of the session string as it is; the empty one passed later
  // takes it out again.
  engine_->setText("text", "ent=intp65");
  EXPECT_EQ(engine_->getSessionParams(),
            "ent=intp65,ssm=1,vcn=xiaoyu,bgs=1,spd=1,aue=speex,auf=audio/L16;rate=8000,vol=100");
  engine_->setSpeed(11);
  engine_->setBackgroundSound("0");  // background sound can be switched off again
  engine_->setBackgroundSound("yes");
  engine_->setText("text", "");
  EXPECT_EQ(engine_->getSessionParams(), "ssm=1,vcn=xiaoyu,bgs=0,spd=10,aue=speex,auf=audio/L16;rate=8000,vol=100");
}

TEST_F(TTSEngineTest, ASessionHandsOverEveryBlockAndRisingProgressThenCompletes) {
  initialise();
  // "你好世界一二三四五六" is 20 bytes in GB 18030.
  engine_->setText("你好世界一二三四五六", "");
  // Progress is the block's last number over the text's byte length: 10 of 20 gives 50, and 20 of
  // 20 gives 100. The second block stays at 10, so it reports its empty audio but no new progress.
  Synthesis::get().queueBlock({"aa", 1, 0, 10});
  Synthesis::get().queueBlock({"", 1, 0, 10});
  Synthesis::get().queueBlock({"bb", 2, 0, 20});
  ASSERT_EQ(engine_->start(), 0);
  ASSERT_TRUE(finished());
  EXPECT_EQ(events(),
            (std::vector<std::string>{"audio aa", "progress 50", "audio ", "audio bb", "progress 100", "complete"}));
  EXPECT_EQ(Synthesis::get().texts(),
            std::vector<std::string>{
                std::string("\xc4\xe3\xba\xc3\xca\xc0\xbd\xe7\xd2\xbb\xb6\xfe\xc8\xfd\xcb\xc4\xce\xe5\xc1\xf9")});
  EXPECT_EQ(Synthesis::get().sessionEnds(), 1);
  EXPECT_FALSE(engine_->isSession());
}

TEST_F(TTSEngineTest, TheLoopPausesOnlyAfterALookThatBroughtNoAudio) {
  // The clock stands still: a pause between looks lasts until the test moves it.
  testsupport::InstalledTestClock clock;
  initialise();
  engine_->setText("abcd", "");
  // The text is four bytes, so positions 1, 2 and 4 give 25, 50 and 100 percent. The empty block
  // still raises progress, since that follows the position and not the audio.
  Synthesis::get().queueBlock({"aa", 1, 0, 1});
  Synthesis::get().queueBlock({"", 1, 0, 2});
  Synthesis::get().queueBlock({"bb", 2, 0, 4});
  ASSERT_EQ(engine_->start(), 0);
  EXPECT_TRUE(spinUntil([] { return seen(Synthesis::get().audioGets()) == 2; }))
      << "the look after audio comes at once";
  ASSERT_TRUE(testsupport::sleepersSawClock());  // the loop asleep on the clock standing still
  EXPECT_EQ(Synthesis::get().audioGets(), 2) << "the look after an empty block waits";
  // The loop may not be asleep yet when the clock moves: step until the third look comes.
  EXPECT_TRUE(spinUntil([&] {
    // The count is checked before the clock moves, so stepping ends as soon as the third look has
    // come.
    if (Synthesis::get().audioGets() == 3) return true;
    clock.advance(std::chrono::milliseconds(TTSEngine::kPollSleepMs));
    return false;
  }));
  EXPECT_TRUE(finished()) << "the last block ends the loop without a pause";
  EXPECT_EQ(events(), (std::vector<std::string>{"audio aa", "progress 25", "audio ", "progress 50", "audio bb",
                                                "progress 100", "complete"}));
}

TEST_F(TTSEngineTest, FailuresReportTheirCodeAndCompleteOnlyWhenASessionWasOpen) {
  initialise();
  engine_->setText("abc", "");
  // The session never opens, so the error is the only report and no completion follows.
  Synthesis::get().setSessionBeginCode(10129);
  ASSERT_EQ(engine_->start(), 0);
  ASSERT_TRUE(finished("error 10129"));
  EXPECT_EQ(events(), std::vector<std::string>{"error 10129"});

  recorder_->events.clear();
  Synthesis::get().setSessionBeginCode(0);
  // Here the session is already open when the text is refused, so the error is followed by
  // "complete".
  Synthesis::get().setTextPutCode(10107);
  ASSERT_EQ(engine_->start(), 0);
  ASSERT_TRUE(finished());
  EXPECT_EQ(events(), (std::vector<std::string>{"error 10107", "complete"}));

  recorder_->events.clear();
  Synthesis::get().setTextPutCode(0);
  Synthesis::get().queueBlock({"aa", 1, 0, 1});
  // A block with an error code reports neither audio nor progress, only the error, and then the
  // session completes.
  Synthesis::get().queueBlock({"", 1, 10200, -1});
  ASSERT_EQ(engine_->start(), 0);
  ASSERT_TRUE(finished());
  EXPECT_EQ(events(), (std::vector<std::string>{"audio aa", "progress 33", "error 10200", "complete"}));
  // Three starts but two ends: the first start opened no session to end.
  EXPECT_EQ(Synthesis::get().sessionEnds(), 2);
}

TEST_F(TTSEngineTest, CancelStopsTheBlocksAfterTheCurrentOneAndStillEndsTheSession) {
  initialise();
  engine_->setText("abcd", "");
  // A position of -1 yields no progress report, which leaves only audio and completion to compare.
  for (int i = 0; i < 5; ++i) Synthesis::get().queueBlock({"x", 1, 0, -1});
  Synthesis::get().holdAudio(true);
  ASSERT_EQ(engine_->start(), 0);
  // The loop must already be inside its first get before the cancel; otherwise it might stop
  // without handing over any block.
  ASSERT_TRUE(spinUntil([] { return seen(Synthesis::get().heldGets()) == 1; }));
  EXPECT_EQ(engine_->start(), TTSEngine::kBusy) << "one session at a time";
  // Cancelling before the hold is lifted makes the result certain: the held block is still
  // delivered, and the four queued behind it are not.
  engine_->cancel();
  Synthesis::get().holdAudio(false);
  ASSERT_TRUE(finished());
  EXPECT_EQ(events(), (std::vector<std::string>{"audio x", "complete"}));
  EXPECT_EQ(Synthesis::get().sessionEnds(), 1);
}

}  // namespace

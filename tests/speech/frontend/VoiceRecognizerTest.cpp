// The recognizer's state machine over the wav input and a scripted engine, with time on a test
// clock: states and end codes in order, the record-time limits, cancels, and every failure path.
#include "speech/frontend/recognition/VoiceRecognizer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "kit/AudioQueue.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/NotificationCenter.h"
#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "speech/frontend/ScriptedEngine.h"
#include "speech/frontend/SpeechTestSupport.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace {

using namespace std::chrono_literals;
using scripted::Engine;
using testsupport::seen;
using testsupport::spinUntil;

class Listener : public VoiceRecognizerDelegate {
 public:
  void onVoiceRecognizerState(int state) override { events.add("state " + std::to_string(state)); }
  void onVoiceRecognizerISREndState(int code) override { events.add("end " + std::to_string(code)); }
  void onVoiceRecognizerResult(const RecognitionResultList& list) override {
    events.add("result " + (list.empty() ? std::string() : list.front().name));
  }
  speechtest::Events events;
};

class VoiceRecognizerTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Engine::get().reset();
    kit::Clock::install(&clock_);
    speechtest::useWavInput(speechtest::writeWav(home().path() / "speech.wav", 2.0, 0.5));
    recognizer_ = VoiceRecognizer::create("server_url=http://127.0.0.1:1/index.htm,appid=6c2e91d7");
    recognizer_->setEngine("sms", "", "");
    recognizer_->setSampleRate(16000);
    recognizer_->setDelegate(listener_);
  }
  void TearDown() override {
    Engine::get().holdPolls(false);
    Engine::get().holdInit(false);
    recognizer_->cancel();
    EXPECT_TRUE(spinUntil([] { return !Engine::get().sessionOpen(); }));
    recognizer_.reset();
    kit::AudioQueue::simulateRefusedStarts(0);
    kit::Clock::install(nullptr);
    KitTest::TearDown();
  }

  std::vector<std::string> events() const { return listener_->events.all(); }
  bool waitFor(const std::string& e) {
    return spinUntil([&] { return listener_->events.has(e); });
  }
  // Starts and waits until the session is open and the submit thread runs.
  void startRecording() {
    ASSERT_TRUE(recognizer_->start());
    ASSERT_TRUE(spinUntil([] { return Engine::get().sessionOpen(); }));
  }
  void stepBuffers(int count) {
    for (int i = 0; i < count; ++i) clock_.advance(150ms);
  }
  // Moves the clock a buffer at a time (the submit thread naps half a second of it when idle) until
  // pred holds.
  bool pumpUntil(const std::function<bool()>& pred) {
    return pred() || testsupport::stepClockUntil(clock_, 150ms, pred);
  }

  kit::TestClock clock_;
  std::shared_ptr<Listener> listener_ = std::make_shared<Listener>();
  std::shared_ptr<VoiceRecognizer> recognizer_;
};

TEST_F(VoiceRecognizerTest, AnAttemptRecordsWaitsAndEndsWithItsResults) {
  startRecording();
  stepBuffers(3);
  // The level is read while the clock is still within the clip: the wait for the writes below may
  // step it past the clip's two seconds, after which the input hears silence.
  ASSERT_TRUE(spinUntil([&] { return seen(recognizer_->getPower()) > 0.4f; }));
  // The submit thread naps half a second of clock time when the queue runs dry.
  const auto threeWrites = [] { return Engine::get().writes().size() >= 3; };
  ASSERT_TRUE(threeWrites() || testsupport::stepClockUntil(clock_, 500ms, threeWrites));
  EXPECT_EQ(Engine::get().writes().front().length, 4800u);

  // The results are queued once the stop has switched to waiting: a poll still running from the
  // recording could otherwise hand them over first.
  recognizer_->stop();
  ASSERT_TRUE(waitFor("state 4"));
  Engine::get().queuePoll({0, R"({"ws":[{"cw":[{"w":"红烧肉","sc":9}]}]})"});
  Engine::get().queuePoll({5, ""});
  ASSERT_TRUE(testsupport::stepClockUntil(clock_, 500ms, [&] { return listener_->events.has("end 0"); }));
  EXPECT_EQ(events(), (std::vector<std::string>{"state 3", "state 3", "state 4", "result 红烧肉", "end 0"}));
  EXPECT_EQ(Engine::get().writes().back().status, 4);
  EXPECT_EQ(Engine::get().sessionParams().at(0), "ssm=1,aue=speex-wb;7,sub=iat,ent=sms16k");
  EXPECT_EQ(recognizer_->getPower(), 0.0f);
  EXPECT_TRUE(recognizer_->start()) << "the end state allows the next start";
}

TEST_F(VoiceRecognizerTest, StartsThatCannotRunEndAtOnce) {
  kit::Settings::setOverride("network.kind", "none");
  EXPECT_TRUE(recognizer_->start());
  EXPECT_EQ(events(), (std::vector<std::string>{"end 101"})) << "no network ends inside start";
  EXPECT_TRUE(Engine::get().initConfigs().empty());

  kit::Settings::setOverride("network.kind", "wifi");
  listener_->events.clear();
  kit::AudioQueue::simulateRefusedStarts(1);
  EXPECT_TRUE(recognizer_->start());
  EXPECT_EQ(events(), (std::vector<std::string>{"end 100"}));
}

TEST_F(VoiceRecognizerTest, ASecondStartIsRefusedWhileASessionIsOpen) {
  startRecording();
  EXPECT_FALSE(recognizer_->start());
  EXPECT_EQ(Engine::get().sessionParams().size(), 1u);
}

TEST_F(VoiceRecognizerTest, RecordingStopsByItselfAfterTheLimitOfItsEngine) {
  for (const auto& [type, limit] : {std::pair{"sms", 40s}, std::pair{"iat", 10s}}) {
    SCOPED_TRACE(type);
    recognizer_->setEngine(type, "", "");
    listener_->events.clear();
    startRecording();
    clock_.advance(limit - 100ms);
    ASSERT_TRUE(testsupport::sleepersSawClock());  // the limit's timer looked, 100 ms short of it
    EXPECT_FALSE(listener_->events.has("state 4"));
    clock_.advance(100ms);
    ASSERT_TRUE(waitFor("state 4"));
    Engine::get().queuePoll({5, ""});
    ASSERT_TRUE(testsupport::stepClockUntil(clock_, 1s, [&] { return listener_->events.has("end 103"); }));
  }
}

TEST_F(VoiceRecognizerTest, ACancelDuringEngineStartEndsWithZeroWhenInitialisationReturns) {
  Engine::get().holdInit(true);
  ASSERT_TRUE(recognizer_->start());
  ASSERT_TRUE(spinUntil([] { return Engine::get().initWaiting(); }));
  recognizer_->cancel();
  EXPECT_TRUE(waitFor("state 2"));
  Engine::get().holdInit(false);
  ASSERT_TRUE(waitFor("end 0"));
  EXPECT_EQ(events(), (std::vector<std::string>{"state 3", "state 2", "end 0"}));
  EXPECT_TRUE(Engine::get().sessionParams().empty()) << "no session after the cancel";
}

// The engine's first start runs on a thread of its own, which hands the session's begin to the main
// thread. A cancel that comes before that thread runs (on a loaded machine it may start after the
// cancel has ended the attempt), or after its hand-over but before the main thread takes it (the
// dialog's Escape while the engine comes up), ends the attempt; no session is left open that nobody
// feeds or ends and that would refuse every later start.
TEST_F(VoiceRecognizerTest, ACancelWhileTheEngineComesUpLeavesNoSession) {
  enum class CancelAt { RightAfterStart, AfterTheHandOver };
  for (const CancelAt at : {CancelAt::RightAfterStart, CancelAt::AfterTheHandOver}) {
    SCOPED_TRACE(at == CancelAt::RightAfterStart ? "right after the start" : "after the hand-over");
    auto listener = std::make_shared<Listener>();
    auto recognizer = VoiceRecognizer::create("server_url=http://127.0.0.1:1/index.htm,appid=6c2e91d7");
    recognizer->setEngine("sms", "", "");
    recognizer->setSampleRate(16000);
    recognizer->setDelegate(listener);
    const std::size_t sessionsBefore = Engine::get().sessionParams().size();
    Engine::get().holdInit(true);
    ASSERT_TRUE(recognizer->start());
    if (at == CancelAt::RightAfterStart) recognizer->cancel();
    ASSERT_TRUE(spinUntil([] { return Engine::get().initWaiting(); }));
    const std::string initThread = "/proc/self/task/" + std::to_string(Engine::get().initThread());
    Engine::get().holdInit(false);
    // Without running the main loop, until the thread has done all it does and ended: a hand-over
    // it queued is still waiting.
    const auto deadline = std::chrono::steady_clock::now() + kit::kWaitBound;
    while (std::filesystem::exists(initThread) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(std::filesystem::exists(initThread));
    if (at == CancelAt::AfterTheHandOver) recognizer->cancel();
    ASSERT_TRUE(spinUntil([&] { return listener->events.has("end 0"); }))
        << testing::PrintToString(listener->events.all());
    kit::processEvents();  // whatever the hand-over queued has run
    EXPECT_EQ(listener->events.all(), (std::vector<std::string>{"state 3", "state 2", "end 0"}));
    EXPECT_EQ(Engine::get().sessionParams().size(), sessionsBefore) << "no session after the cancel";
    EXPECT_FALSE(Engine::get().sessionOpen());

    listener->events.clear();
    ASSERT_TRUE(recognizer->start()) << "the next start runs";
    ASSERT_TRUE(spinUntil([] { return Engine::get().sessionOpen(); }));
    recognizer->cancel();
    ASSERT_TRUE(spinUntil([&] { return !Engine::get().sessionOpen() && listener->events.has("end 0"); }));
  }
}

TEST_F(VoiceRecognizerTest, ResultsArrivingAfterACancelAreDropped) {
  Engine::get().queueWrite({0, 0, 0});  // a result may wait: the writer polls once
  Engine::get().holdPolls(true);
  Engine::get().queuePoll({0, R"({"ws":[{"cw":[{"w":"迟到","sc":9}]}]})"});
  startRecording();
  ASSERT_TRUE(pumpUntil([] { return Engine::get().heldPolls() == 1; }));
  recognizer_->cancel();
  ASSERT_TRUE(waitFor("end 0"));
  Engine::get().holdPolls(false);
  // The held poll answered and every thread of the recognizer returned, what it queued for the main
  // loop run: the late result would be reported by now.
  ASSERT_TRUE(spinUntil(testsupport::appSettled));
  EXPECT_EQ(events(), (std::vector<std::string>{"state 3", "state 3", "state 2", "end 0"}));
}

// A keyword list's upload the user cancelled ends as cancelled once the service answers, whatever
// the answer: a refusal that came late was dropped, and the dialog waited on its cancelling face.
TEST_F(VoiceRecognizerTest, ACancelledUploadEndsAsCancelledWhateverTheLateAnswer) {
  recognizer_->setEngine("keywordupload", "红烧肉,鱼", "");
  for (const int answer : {0, 10106}) {
    SCOPED_TRACE(answer == 0 ? "taken" : "refused");
    listener_->events.clear();
    Engine::get().setUploadAnswer(answer == 0 ? "keylist-1" : "", answer);
    const int heldBefore = Engine::get().heldUploads();
    Engine::get().holdUploads(true);
    ASSERT_TRUE(recognizer_->start());
    ASSERT_TRUE(spinUntil([&] { return seen(Engine::get().heldUploads()) == heldBefore + 1; }));
    recognizer_->cancel();
    ASSERT_TRUE(waitFor("state 2"));
    Engine::get().holdUploads(false);
    ASSERT_TRUE(waitFor("end 107")) << testing::PrintToString(events());
    EXPECT_EQ(events().back(), "end 107");
    EXPECT_TRUE(spinUntil([] { return !Engine::get().sessionOpen(); }));
  }
}

TEST_F(VoiceRecognizerTest, ALostDeviceEndsTheAttempt) {
  startRecording();
  stepBuffers(1);
  kit::AudioQueue::simulateDeviceLoss();
  ASSERT_TRUE(waitFor("end 100")) << testing::PrintToString(events());
  EXPECT_FALSE(Engine::get().sessionOpen());
}

TEST_F(VoiceRecognizerTest, EngineFailuresEndWithTheEngineCode) {
  Engine::get().setInitCode(10100);
  EXPECT_TRUE(recognizer_->start());
  ASSERT_TRUE(waitFor("end 10100"));

  Engine::get().setInitCode(0);
  Engine::get().setSessionBeginCode(10129);
  listener_->events.clear();
  EXPECT_TRUE(recognizer_->start());
  ASSERT_TRUE(waitFor("end 10129"));
}

// An ended recognizer lets go of the engine on its own threads, a moment after its end: a recognizer
// made right then keeps the engine (its session opens instead of failing with "not initialised").
TEST_F(VoiceRecognizerTest, ARecognizerMadeRightAfterAnotherEndsKeepsTheEngine) {
  for (int round = 0; round < 30; ++round) {
    auto listener = std::make_shared<Listener>();
    auto next = VoiceRecognizer::create("server_url=http://127.0.0.1:1/index.htm,appid=6c2e91d7");
    next->setEngine("sms", "", "");
    next->setSampleRate(16000);
    next->setDelegate(listener);
    ASSERT_TRUE(next->start()) << "round " << round;
    const auto ended = [&] {
      for (const std::string& e : listener->events.all())
        if (e.rfind("end ", 0) == 0) return true;
      return false;
    };
    ASSERT_TRUE(spinUntil([&] { return Engine::get().sessionOpen() || ended(); })) << "round " << round;
    ASSERT_TRUE(Engine::get().sessionOpen()) << "round " << round << ": " << listener->events.all().back();
    next->cancel();
    ASSERT_TRUE(spinUntil([&] { return !Engine::get().sessionOpen() && ended(); })) << "round " << round;
  }
}

// Every start checks the network, but a recognizer follows reachability changes with one observer
// for its whole life, not one more per start, and drops it when it goes.
TEST_F(VoiceRecognizerTest, StartsShareOneReachabilityObserverThatEndsWithTheRecognizer) {
  kit::NotificationCenter& center = kit::NotificationCenter::defaultCenter();
  const std::size_t before = center.observerCount(kit::kReachabilityChangedNotification);
  auto listener = std::make_shared<Listener>();
  auto recognizer = VoiceRecognizer::create("server_url=http://127.0.0.1:1/index.htm,appid=6c2e91d7");
  recognizer->setEngine("sms", "", "");
  recognizer->setSampleRate(16000);
  recognizer->setDelegate(listener);

  kit::Settings::setOverride("network.kind", "none");
  kit::Reachability::shared().refresh();
  for (int attempt = 0; attempt < 3; ++attempt) {
    listener->events.clear();
    ASSERT_TRUE(recognizer->start());
    EXPECT_EQ(listener->events.all(), (std::vector<std::string>{"end 101"}));
  }
  EXPECT_EQ(center.observerCount(kit::kReachabilityChangedNotification), before + 1);

  // The network comes back (the change is posted) and the next start runs.
  kit::Settings::setOverride("network.kind", "wifi");
  kit::Reachability::shared().refresh();
  ASSERT_TRUE(recognizer->start());
  ASSERT_TRUE(spinUntil([] { return Engine::get().sessionOpen(); }));
  EXPECT_EQ(center.observerCount(kit::kReachabilityChangedNotification), before + 1);
  recognizer->cancel();
  ASSERT_TRUE(spinUntil([&] { return !Engine::get().sessionOpen() && listener->events.has("end 0"); }));

  recognizer.reset();
  EXPECT_TRUE(spinUntil([&] { return seen(center.observerCount(kit::kReachabilityChangedNotification)) == before; }));
}

TEST_F(VoiceRecognizerTest, UnknownSampleRatesBecomeSixteenKilohertz) {
  recognizer_->setSampleRate(44100);
  EXPECT_EQ(recognizer_->imp().sampleRate(), 16000);
  recognizer_->setSampleRate(8000);
  EXPECT_EQ(recognizer_->imp().sampleRate(), 8000);
}

}  // namespace

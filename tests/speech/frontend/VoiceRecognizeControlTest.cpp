// The recognition dialog over a scripted engine and the wav input, offscreen: its state views by
// view-tree dumps, the order of its reports, and the error view's buttons.
#include "speech/frontend/dialog/VoiceRecognizeControl.h"

#include <gtest/gtest.h>

#include "kit/AudioQueue.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/KeyedArchive.h"
#include "kit/Paths.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "speech/frontend/ScriptedEngine.h"
#include "speech/frontend/SpeechTestSupport.h"
#include "speech/frontend/adverts/AdvertiseManager.h"
#include "support/Spin.h"

namespace {

using namespace std::chrono_literals;
using scripted::Engine;
using testsupport::seen;
using testsupport::spinUntil;
using testsupport::stepClockUntil;

class Host : public kit::View, public VoiceRecognizeControlDelegate {
 public:
  Host() : kit::View(kit::Rect{0, 0, 320, 480}) {}
  void onResult(VoiceRecognizeControl&, const RecognitionResultList& list) override {
    events.add(std::string(kit::isMainThread() ? "main " : "worker ") + "result " +
               (list.empty() ? std::string() : list.front().name));
  }
  void onRecognizeEnd(VoiceRecognizeControl& dialog, int error) override {
    events.add(std::string(kit::isMainThread() ? "main " : "worker ") + "end " + std::to_string(error) +
               (dialog.isHidden() ? " hidden" : " shown"));
  }
  speechtest::Events events;
};

class VoiceRecognizeControlTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Engine::get().reset();
    AdvertiseManager::unInit();
    std::srand(1);  // the link line is picked at random: the same one in every run
    kit::Clock::install(&clock_);
    speechtest::useWavInput(speechtest::writeWav(home().path() / "speech.wav", 3.0, 0.5));
    host_ = std::make_shared<Host>();
    window().addSubview(host_);
    dialog_ = std::make_shared<VoiceRecognizeControl>(kit::Point{20, 70},
                                                      "server_url=http://127.0.0.1:1/index.htm,appid=6c2e91d7");
    dialog_->setEngine("sms", "", "");
    dialog_->setSampleRate(16000);
    dialog_->setDelegate(kit::Guarded<VoiceRecognizeControlDelegate>(host_.get()));
    host_->addSubview(dialog_);
  }
  void TearDown() override {
    Engine::get().holdInit(false);
    Engine::get().holdPolls(false);
    dialog_->cancel();
    EXPECT_TRUE(spinUntil([] { return !Engine::get().sessionOpen(); }));
    dialog_->removeFromSuperview();
    dialog_.reset();
    host_.reset();
    kit::Clock::install(nullptr);
    AdvertiseManager::unInit();
    UiTest::TearDown();
  }

  VoiceRecognizeControlImp& imp() { return dialog_->imp(); }
  VoiceRecognizeControlBaseState* shown() { return imp().currentState(); }
  // Whether the view `which` names (looked up afresh: views are made on demand) is shown.
  bool isShown(const std::function<VoiceRecognizeControlBaseState*()>& which) {
    auto* state = which();
    return state && shown() == state && !state->isHidden();
  }
  bool showing(const std::function<VoiceRecognizeControlBaseState*()>& which) {
    return spinUntil([&] { return isShown(which); });
  }
  void startRecording() {
    ASSERT_TRUE(dialog_->start());
    ASSERT_TRUE(spinUntil([] { return Engine::get().sessionOpen(); }));
    ASSERT_TRUE(spinUntil([&] { return imp().recordingState() && shown() == imp().recordingState(); }));
  }
  kit::Button* button(kit::View& in, const std::string& title) {
    return uitest::findView<kit::Button>(
        in, [&](kit::Button& b) { return b.titleForState(kit::ControlState::Normal) == title && !b.isHidden(); });
  }

  kit::TestClock clock_;
  std::shared_ptr<Host> host_;
  std::shared_ptr<VoiceRecognizeControl> dialog_;
};

TEST_F(VoiceRecognizeControlTest, RecordingShowsTheMeterFedByTheClip) {
  EXPECT_TRUE(dialog_->isHidden());
  EXPECT_EQ(dialog_->frame(), (kit::Rect{20, 70, 282, 210}));
  startRecording();
  ASSERT_TRUE(stepClockUntil(clock_, 150ms, [&] { return seen(imp().recognizer().getPower()) > 0; }));
  imp().recordingState()->powerHander();
  EXPECT_EQ(imp().recordingState()->volumeControl().volume(), 4) << "a clip at half level shows four arcs";
  EXPECT_TRUE(imp().recordingState()->isMetering());
  EXPECT_FALSE(dialog_->isHidden());
  EXPECT_EQ(imp().advertiseControl().items().size(), 4u) << "the four tips of the default set";
  EXPECT_EQ(kit::simulate::compareWithFile(dialog_->dumpTree(),
                                           expectedPath("speech/frontend/expected/dialog_recording.txt")),
            "");
  EXPECT_FALSE(dialog_->start()) << "a second start during recording is refused";
}

TEST_F(VoiceRecognizeControlTest, WaitingShowsTheCurveWithTheDefaultAdvertsAndTheGifWithACachedSet) {
  startRecording();
  auto* stop = button(*imp().recordingState(), "说完了");
  ASSERT_NE(stop, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*stop));
  ASSERT_TRUE(showing([&] { return imp().waitingState(); }));
  EXPECT_FALSE(imp().recordingState()->isMetering());
  EXPECT_EQ(imp().recordingState()->volumeControl().volume(), 0);
  ASSERT_NE(imp().waitingState()->paintCurve(), nullptr);
  EXPECT_TRUE(imp().waitingState()->paintCurve()->isRefreshing());
  EXPECT_TRUE(imp().waitingState()->gifAdversiteControl().isHidden());
  auto* disabled = button(*imp().waitingState(), "说完了");
  ASSERT_NE(disabled, nullptr);
  EXPECT_FALSE(disabled->isEnabled());
  Engine::get().queuePoll({5, ""});
  ASSERT_TRUE(stepClockUntil(clock_, 1s, [&] { return isShown([&] { return imp().finishState(); }); }))
      << "a session without results ends in the error view";

  // A cached set with a GIF on disk: the waiting view plays it instead of the curve.
  const auto gif = kit::Paths::documents() / "2020-01-01-00-00-00.gif";
  ASSERT_TRUE(kit::files::writeAtomically(gif, speechtest::kTwoFrameGif));
  AdvertiseData cached = AdvertiseManager::getDefaultAdvertiseData();
  cached.version = "2.0";
  cached.animationImage = {"http://127.0.0.1/ad", gif.string()};
  ASSERT_TRUE(kit::archiveToFile(AdvertiseManager::getAdvertiseFileName(), cached.toValue()));
  AdvertiseManager::unInit();
  dialog_->imp().onFinish(*imp().finishState());  // dismiss the error of the first attempt
  startRecording();
  dialog_->imp().recognizer().stop();
  ASSERT_TRUE(showing([&] { return imp().waitingState(); }));
  auto& control = imp().waitingState()->gifAdversiteControl();
  EXPECT_FALSE(control.isHidden());
  ASSERT_NE(control.imageView(), nullptr);
  EXPECT_EQ(control.imageView()->animationImages().size(), 2u);
  EXPECT_TRUE(control.imageView()->isAnimating());
  EXPECT_FALSE(imp().waitingState()->paintCurve()->isRefreshing());
}

TEST_F(VoiceRecognizeControlTest, ResultsReachTheDelegateOnTheMainThreadBeforeTheEnd) {
  startRecording();
  Engine::get().queuePoll({0, R"({"ws":[{"cw":[{"w":"红烧肉","sc":9}]},{"cw":[{"w":"。","sc":0}]}]})"});
  Engine::get().queuePoll({5, ""});
  dialog_->imp().recognizer().stop();
  ASSERT_TRUE(stepClockUntil(clock_, 1s, [&] { return seen(host_->events.all().size()) == 2; }));
  EXPECT_EQ(host_->events.all(), (std::vector<std::string>{"main result 红烧肉。", "main end 0 hidden"}));
  EXPECT_FALSE(imp().advertiseControl().isRunning()) << "the advert texts stop with the dialog";
  EXPECT_EQ(shown(), nullptr);
}

// The recorder's report that it stopped (or was cancelled) may come after the session's end, from
// its own thread: the closed dialog takes up no face from it, and the next start is not refused.
TEST_F(VoiceRecognizeControlTest, AReportOfTheRecorderAfterTheEndLeavesTheDialogFree) {
  startRecording();
  Engine::get().queuePoll({0, R"({"ws":[{"cw":[{"w":"红烧肉","sc":9}]}]})"});
  Engine::get().queuePoll({5, ""});
  dialog_->imp().recognizer().stop();
  ASSERT_TRUE(stepClockUntil(clock_, 1s, [&] { return host_->events.has("main end 0 hidden"); }));
  ASSERT_TRUE(spinUntil([] { return !Engine::get().sessionOpen(); }));
  for (const int late : {kVRRecordStop, kVRCancel, kVRUploading, kVRRecording}) {
    imp().onVoiceRecognizerState(late);
    EXPECT_EQ(shown(), nullptr) << "a late report " << late << " took up a face";
  }
  startRecording();
}

TEST_F(VoiceRecognizeControlTest, ACancelShowsTheCancelViewUntilTheEnd) {
  Engine::get().holdPolls(true);
  Engine::get().queueWrite({0, 0, 0});
  startRecording();
  // Buffers arrive a step of the clock at a time; the writer naps between them.
  const auto pollHeld = [] { return Engine::get().heldPolls() == 1; };
  ASSERT_TRUE(pollHeld() || stepClockUntil(clock_, 150ms, pollHeld));
  auto* cancel = button(*imp().recordingState(), "取消");
  ASSERT_NE(cancel, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*cancel));
  ASSERT_TRUE(spinUntil([&] { return host_->events.has("main end 0 hidden"); }));
  EXPECT_EQ(host_->events.all().size(), 1u);
}

// 取消 (or the screen's back key, which cancels the same way) while the engine's first start is still
// under way: the dialog closes once the engine has answered, however it answered, and no error face
// comes back over what the user returned to.
TEST_F(VoiceRecognizeControlTest, ACancelWhileTheEngineStartsClosesTheDialogWhateverTheEngineAnswers) {
  for (const int initCode : {10114, 0}) {  // a start that failed leaves the engine to start again
    SCOPED_TRACE("the engine's start answers " + std::to_string(initCode));
    host_->events.clear();
    Engine::get().setInitCode(initCode);
    Engine::get().holdInit(true);
    ASSERT_TRUE(dialog_->start());
    ASSERT_TRUE(spinUntil([] { return Engine::get().initWaiting(); }));
    ASSERT_TRUE(showing([&] { return imp().recordingState(); }));
    ASSERT_TRUE(kit::simulate::tap(*button(*imp().recordingState(), "取消")));
    Engine::get().holdInit(false);
    const auto errorFace = [&] { return isShown([&] { return imp().finishState(); }); };
    ASSERT_TRUE(spinUntil([&] { return host_->events.has("main end 0 hidden") || errorFace(); }));
    EXPECT_FALSE(errorFace()) << "an error face came back: " << imp().finishState()->message1();
    // The engine's start, and every thread of the recognizer, returned, and what they queued for the
    // main loop ran: a late error face would show by now.
    ASSERT_TRUE(spinUntil(testsupport::appSettled));
    EXPECT_FALSE(errorFace()) << "an error face came back late: " << imp().finishState()->message1();
    EXPECT_EQ(host_->events.all(), std::vector<std::string>{"main end 0 hidden"});
    EXPECT_TRUE(dialog_->isHidden());
    EXPECT_EQ(shown(), nullptr);
  }
}

TEST_F(VoiceRecognizeControlTest, NoNetworkShowsTheErrorAndReportsOnlyAfterItsCancelButton) {
  kit::Settings::setOverride("network.kind", "none");
  ASSERT_TRUE(dialog_->start());
  ASSERT_TRUE(showing([&] { return imp().finishState(); }));
  EXPECT_EQ(imp().finishState()->message1(), "错误码:101");
  EXPECT_EQ(imp().finishState()->message2(), "错误原因:没有检查到网络");
  EXPECT_EQ(
      kit::simulate::compareWithFile(dialog_->dumpTree(), expectedPath("speech/frontend/expected/dialog_finish.txt")),
      "");
  // Every thread of the recognizer returned and what it queued for the main loop ran: an end told
  // without the user would be heard by now.
  ASSERT_TRUE(spinUntil(testsupport::appSettled));
  EXPECT_TRUE(host_->events.all().empty()) << "the delegate waits for the user";
  EXPECT_FALSE(dialog_->start()) << "the waiting error view keeps the dialog busy";

  ASSERT_TRUE(kit::simulate::tap(*button(*imp().finishState(), "取消")));
  EXPECT_EQ(host_->events.all(), (std::vector<std::string>{"main end 101 hidden"}));
}

TEST_F(VoiceRecognizeControlTest, SpeakAgainStartsANewAttemptOrShowsTheErrorAgainWhenRefused) {
  Engine::get().holdInit(true);
  ASSERT_TRUE(dialog_->start());
  ASSERT_TRUE(spinUntil([] { return Engine::get().initWaiting(); }));
  imp().onVoiceRecognizerISREndState(10114);  // an error while the engine still starts
  ASSERT_TRUE(showing([&] { return imp().finishState(); }));
  ASSERT_TRUE(kit::simulate::tap(*button(*imp().finishState(), "重新说话")));
  EXPECT_FALSE(imp().finishState()->isHidden()) << "the refused start leaves the error on screen";
  EXPECT_EQ(imp().finishState()->message2(), "错误原因:网络连接超时");

  Engine::get().holdInit(false);
  ASSERT_TRUE(spinUntil([] { return Engine::get().sessionOpen(); }));
  imp().recognizer().cancel();
  ASSERT_TRUE(spinUntil([&] { return host_->events.has("main end 0 hidden"); }));
  kit::Settings::setOverride("network.kind", "none");
  ASSERT_TRUE(dialog_->start());
  ASSERT_TRUE(showing([&] { return imp().finishState(); }));
  kit::Settings::setOverride("network.kind", "wifi");
  ASSERT_TRUE(kit::simulate::tap(*button(*imp().finishState(), "重新说话")));
  ASSERT_TRUE(spinUntil([&] { return seen(shown()) == imp().recordingState(); }));
}

TEST_F(VoiceRecognizeControlTest, UploadResultsAndReplayFinishEndWithoutTheErrorView) {
  for (int code : {105, 107}) {
    host_->events.clear();
    imp().onVoiceRecognizerISREndState(code);
    EXPECT_EQ(host_->events.all(), (std::vector<std::string>{"main end " + std::to_string(code) + " hidden"}));
    EXPECT_EQ(imp().finishState(), nullptr);
  }
  imp().onVoiceRecognizerState(kVRPlayFinished);
  auto* more = dynamic_cast<VoiceRecognizeControlFinishMoreState*>(shown());
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more->message1(), "错误码:107");
  EXPECT_TRUE(more->finishList().isHidden());
  more->onListButtonDown();
  EXPECT_FALSE(more->finishList().isHidden());
  more->hide();
  EXPECT_TRUE(more->finishList().isHidden());
  host_->events.clear();
  imp().onVoiceRecognizerProgress(50);  // neither replay view is shown: dropped
  EXPECT_EQ(shown(), more) << "the progress changed no view";
  EXPECT_TRUE(host_->events.all().empty()) << "nor reached the delegate";
}

}  // namespace

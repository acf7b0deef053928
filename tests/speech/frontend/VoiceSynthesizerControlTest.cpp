// The synthesis dialog over a scripted engine and the real player on the WAV-file sink, offscreen:
// its state views by view-tree dumps, its buttons, and what its delegate hears (on the main thread).
#include "speech/frontend/synthesis/VoiceSynthesizerControl.h"

#include <gtest/gtest.h>

#include "kit/EventLoop.h"
#include "kit/Settings.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "speech/frontend/ScriptedSynthesis.h"
#include "speech/frontend/SpeechTestSupport.h"
#include "speech/frontend/audio/StreamAudioPlayer.h"
#include "support/InstalledTestClock.h"
#include "support/Spin.h"

namespace {

using namespace std::chrono_literals;
using scripted::Synthesis;
using testsupport::seen;
using testsupport::spinUntil;

// Makes a repeatable byte pattern: byte i is (i * 7) % 200, so byte 29 is 203 % 200 = 3. Zero
// bytes give an empty string. By the three-second block of 96000 below, a second of audio is 32000
// bytes, so 16000 is half a second and 3200 a tenth.
std::string pcm(std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; out.size() < bytes; ++i) out.push_back(static_cast<char>((i * 7) % 200));
  out.resize(bytes);
  return out;
}

// Serves as both the dialog's parent view and its delegate. Each end becomes one string such as
// "main end 0 hidden", so a single comparison checks the thread, the code and the dialog's
// visibility at the moment of the call.
class Host : public kit::View, public VoiceSynthesizerControlDelegate {
 public:
  Host() : kit::View(kit::Rect{0, 0, 320, 480}) {}
  void onSynthesizerEnd(VoiceSynthesizerControl& dialog, int error) override {
    events.add(std::string(kit::isMainThread() ? "main " : "worker ") + "end " + std::to_string(error) +
               (dialog.isHidden() ? " hidden" : " shown"));
  }
  speechtest::Events events;
};

class VoiceSynthesizerControlTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The scripted engine is one shared object, so blocks and counts from an earlier test must go
    // before this one queues its own.
    Synthesis::get().reset();
    kit::Settings::setOverride("audio.output", "wav");
    kit::Settings::setOverride("audio.output_wav", scratchPath("heard.wav"));
    host_ = std::make_shared<Host>();
    host_->setFrame(window().bounds());
    window().addSubview(host_);
    dialog_ = std::make_shared<VoiceSynthesizerControl>(kit::Point{20, 70},
                                                        "server_url=http://127.0.0.1:1/index.htm,appid=6c2e91d7");
    dialog_->setText("你好世界一二三四五六", "");
    dialog_->setDelegate(kit::Guarded<VoiceSynthesizerControlDelegate>(host_.get()));
    host_->addSubview(dialog_);
  }
  void TearDown() override {
    // Audio still held, as after a test that failed halfway, would keep the engine working and the
    // wait below would fail.
    Synthesis::get().holdAudio(false);
    dialog_->cancel();
    // This reference reaches through dialog_, so it may be used only until dialog_ is reset below.
    auto& synthesizer = imp().synthesizer().imp();
    EXPECT_TRUE(spinUntil([&] {
      return !synthesizer.engine().isWorking() && synthesizer.player().getStatus() == kPlayStopped &&
             !synthesizer.player().getPlayerThreadStatus();
    }));
    // Taken while the dialog still owns the synthesizer. Once the dialog is released, the weak
    // pointer shows whether anything else keeps the engine alive.
    const std::weak_ptr<TTSEngine> engine = synthesizer.engine().weak_from_this();
    dialog_->removeFromSuperview();
    dialog_.reset();
    host_.reset();
    EXPECT_TRUE(speechtest::gone(engine));
    UiTest::TearDown();
  }

  VoiceSynthesizerControlImp& imp() { return dialog_->imp(); }
  // Needs both the identity and the visibility: a view can be current yet hidden, or visible
  // without being the current one.
  bool shown(BaseStateView& view) { return imp().currentStateView() == &view && !view.isHidden(); }
  // A view shown while the audio plays stays, for the playback waits for the clock.
  bool showing(BaseStateView& view) {
    return spinUntil([&] { return shown(view); });
  }
  // A view that comes once the audio has played (or that nothing the clock holds keeps away).
  bool showingOncePlayed(BaseStateView& view) {
    return speechtest::playUntil(clock_, [&] { return shown(view); });
  }
  bool heard(const std::string& e) {
    return speechtest::playUntil(clock_, [&] { return host_->events.has(e); });
  }
  // Returns null when no visible button in this view has the title, so callers check the result
  // before pressing.
  kit::Button* button(kit::View& in, const std::string& title) {
    return uitest::findView<kit::Button>(
        in, [&](kit::Button& b) { return b.titleForState(kit::ControlState::Normal) == title && !b.isHidden(); });
  }
  // A failed ASSERT leaves only this function; the calling test runs on to its next check.
  void press(kit::Button& b) { ASSERT_TRUE(kit::simulate::tap(b)); }
  std::string dump() { return dialog_->dumpTree(); }

  // The playback stands still until a wait moves it on: the views it passes through stay to be seen.
  testsupport::InstalledTestClock clock_;
  std::shared_ptr<Host> host_;
  std::shared_ptr<VoiceSynthesizerControl> dialog_;
};

TEST_F(VoiceSynthesizerControlTest, SynthesisingThenPlayingThenPausedAtTheEndAndTheResumeButtonReplays) {
  EXPECT_TRUE(dialog_->isHidden());
  // Holding the audio keeps the dialog in its synthesising view, so the tree dumped below cannot
  // change to the play view meanwhile.
  Synthesis::get().holdAudio(true);
  // A block gives the audio, a status (1 for more to come, 2 for the last), an error code and the
  // text position reached. The text is 20 bytes long in GB 18030, so position 10 is 50 % and 20 is
  // 100 %.
  Synthesis::get().queueBlock({pcm(16000), 1, 0, 10});
  Synthesis::get().queueBlock({pcm(16000), 2, 0, 20});
  ASSERT_TRUE(dialog_->start());
  ASSERT_TRUE(showing(imp().synthesizingStateView()));
  EXPECT_FALSE(dialog_->isHidden());
  EXPECT_EQ(kit::simulate::compareWithFile(dump(), expectedPath("speech/frontend/expected/tts_synthesizing.txt")), "");

  Synthesis::get().holdAudio(false);
  // Waited for without moving the clock; moving it here could play the audio out and pass this
  // view by.
  ASSERT_TRUE(showing(imp().audioPlayStataView()));
  ASSERT_TRUE(showingOncePlayed(imp().audioPauseStateView())) << "the end of the play shows the paused view";
  EXPECT_EQ(imp().audioPauseStateView().progressControl().playProgress(), 100);
  EXPECT_EQ(imp().audioPauseStateView().progressControl().bufferProgress(), 100);
  EXPECT_EQ(kit::simulate::compareWithFile(dump(), expectedPath("speech/frontend/expected/tts_played.txt")), "");
  EXPECT_TRUE(host_->events.all().empty()) << "a played utterance waits for the user";

  auto* replay = &imp().audioPauseStateView().resumeButton();
  press(*replay);
  ASSERT_TRUE(showing(imp().audioPlayStataView())) << "at 100 the resume button replays from the start";
  ASSERT_TRUE(showingOncePlayed(imp().audioPauseStateView()));
  // Still one session after two plays: the replay used the audio already received and did not ask
  // the engine again.
  EXPECT_EQ(Synthesis::get().sessionParams().size(), 1u);

  auto* cancel = button(imp().audioPauseStateView(), "取消");
  ASSERT_NE(cancel, nullptr);
  press(*cancel);
  ASSERT_TRUE(heard("main end 0 hidden"));
  EXPECT_TRUE(imp().isHidden());
}

TEST_F(VoiceSynthesizerControlTest, ThePauseButtonPausesAndACancelWhilePlayingShowsCancellingThenEndsWithZero) {
  Synthesis::get().queueBlock({pcm(96000), 2, 0, 20});  // three seconds
  ASSERT_TRUE(dialog_->start());
  ASSERT_TRUE(showing(imp().audioPlayStataView()));
  // The view alone does not prove that the player has started, so its own status is awaited before
  // pause is pressed.
  ASSERT_TRUE(spinUntil([&] { return seen(imp().synthesizer().imp().player().getStatus()) == kPlayPlaying; }));
  press(imp().audioPlayStataView().pauseButton());
  ASSERT_TRUE(showing(imp().audioPauseStateView()));
  EXPECT_EQ(imp().audioPauseStateView().title(), "音频播放");
  press(imp().audioPauseStateView().resumeButton());
  ASSERT_TRUE(showing(imp().audioPlayStataView()));

  press(imp().audioPlayStataView().cancelButton());
  ASSERT_TRUE(heard("main end 0 hidden"));
  EXPECT_EQ(host_->events.all().size(), 1u) << "the end is reported once";
}

TEST_F(VoiceSynthesizerControlTest, AnErrorShowsItsCodeUntilCancelledAndSynthesiseAgainStartsANewRun) {
  Synthesis::get().queueBlock({pcm(3200), 1, 0, 2});
  // The failure arrives after a tenth of a second of good audio, so the run breaks off midway and
  // not at its start.
  Synthesis::get().queueBlock({"", 1, 10200, -1});
  ASSERT_TRUE(dialog_->start());
  ASSERT_TRUE(showingOncePlayed(imp().finishStateView()));
  EXPECT_EQ(kit::simulate::compareWithFile(dump(), expectedPath("speech/frontend/expected/tts_error.txt")), "");
  EXPECT_TRUE(host_->events.all().empty()) << "the delegate hears a failure only once the user leaves the view";

  // Queued before the press, because the press starts the run that will take this block.
  Synthesis::get().queueBlock({pcm(3200), 2, 0, 20});
  auto* again = button(imp().finishStateView(), "重新合成");
  ASSERT_NE(again, nullptr);
  press(*again);
  ASSERT_TRUE(showingOncePlayed(imp().audioPauseStateView())) << "the new run plays to its end";

  // This block is for the start below. The cancel before it closes a run that has already played
  // out, and its end is 0: the earlier 10200 is not carried over.
  Synthesis::get().queueBlock({"", 1, 10200, -1});
  dialog_->cancel();
  ASSERT_TRUE(heard("main end 0 hidden"));
  host_->events.clear();
  ASSERT_TRUE(dialog_->start());
  ASSERT_TRUE(showingOncePlayed(imp().finishStateView()));
  // Leaving the error view reports the failure's own code, where a cancel from the paused view
  // reports 0.
  press(imp().finishStateView().cancelButton());
  ASSERT_TRUE(heard("main end 10200 hidden"));
}

TEST_F(VoiceSynthesizerControlTest, WithoutTheDialogEveryEndIsReportedAtOnceAndSuccessAfterAFailureIsZero) {
  dialog_->setShowUI(false);
  Synthesis::get().queueBlock({"", 1, 10200, -1});
  ASSERT_TRUE(dialog_->start());
  ASSERT_TRUE(heard("main end 10200 hidden"));

  // The wait below accepts any event and the check after it compares the whole record, so the
  // first run's end must be gone.
  host_->events.clear();
  Synthesis::get().queueBlock({pcm(3200), 2, 0, 20});
  ASSERT_TRUE(dialog_->start());
  ASSERT_TRUE(speechtest::playUntil(clock_, [&] { return !host_->events.all().empty(); }));
  // With the dialog shown, a played run waits for the user; here its end comes unasked, exactly
  // once, and without the previous run's code.
  EXPECT_EQ(host_->events.all(), std::vector<std::string>{"main end 0 hidden"});
  EXPECT_EQ(imp().currentStateView(), nullptr) << "nothing was shown";
}

TEST_F(VoiceSynthesizerControlTest, TheProgressBarKeepsWholePercentages) {
  ProgressControl bar({0, 0, 160, 12});
  // The fraction is cut off, not rounded: 37.9 gives 37. A value above the range is limited, so
  // 120 gives 100.
  bar.setBuffer(37.9f);
  bar.setPlay(120.0f);
  EXPECT_EQ(bar.bufferProgress(), 37);
  EXPECT_EQ(bar.playProgress(), 100);
}

}  // namespace

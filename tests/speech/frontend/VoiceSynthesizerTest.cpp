// The synthesizer over a scripted engine and the real player on the WAV-file sink: a run from text
// to the last sample heard, batching by progress, refusals, cancels and errors at each stage (the
// end reported once), pause, resume and replay.
#include "speech/frontend/synthesis/VoiceSynthesizer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "kit/Settings.h"
#include "speech/frontend/ScriptedSynthesis.h"
#include "speech/frontend/SpeechTestSupport.h"
#include "speech/frontend/audio/StreamAudioPlayer.h"
#include "speech/frontend/audio/WavFormat.h"
#include "support/InstalledTestClock.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace {

using namespace std::chrono_literals;
using scripted::SynthBlock;
using scripted::Synthesis;
using testsupport::seen;
using testsupport::spinUntil;

constexpr const char* kInit = "appid=6c2e91d7,server_url=http://127.0.0.1:1/index.htm";
// 20 bytes in GB 18030: progress is counted in tenths of 2 bytes.
constexpr const char* kText = "你好世界一二三四五六";

std::string tone(std::size_t bytes, int seed) {
  std::string pcm;
  for (std::size_t i = 0; pcm.size() < bytes; ++i) {
    const auto s = static_cast<std::int16_t>(((i * 53 + static_cast<std::size_t>(seed) * 1000) % 16000) - 8000);
    pcm.push_back(static_cast<char>(s & 0xff));
    pcm.push_back(static_cast<char>((s >> 8) & 0xff));
  }
  pcm.resize(bytes);
  return pcm;
}

class Listener : public VoiceSynthesizerDelegate {
 public:
  void onVoiceSynthesizerState(int state) override { events.add("state " + std::to_string(state)); }
  void onVoiceSynthesizerTTSEndState(int code) override { events.add("end " + std::to_string(code)); }
  void onVoiceSynthesizerBufferProgress(float p) override {
    events.add("buffer " + std::to_string(static_cast<int>(p)));
  }
  void onVoiceSynthesizerPlayProgress(float p) override {
    if (p >= 100) events.add("played 100");
  }
  speechtest::Events events;
};

class VoiceSynthesizerTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Synthesis::get().reset();
    heardPath_ = (home().path() / "heard.wav").string();
    kit::Settings::setOverride("audio.output", "wav");
    kit::Settings::setOverride("audio.output_wav", heardPath_);
    make(kInit);
  }
  void TearDown() override {
    Synthesis::get().holdAudio(false);
    synthesizer_->cancel();
    EXPECT_TRUE(spinUntil([&] { return settled(); }));
    const std::weak_ptr<TTSEngine> engine = synthesizer_->imp().engine().weak_from_this();
    synthesizer_.reset();
    EXPECT_TRUE(speechtest::gone(engine));
    KitTest::TearDown();
  }
  void make(const std::string& init) {
    synthesizer_ = VoiceSynthesizer::create(init);
    synthesizer_->setDelegate(listener_);
    synthesizer_->setText(kText, "");
  }
  bool settled() {
    auto& imp = synthesizer_->imp();
    return !imp.engine().isWorking() && imp.player().getStatus() == kPlayStopped &&
           !imp.player().getPlayerThreadStatus();
  }
  // Settled, and the engine's own threads have let go of it (each holds it while it runs), then
  // every report queued before now has run: a further report could only have come from one of
  // them, so what the listener heard by now is all it hears of the run.
  [[nodiscard]] testing::AssertionResult over() {
    if (auto quiet = spinUntil([&] {
          return testsupport::holds(settled() && synthesizer_->imp().engine().weak_from_this().use_count() == 1)
                 << "settled " << settled() << ", engine held "
                 << synthesizer_->imp().engine().weak_from_this().use_count() << " times";
        });
        !quiet)
      return quiet;
    return testsupport::drainPosted();
  }
  int state() { return synthesizer_->imp().state(); }
  // A report stays in the record: the clock moves while the test waits for it.
  bool waitFor(const std::string& e) {
    return speechtest::playUntil(clock_, [&] { return listener_->events.has(e); });
  }
  // The playback paced on the clock runs while the test waits for the run to settle.
  bool playedAndSettled() {
    return speechtest::playUntil(clock_, [&] { return settled(); });
  }
  bool playing() {
    return spinUntil([&] { return seen(synthesizer_->imp().player().getStatus()) == kPlayPlaying; });
  }
  int count(const std::string& e) const {
    const auto all = listener_->events.all();
    return static_cast<int>(std::count(all.begin(), all.end(), e));
  }
  std::vector<std::string> only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : listener_->events.all())
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }
  std::string heardPcm() const {
    std::ifstream in(heardPath_, std::ios::binary);
    const std::string file(std::istreambuf_iterator<char>(in), {});
    return file.size() >= kWavHeaderBytes ? file.substr(kWavHeaderBytes) : std::string();
  }
  // A long utterance: three seconds in one-second blocks.
  void scriptLong() {
    for (int i = 0; i < 3; ++i) Synthesis::get().queueBlock({tone(32000, i), i == 2 ? 2 : 1, 0, 6L * (i + 1) + 2});
  }

  // The playback stands still until a wait moves it on: a state it passes through stays to be seen.
  testsupport::InstalledTestClock clock_;
  std::string heardPath_;
  std::shared_ptr<VoiceSynthesizer> synthesizer_;
  std::shared_ptr<Listener> listener_ = std::make_shared<Listener>();
};

TEST_F(VoiceSynthesizerTest, ATextIsSpokenWholeThroughEmptyBlocksAndAStallAndEndsInPlayFinished) {
  const std::string a = tone(3200, 1), b = tone(3200, 2), c = tone(3201 * 2, 3), d = tone(2000, 4);
  Synthesis::get().queueBlock({a, 1, 0, 2});         // 10 %
  Synthesis::get().queueBlock({b, 1, 0, 5});         // 25 %
  Synthesis::get().queueBlock({"", 1, 0, 5});        // an empty block mid-stream
  Synthesis::get().queueBlock({c, 1, 0, 12, 2000});  // 60 %, after a two-second stall
  Synthesis::get().queueBlock({d, 2, 0, 20});        // 100 %
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(waitFor("state 10"));
  ASSERT_TRUE(playedAndSettled());

  EXPECT_EQ(heardPcm(), a + b + c + d) << "no audio lost: not the empty block, not the stall, not the last buffer";
  EXPECT_EQ(only("buffer"),
            (std::vector<std::string>{"buffer 0", "buffer 10", "buffer 25", "buffer 60", "buffer 100"}));
  EXPECT_TRUE(listener_->events.has("played 100"));
  EXPECT_EQ(only("end"), std::vector<std::string>{}) << "a run that plays to its end reports no end";
  const auto states = only("state");
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states.front(), "state 5");
  EXPECT_EQ(states.back(), "state 10");
  EXPECT_EQ(Synthesis::get().sessionEnds(), 1);
  EXPECT_EQ(state(), kTTSPlayFinished);
}

TEST_F(VoiceSynthesizerTest, AnEmptyTextEndsWith108AndTheEngineHearsNothing) {
  synthesizer_->setText("", "");
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(waitFor("end 108"));
  EXPECT_TRUE(Synthesis::get().sessionParams().empty());
  EXPECT_EQ(state(), kTTSEnd);
}

TEST_F(VoiceSynthesizerTest, StartIsRefusedWhileRunningAndACancelWhilePlayingEndsOnceWithZero) {
  scriptLong();
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(playing());
  EXPECT_FALSE(synthesizer_->start());
  synthesizer_->cancel();
  ASSERT_TRUE(waitFor("end 0"));
  ASSERT_TRUE(over());  // no second ending
  EXPECT_EQ(count("end 0"), 1);
  EXPECT_TRUE(listener_->events.has("state 3"));
  EXPECT_EQ(state(), kTTSEnd);
  EXPECT_LT(heardPcm().size(), 3u * 32000);

  // A new run starts from the end state.
  listener_->events.clear();
  Synthesis::get().queueBlock({tone(3200, 9), 2, 0, 20});
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(waitFor("state 10"));
}

// The engine's run is over but its completion may still be on its way when the user cancels: the
// end waits for it, so the next run can never take the old run's end mark for its own.
TEST_F(VoiceSynthesizerTest, ARunStartedAtACancelsEndIsHeardWhole) {
  scriptLong();
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(playing());
  ASSERT_TRUE(spinUntil([&] { return !synthesizer_->imp().engine().isWorking(); }));
  synthesizer_->cancel();
  ASSERT_TRUE(waitFor("end 0"));

  listener_->events.clear();
  const std::string next = tone(3200, 9);
  // The new run's audio comes late: a stray end mark would have ended its playback by then.
  Synthesis::get().queueBlock({next, 2, 0, 20, 500});
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(waitFor("state 10"));
  ASSERT_TRUE(playedAndSettled());
  const std::string heard = heardPcm();
  EXPECT_TRUE(heard == next) << "heard " << heard.size() << " bytes of the " << next.size() << " spoken";
  EXPECT_EQ(only("end"), std::vector<std::string>{});
}

TEST_F(VoiceSynthesizerTest, ACancelWhileTheEngineIsStillSynthesisingEndsOnce) {
  Synthesis::get().holdAudio(true);
  scriptLong();
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(spinUntil([] { return seen(Synthesis::get().heldGets()) == 1; }));
  synthesizer_->cancel();
  Synthesis::get().holdAudio(false);
  ASSERT_TRUE(waitFor("end 0"));
  ASSERT_TRUE(over());  // no second ending
  EXPECT_EQ(count("end 0"), 1);
  EXPECT_EQ(Synthesis::get().sessionEnds(), 1);
  EXPECT_FALSE(Synthesis::get().sessionOpen());
}

TEST_F(VoiceSynthesizerTest, EngineFailuresEndOnceWithTheirCode) {
  Synthesis::get().queueBlock({tone(6400, 1), 1, 0, 2});
  Synthesis::get().queueBlock({"", 1, 10200, -1});
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(waitFor("end 10200"));
  ASSERT_TRUE(playedAndSettled());
  ASSERT_TRUE(over());  // no second ending
  EXPECT_EQ(only("end"), std::vector<std::string>{"end 10200"});

  listener_->events.clear();
  Synthesis::get().setSessionBeginCode(10129);
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(waitFor("end 10129"));
  ASSERT_TRUE(spinUntil([&] { return settled(); }));
  EXPECT_EQ(only("end"), std::vector<std::string>{"end 10129"});
}

TEST_F(VoiceSynthesizerTest, WithoutAnAppIdTheInitialisationEndsWith109) {
  synthesizer_.reset();
  make("server_url=http://127.0.0.1:1/index.htm");
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(waitFor("end 109"));
  EXPECT_EQ(only("state").front(), "state 5") << "initialising shows as synthesising";
  EXPECT_TRUE(Synthesis::get().initConfigs().empty());
}

TEST_F(VoiceSynthesizerTest, PauseHoldsRePlayResumesAndAfterTheEndRePlaysTheWholeUtterance) {
  const std::string pcm = tone(32000, 5);
  Synthesis::get().queueBlock({pcm, 2, 0, 20});
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(playing());
  synthesizer_->pause();
  ASSERT_TRUE(waitFor("state 7"));
  listener_->events.clear();
  synthesizer_->rePlay();  // paused: resumes
  ASSERT_TRUE(waitFor("state 6"));
  ASSERT_TRUE(waitFor("state 10"));
  ASSERT_TRUE(playedAndSettled());
  EXPECT_EQ(heardPcm(), pcm);

  listener_->events.clear();
  synthesizer_->rePlay();
  ASSERT_TRUE(waitFor("state 10"));
  ASSERT_TRUE(playedAndSettled());
  EXPECT_EQ(heardPcm(), pcm);
  EXPECT_EQ(Synthesis::get().sessionParams().size(), 1u) << "a replay does not synthesise again";
}

}  // namespace

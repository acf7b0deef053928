// Synthesis end to end: the synthesizer through the real engine against the speech stand-in (which
// speaks the text with espeak-ng), played on the WAV-file sink. The whole sentence is heard, also
// through empty parts and a stall mid-stream; a failing stream and a cancel end once.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "kit/Settings.h"
#include "kit/ui/UiFixture.h"
#include "speech/SpeechService.h"
#include "speech/SpeechSynthesis.h"
#include "speech/engine/msc_work_dir.h"
#include "speech/frontend/SpeechTestSupport.h"
#include "speech/frontend/audio/StreamAudioPlayer.h"
#include "speech/frontend/audio/WavFormat.h"
#include "speech/frontend/synthesis/VoiceSynthesizer.h"
#include "support/Spin.h"

namespace {

using namespace std::chrono_literals;
using standins::speech::SpeechService;
using standins::speech::SpeechSynthesis;
using testsupport::seen;
using testsupport::spinUntil;

constexpr const char* kSentence = "今天晚上我们做红烧肉";

class Listener : public VoiceSynthesizerDelegate {
 public:
  void onVoiceSynthesizerState(int state) override { events.add("state " + std::to_string(state)); }
  void onVoiceSynthesizerTTSEndState(int code) override { events.add("end " + std::to_string(code)); }
  void onVoiceSynthesizerPlayProgress(float p) override {
    if (p >= 100) events.add("played 100");
  }
  int ends() const {
    int n = 0;
    for (const auto& e : events.all()) n += e.rfind("end ", 0) == 0;
    return n;
  }
  speechtest::Events events;
};

// The fraction of 20 ms frames louder than silence.
double voicedFraction(const std::string& pcm) {
  constexpr std::size_t kFrame = 320;
  std::size_t loud = 0, frames = 0;
  for (std::size_t at = 0; at + kFrame * 2 <= pcm.size(); at += kFrame * 2, ++frames) {
    double sum = 0;
    for (std::size_t i = 0; i < kFrame; ++i) {
      const auto s = static_cast<std::int16_t>(static_cast<unsigned char>(pcm[at + 2 * i]) |
                                               (static_cast<unsigned char>(pcm[at + 2 * i + 1]) << 8));
      sum += static_cast<double>(s) * s;
    }
    if (std::sqrt(sum / kFrame) > 300) ++loud;
  }
  return frames == 0 ? 0 : static_cast<double>(loud) / static_cast<double>(frames);
}

class SynthesisServiceTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    msc_set_work_dir(home().path().c_str());
    ASSERT_GT(service_.start(0), 0);
    heard_ = scratchPath("heard.wav");
    kit::Settings::setOverride("audio.output", "wav");
    kit::Settings::setOverride("audio.output_wav", heard_);
    synthesizer_ = VoiceSynthesizer::create("appid=a1,server_url=http://127.0.0.1:" + std::to_string(service_.port()) +
                                            "/index.htm,timeout=10000");
    synthesizer_->setDelegate(listener_);
    synthesizer_->setText(kSentence, "");
  }
  void TearDown() override {
    synthesizer_->cancel();
    EXPECT_TRUE(spinUntil([&] { return settled(); }));
    synthesizer_.reset();
    service_.stop();
    msc_set_work_dir(nullptr);
    UiTest::TearDown();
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
  bool waitFor(const std::string& e, std::chrono::milliseconds limit = 60s) {
    return spinUntil([&] { return listener_->events.has(e); }, limit);
  }
  std::string heardPcm() const {
    std::ifstream in(heard_, std::ios::binary);
    const std::string file(std::istreambuf_iterator<char>(in), {});
    return file.size() >= kWavHeaderBytes ? file.substr(kWavHeaderBytes) : std::string();
  }
  // The audio the player was given: every kept piece but the header and the end mark.
  std::string keptPcm() {
    std::string pcm;
    const auto pieces = synthesizer_->imp().player().audioQueueArray();
    for (std::size_t i = 1; i < pieces.size(); ++i) pcm += pieces[i].bytes;
    return pcm;
  }
  void expectWholeSentenceHeard() {
    const std::string heard = heardPcm();
    const double seconds = static_cast<double>(heard.size()) / 32000.0;
    EXPECT_GT(seconds, 1.0) << "about the sentence's length";
    EXPECT_LT(seconds, 8.0);
    EXPECT_GT(voicedFraction(heard), 0.3) << "speech, not silence";
    ASSERT_FALSE(keptPcm().empty());
    EXPECT_EQ(heard, keptPcm()) << "everything given to the player is heard, its last 64 ms included";
  }

  SpeechService service_;
  SpeechSynthesis synthesis_{service_};
  std::string heard_;
  std::shared_ptr<VoiceSynthesizer> synthesizer_;
  std::shared_ptr<Listener> listener_ = std::make_shared<Listener>();
};

TEST_F(SynthesisServiceTest, AChineseSentenceIsSpokenAndHeardWhole) {
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(waitFor("state 10"));
  ASSERT_TRUE(spinUntil([&] { return settled(); }));
  EXPECT_EQ(synthesis_.lastText(),
            std::string("\xbd\xf1\xcc\xec\xcd\xed\xc9\xcf\xce\xd2\xc3\xc7\xd7\xf6\xba\xec\xc9\xd5\xc8\xe2"))
      << "the text travels in GB 18030";
  expectWholeSentenceHeard();
  EXPECT_TRUE(listener_->events.has("played 100"));
  EXPECT_EQ(listener_->ends(), 0);
}

TEST_F(SynthesisServiceTest, AStallMidStreamLosesNoAudio) {
  synthesis_.stallMidStream(2s);
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(waitFor("state 10"));
  ASSERT_TRUE(spinUntil([&] { return settled(); }));
  expectWholeSentenceHeard();
}

// The engine answers an empty audio part mid-stream with an error of its decoder today; whether it
// plays on or fails, the run settles with one outcome and loses nothing it was given.
TEST_F(SynthesisServiceTest, EmptyAudioPartsMidStreamSettleTheRunOnce) {
  synthesis_.emptyPartsMidStream(2);
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(spinUntil([&] { return listener_->events.has("state 10") || listener_->ends() > 0; }, 60s));
  ASSERT_TRUE(over());  // no second outcome
  if (listener_->events.has("state 10")) {
    EXPECT_EQ(listener_->ends(), 0);
    expectWholeSentenceHeard();
  } else {
    EXPECT_EQ(listener_->ends(), 1);
    EXPECT_EQ(synthesizer_->imp().state(), kTTSEnd);
  }
}

TEST_F(SynthesisServiceTest, AStreamEndingInAnErrorEndsOnceWithACode) {
  synthesis_.failMidStream(10200);
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(spinUntil([&] { return seen(listener_->ends()) > 0; }, 60s));
  ASSERT_TRUE(over());  // no second ending
  EXPECT_EQ(listener_->ends(), 1);
  EXPECT_FALSE(listener_->events.has("end 0"));
  EXPECT_EQ(synthesizer_->imp().state(), kTTSEnd);
  EXPECT_TRUE(spinUntil([&] { return seen(synthesis_.sessionsOpen()) == 0; }));
}

TEST_F(SynthesisServiceTest, ACancelWhilePlayingEndsOnceAndANewStartSpeaksAgain) {
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(spinUntil([&] { return seen(synthesizer_->imp().player().getStatus()) == kPlayPlaying; }, 60s));
  synthesizer_->cancel();
  ASSERT_TRUE(waitFor("end 0"));
  ASSERT_TRUE(over());  // no second ending
  EXPECT_EQ(listener_->ends(), 1);

  listener_->events.clear();
  ASSERT_TRUE(synthesizer_->start());
  ASSERT_TRUE(waitFor("state 10"));
  ASSERT_TRUE(spinUntil([&] { return settled(); }));
  expectWholeSentenceHeard();
}

}  // namespace

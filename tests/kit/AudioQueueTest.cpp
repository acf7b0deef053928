// kit::AudioQueue's input side on its WAV backend: buffer sizes, pacing on a test clock, one file per
// start, the stop that still delivers captured audio, and the injected failures.
#include "kit/AudioQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Settings.h"
#include "support/Spin.h"
#include "support/TempHome.h"
#include "support/WavFile.h"

namespace {

using namespace std::chrono_literals;
using testsupport::seen;
using testsupport::spinUntil;
using testsupport::writeWav;

// Drives the capture queue from WAV files on a clock the test moves by hand, so a 0.15 s buffer
// comes due only when a test steps time. A test names its input files, builds the queue, starts
// it, then steps the clock and spins the loop until the callback has logged more. Buffers and
// their peak levels are logged side by side, so equal indexes belong together. The clock and the
// input settings have to be in place before the queue starts.
class AudioQueueTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    kit::Clock::install(&clock_);
    kit::Settings::setOverride("audio.input", "wav");
  }
  void TearDown() override {
    // The queue goes first, while the clock it runs on and the logs its callbacks write to still
    // exist.
    queue_.reset();
    kit::Clock::install(nullptr);
    // The count is set through a static call, so one left over from a test that ended early could
    // refuse a start in the next.
    kit::AudioQueue::simulateRefusedStarts(0);
    KitTest::TearDown();
  }

  void makeQueue(double rate = 16000) {
    queue_ = std::make_unique<kit::AudioQueue>(kit::AudioFormat{rate, 16, 1}, 0.15);
    queue_->onBuffer = [this](const std::string& pcm) {
      buffers_.push_back(pcm);
      peaks_.push_back(queue_->peakPower());
    };
    queue_->onDeviceLost = [this] { ++lost_; };
  }

  // Steps the clock one buffer length and waits for that buffer.
  void stepOneBuffer() {
    // Counted before the step, so a buffer that arrives quickly still counts as new. A failed
    // ASSERT leaves only this helper; the calling test runs on.
    const std::size_t before = buffers_.size();
    clock_.advance(150ms);
    ASSERT_TRUE(spinUntil([&] { return seen(buffers_.size()) > before; }));
  }

  kit::TestClock clock_;
  std::unique_ptr<kit::AudioQueue> queue_;
  std::vector<std::string> buffers_;
  std::vector<float> peaks_;
  int lost_ = 0;
};

TEST(AudioQueueSizeTest, BuffersHoldWholeFramesOfTheirTimeUpToTheCap) {
  // 16000 Hz for 0.15 s is 2400 frames of 2 bytes, so 4800. The last case would need 44100 * 10 *
  // 4 = 1764000 bytes and is held to the cap, 0x50000 = 327680.
  struct Case {
    kit::AudioFormat format;
    double seconds;
    std::size_t bytes;
  } cases[] = {
      {{16000, 16, 1}, 0.15, 4800},
      {{8000, 16, 1}, 0.15, 2400},
      {{16000, 16, 2}, 0.15, 9600},  // frames follow the channels
      {{44100, 16, 2}, 10.0, 0x50000},
  };
  for (const Case& c : cases) EXPECT_EQ(kit::AudioQueue::bufferByteSize(c.format, c.seconds), c.bytes);
}

TEST_F(AudioQueueTest, PlaysTheFileThenSilenceOneBufferPerStepOfTheClock) {
  kit::Settings::setOverride("audio.input_wavs", writeWav(home().path() / "a.wav", 0.2, 0.5));
  makeQueue();
  ASSERT_TRUE(queue_->start());
  ASSERT_TRUE(testsupport::sleepersSawClock());  // the capture asleep on the clock standing still
  EXPECT_TRUE(buffers_.empty()) << "nothing is captured before the clock moves";

  // The 0.2 s file fills the first buffer and a third of the second, whose peak therefore stays at
  // 0.5; the third buffer is full length but silent.
  for (int i = 0; i < 3; ++i) stepOneBuffer();
  ASSERT_EQ(buffers_.size(), 3u);
  for (const auto& b : buffers_) EXPECT_EQ(b.size(), 4800u);
  EXPECT_NEAR(peaks_[0], 0.5, 0.01);
  EXPECT_NEAR(peaks_[1], 0.5, 0.01);  // 0.05 s of the file, then silence
  EXPECT_EQ(peaks_[2], 0.0f);
  queue_->stop();
  EXPECT_EQ(queue_->peakPower(), 0.0f);
}

TEST_F(AudioQueueTest, EightKilohertzBuffersAreHalfTheSize) {
  kit::Settings::setOverride("audio.input_wavs", writeWav(home().path() / "a.wav", 1.0, 0.25));
  makeQueue(8000);
  ASSERT_TRUE(queue_->start());
  stepOneBuffer();
  EXPECT_EQ(buffers_.at(0).size(), 2400u);
  EXPECT_NEAR(peaks_.at(0), 0.25, 0.01) << "the 16 kHz file is resampled, not cut";
}

TEST_F(AudioQueueTest, AStopBetweenBuffersStillDeliversWhatWasCaptured) {
  kit::Settings::setOverride("audio.input_wavs", writeWav(home().path() / "a.wav", 1.0, 0.5));
  makeQueue();
  ASSERT_TRUE(queue_->start());
  stepOneBuffer();
  // Half a buffer's time: 1200 frames, 2400 bytes. No buffer is due yet, so the stop itself has to
  // bring them out.
  clock_.advance(75ms);
  queue_->stop();
  ASSERT_TRUE(spinUntil([&] { return seen(buffers_.size()) == 2; }));
  EXPECT_EQ(buffers_[1].size(), 2400u);
  EXPECT_FALSE(queue_->isRunning());
}

TEST_F(AudioQueueTest, EachStartTakesTheNextFile) {
  const std::string loud = writeWav(home().path() / "loud.wav", 1.0, 0.8);
  const std::string soft = writeWav(home().path() / "soft.wav", 1.0, 0.2);
  kit::Settings::setOverride("audio.input_wavs", loud + ";" + soft);
  makeQueue();
  for (double expected : {0.8, 0.2, 0.8}) {
    // Emptied on each round so that index 0 is this start's first buffer. The third round expects
    // 0.8 again: after the last file the list begins anew.
    buffers_.clear();
    peaks_.clear();
    ASSERT_TRUE(queue_->start());
    stepOneBuffer();
    EXPECT_NEAR(peaks_.at(0), expected, 0.01);
    queue_->stop();
    kit::processEvents();  // what the stopped capture handed over last, before the next start
  }
}

TEST_F(AudioQueueTest, InjectedFailuresRefuseAStartAndEndARecording) {
  kit::Settings::setOverride("audio.input_wavs", writeWav(home().path() / "a.wav", 1.0, 0.5));
  makeQueue();
  // The first start uses up the single refusal, and the same queue can then start.
  kit::AudioQueue::simulateRefusedStarts(1);
  EXPECT_FALSE(queue_->start());
  EXPECT_FALSE(queue_->isRunning());
  ASSERT_TRUE(queue_->start());

  kit::AudioQueue::simulateDeviceLoss();
  // The loss arrives through the loop, and the queue ends its run without a call to stop().
  ASSERT_TRUE(spinUntil([&] { return seen(lost_) == 1; }));
  EXPECT_FALSE(queue_->isRunning());
}

TEST_F(AudioQueueTest, AFileThatIsNoWavRefusesTheStart) {
  const auto path = home().path() / "bad.wav";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // start reads it.
  std::ofstream(path) << "not a riff file at all";
  kit::Settings::setOverride("audio.input_wavs", path.string());
  makeQueue();
  auto started = queue_->start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().code, kit::ErrorCode::Parse);
}

}  // namespace

// kit::AudioOutputQueue on its WAV-file sink, paced on a test clock: buffers played in order and
// handed back on the main thread, the sink file, drain and immediate stops, pause, volume, rates.
#include "kit/AudioOutputQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "kit/Clock.h"
#include "kit/Settings.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace {

using namespace std::chrono_literals;
using testsupport::seen;
using testsupport::spinUntil;

std::string pcmOf(std::int16_t value, std::size_t samples) {
  std::string pcm;
  for (std::size_t i = 0; i < samples; ++i) {
    pcm.push_back(static_cast<char>(value & 0xff));
    pcm.push_back(static_cast<char>((value >> 8) & 0xff));
  }
  return pcm;
}

std::uint32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

class AudioOutputQueueTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    kit::Clock::install(&clock_);
    wav_ = (home().path() / "heard.wav").string();
    kit::Settings::setOverride("audio.output", "wav");
    kit::Settings::setOverride("audio.output_wav", wav_);
  }
  void TearDown() override {
    queue_.reset();
    kit::Clock::install(nullptr);
    KitTest::TearDown();
  }

  void make(int rate = 16000) {
    queue_ = std::make_unique<kit::AudioOutputQueue>(rate);
    queue_->onBufferDone = [this](std::uint64_t tag) { done_.push_back(tag); };
    queue_->onRunningChanged = [this](bool running) { running_.push_back(running); };
  }
  std::string heard() const {
    std::ifstream in(wav_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  kit::TestClock clock_;
  std::string wav_;
  std::unique_ptr<kit::AudioOutputQueue> queue_;
  std::vector<std::uint64_t> done_;  // main thread only
  std::vector<bool> running_;
};

TEST_F(AudioOutputQueueTest, PlaysBuffersInClockTimeWritesThemAndDrainsOnStop) {
  make();
  for (std::uint64_t i = 0; i < 3; ++i)
    ASSERT_TRUE(queue_->enqueue(pcmOf(static_cast<std::int16_t>(100 * (i + 1)), 1024), i));
  ASSERT_TRUE(queue_->start());
  ASSERT_TRUE(spinUntil([&] { return running_ == std::vector<bool>{true}; }));
  ASSERT_TRUE(testsupport::sleepersSawClock());  // the first buffer asleep on the clock standing still
  EXPECT_TRUE(done_.empty()) << "nothing plays before its time has passed";

  clock_.advance(64ms);  // one buffer's length
  ASSERT_TRUE(spinUntil([&] { return seen(done_.size()) == 1; }));
  EXPECT_NEAR(queue_->currentTime(), 0.064, 1e-9);

  queue_->stop(false);  // plays out what is queued, then ends
  EXPECT_FALSE(queue_->enqueue(pcmOf(1, 10), 9)) << "a draining queue takes nothing new";
  clock_.advance(200ms);
  ASSERT_TRUE(spinUntil([&] { return running_ == std::vector<bool>{true, false}; }));
  EXPECT_EQ(done_, (std::vector<std::uint64_t>{0, 1, 2}));

  const std::string file = heard();
  ASSERT_EQ(file.size(), 44u + 3 * 2048);
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(file, 24), 16000u);
  EXPECT_EQ(le32(file, 40), 3u * 2048);
  EXPECT_EQ(file.substr(44), pcmOf(100, 1024) + pcmOf(200, 1024) + pcmOf(300, 1024));
}

TEST_F(AudioOutputQueueTest, ImmediateStopHandsBackWhatWasNotPlayed) {
  make();
  for (std::uint64_t i = 0; i < 3; ++i) ASSERT_TRUE(queue_->enqueue(pcmOf(7, 1024), i));
  ASSERT_TRUE(queue_->start());
  queue_->stop(true);
  EXPECT_FALSE(queue_->isRunning());
  ASSERT_TRUE(spinUntil([&] { return done_.size() == 3 && running_.size() == 2; }));
  EXPECT_EQ(heard().size(), 44u) << "nothing was heard";
}

TEST_F(AudioOutputQueueTest, ACallbackMayDestroyItsQueue) {
  make();
  queue_->onRunningChanged = [this](bool running) {
    running_.push_back(running);
    if (!running) queue_.reset();  // the owner ends with the playback it heard end
  };
  ASSERT_TRUE(queue_->enqueue(pcmOf(3, 1024), 0));
  ASSERT_TRUE(queue_->start());
  queue_->stop(false);
  clock_.advance(64ms);
  ASSERT_TRUE(spinUntil([&] { return !queue_; }));
  EXPECT_EQ(running_, (std::vector<bool>{true, false}));
  EXPECT_EQ(done_, std::vector<std::uint64_t>{0});
}

TEST_F(AudioOutputQueueTest, PauseHoldsTheQueueUntilStartedAgain) {
  make();
  for (std::uint64_t i = 0; i < 4; ++i) ASSERT_TRUE(queue_->enqueue(pcmOf(5, 1024), i));
  ASSERT_TRUE(queue_->start());
  ASSERT_TRUE(queue_->pause());
  EXPECT_TRUE(queue_->isPaused());
  clock_.advance(1s);  // a second of clock time, paused
  // Each buffer has played (its report handled) or is still queued: none is on its way out.
  ASSERT_TRUE(spinUntil([&] { return seen(done_.size() + queue_->queuedBuffers()) == 4u; }));
  ASSERT_TRUE(testsupport::drainPosted());
  // The buffer already on its way out may finish; nothing after it plays while paused.
  EXPECT_LE(done_.size(), 1u);
  EXPECT_GE(queue_->queuedBuffers(), 3u);
  ASSERT_TRUE(queue_->start());
  // The resumed speaker starts from whenever its thread looks: keep time moving until it is done.
  ASSERT_TRUE(testsupport::stepClockUntil(clock_, 100ms, [&] { return seen(done_.size()) == 4; }));
}

TEST_F(AudioOutputQueueTest, VolumeScalesWhatIsHeardAndRatesOtherThan16kOr8kFail) {
  make(8000);
  queue_->setVolume(0.5f);
  ASSERT_TRUE(queue_->enqueue(pcmOf(1000, 512), 0));
  ASSERT_TRUE(queue_->start());
  clock_.advance(64ms);
  ASSERT_TRUE(spinUntil([&] { return seen(done_.size()) == 1; }));
  const std::string file = heard();
  EXPECT_EQ(le32(file, 24), 8000u);
  EXPECT_EQ(file.substr(44), pcmOf(500, 512));

  kit::AudioOutputQueue odd(44100);
  EXPECT_FALSE(odd.start());
}

}  // namespace

// The microphone recorder over the wav input, with time on a test clock: a stopped recorder still
// hands over what it caught since its last buffer, while one that is gone hands over nothing.
#include "speech/frontend/recognition/ISRRecorder.h"

#include <gtest/gtest.h>

#include <memory>

#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "speech/frontend/SpeechTestSupport.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace {

using namespace std::chrono_literals;
using testsupport::spinUntil;

class Buffers : public ISRRecorderDelegate {
 public:
  void onReturnBuffer(const char* /*bytes*/, int size) override {
    ++count;
    bytes += size;
  }
  int count = 0;
  int bytes = 0;
};

class ISRRecorderTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    kit::Clock::install(&clock_);
    speechtest::useWavInput(speechtest::writeWav(home().path() / "speech.wav", 2.0, 0.5));
    recorder_ = std::make_unique<ISRRecorder>();
    recorder_->setAudioFormat(16000, 16, 1);
    recorder_->setRecorderDelegate(buffers_);
  }
  void TearDown() override {
    recorder_.reset();
    kit::Clock::install(nullptr);
    KitTest::TearDown();
  }

  // Waits until everything queued for the main loop so far has run.
  static bool mainLoopDrained() {
    bool reached = false;
    kit::runOnMain([&reached] { reached = true; });
    return spinUntil([&reached] { return reached; });
  }

  kit::TestClock clock_;
  std::shared_ptr<Buffers> buffers_ = std::make_shared<Buffers>();
  std::unique_ptr<ISRRecorder> recorder_;
};

TEST_F(ISRRecorderTest, AStoppedRecorderHandsOverItsLastPartButAGoneOneNothing) {
  struct Case {
    const char* name;
    bool destroyed;
    int buffers;
  };
  for (const Case& c : {Case{"stopped", false, 1}, Case{"destroyed", true, 0}}) {
    SCOPED_TRACE(c.name);
    *buffers_ = Buffers{};
    ASSERT_TRUE(recorder_->start());
    clock_.advance(75ms);  // half a buffer: stopping posts it to the main loop at once
    if (c.destroyed) {
      recorder_.reset();
    } else {
      recorder_->stop();
    }
    ASSERT_TRUE(mainLoopDrained());
    EXPECT_EQ(buffers_->count, c.buffers);
    if (c.buffers > 0) {
      EXPECT_EQ(buffers_->bytes, 2400);  // 75 ms of 16 kHz 16-bit mono
    }
  }
}

}  // namespace

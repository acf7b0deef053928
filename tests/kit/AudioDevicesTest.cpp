// The audio device module's output: it opens only where the default output device can play, and
// otherwise says why, never handing back an output that plays nothing.

#include <gtest/gtest.h>

#include <string>

#include "kit/EventLoop.h"
#include "kit/qt/AudioDevices.h"

namespace {

TEST(AudioDevicesTest, AnOutputOpensOnlyWhereTheDeviceCanPlay) {
  kit::ensureEventLoop();
  auto devices = kit::audioDevices();
  ASSERT_TRUE(devices.has_value()) << devices.error().message;
  for (int sampleRate : {16000, 8000}) {
    SCOPED_TRACE(sampleRate);
    const kit::Result<void> playable = (*devices)->canPlay(sampleRate);
    auto output = (*devices)->openOutput(sampleRate);
    if (!playable) {
      ASSERT_FALSE(output.has_value()) << "no device, yet an output: " << playable.error().message;
      EXPECT_EQ(output.error().code, kit::ErrorCode::Unsupported);
      EXPECT_FALSE(output.error().message.empty());
    } else if (output) {
      (*output)->write(std::string(320, '\0'));
    } else {
      EXPECT_FALSE(output.error().message.empty());
    }
  }
}

}  // namespace

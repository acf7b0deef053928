// The device speaker of kit::AudioOutputQueue: the default output device, through the audio device
// module (AudioModule.h). The paced thread hands each buffer over as it begins; the device's output
// lives on the main thread, so the bytes are written there.
#include "kit/AudioOutputBackend.h"
#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/qt/AudioDevices.h"

namespace kit {
namespace {

struct DeviceSink {
  std::unique_ptr<audiomodule::Output> output;
};

class DeviceSpeaker : public AudioSpeaker {
 public:
  DeviceSpeaker(audiomodule::Devices* devices, int sampleRate) : sink_(std::make_shared<DeviceSink>()) {
    runOnMain([sink = sink_, devices, sampleRate] {
      auto output = devices->openOutput(sampleRate);
      // The device was there when the speaker was made; one that went or would not start since
      // plays nothing, and the log says why.
      if (output)
        sink->output = std::move(*output);
      else
        log(LogLevel::Warning, "audio output: %s", output.error().message.c_str());
    });
  }
  ~DeviceSpeaker() override {
    runOnMain([sink = sink_] { sink->output.reset(); });
  }

  void starting(const std::string& pcm) override {
    runOnMain([sink = sink_, pcm] {
      if (sink->output) sink->output->write(pcm);
    });
  }

 private:
  std::shared_ptr<DeviceSink> sink_;
};

}  // namespace

Result<std::unique_ptr<AudioSpeaker>> makeDeviceSpeaker(int sampleRate) {
  auto devices = audioDevices();
  if (!devices) return std::unexpected(devices.error());
  if (auto playable = (*devices)->canPlay(sampleRate); !playable) return std::unexpected(playable.error());
  return std::make_unique<DeviceSpeaker>(*devices, sampleRate);
}

}  // namespace kit

// The device backend of kit::AudioQueue: the default input device, through the audio device module
// (AudioModule.h). Recording runs on the main thread; whole buffers go to the queue.
#include "kit/AudioBackend.h"
#include "kit/qt/AudioDevices.h"

namespace kit {
namespace {

// Records 16-bit PCM through the device module and passes it to the queue's sink. start() fetches
// the process-wide devices and opens an input, which is already recording when it comes back; from
// then on its callbacks reach the sink directly. stop(), which the destructor runs too, ends that
// input and does nothing when none is open.
class DeviceBackend : public AudioQueue::Backend {
 public:
  DeviceBackend(const AudioFormat& format, std::size_t bufferBytes, std::shared_ptr<AudioQueue::Sink> sink)
      : format_(format), bufferBytes_(bufferBytes), sink_(std::move(sink)) {}
  ~DeviceBackend() override { stop(); }

  Result<void> start() override {
    if (format_.bitsPerChannel != 16) return fail(ErrorCode::Unsupported, "only 16-bit input is recorded");
    auto devices = audioDevices();
    if (!devices) return std::unexpected(devices.error());
    // Both callbacks hold their own reference to the sink and none to this object, so the sink
    // lives as long as the input can call it.
    auto input = (*devices)->openInput(
        static_cast<int>(format_.sampleRate), static_cast<int>(format_.channels), bufferBytes_,
        [sink = sink_](std::string pcm) { AudioQueue::Sink::deliver(sink, std::move(pcm)); },
        [sink = sink_] { AudioQueue::Sink::lose(sink); });
    if (!input) return std::unexpected(input.error());
    input_ = std::move(*input);
    return {};
  }

  void stop() override {
    if (!input_) return;
    // Stopping still delivers the bytes left over, as a last buffer that may be short.
    input_->stop();
    input_.reset();
  }

 private:
  AudioFormat format_;
  std::size_t bufferBytes_;
  std::shared_ptr<AudioQueue::Sink> sink_;
  std::unique_ptr<audiomodule::Input> input_;
};

}  // namespace

std::unique_ptr<AudioQueue::Backend> makeDeviceBackend(const AudioFormat& format, std::size_t bufferBytes,
                                                       std::shared_ptr<AudioQueue::Sink> sink) {
  return std::make_unique<DeviceBackend>(format, bufferBytes, std::move(sink));
}

}  // namespace kit

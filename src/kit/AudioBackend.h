#pragma once
// Kit-internal: what an AudioQueue backend sees of its queue, and the backends themselves.
#include <atomic>
#include <memory>
#include <string>

#include "kit/AudioQueue.h"

namespace kit {

// Shared between a queue and its backend's threads; outlives the queue while deliveries are queued.
struct AudioQueue::Sink {
  AudioQueue* owner = nullptr;  // cleared (main thread) when the queue dies
  std::atomic<float> peak{0};

  // Any thread: hands a buffer to the owner on the main thread, in order.
  static void deliver(const std::shared_ptr<Sink>& sink, std::string pcm);
  // Any thread: the device went away; the owner stops and hears onDeviceLost on the main thread.
  static void lose(const std::shared_ptr<Sink>& sink);
};

class AudioQueue::Backend {
 public:
  virtual ~Backend() = default;
  virtual Result<void> start() = 0;
  virtual void stop() = 0;  // delivers what was captured, then no more
};

std::unique_ptr<AudioQueue::Backend> makeWavBackend(const AudioFormat& format, std::size_t bufferBytes,
                                                    std::shared_ptr<AudioQueue::Sink> sink);
std::unique_ptr<AudioQueue::Backend> makeDeviceBackend(const AudioFormat& format, std::size_t bufferBytes,
                                                       std::shared_ptr<AudioQueue::Sink> sink);

}  // namespace kit

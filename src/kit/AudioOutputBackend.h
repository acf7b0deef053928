#pragma once
// Kit-internal: the state an AudioOutputQueue shares with its backend's threads, and the backends.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kit/AudioOutputQueue.h"

namespace kit {

struct AudioOutputQueue::Shared {
  struct Buffer {
    std::string pcm;
    std::uint64_t tag = 0;
  };

  explicit Shared(int rate) : sampleRate(rate) {}

  const int sampleRate;
  mutable std::mutex mutex;
  std::condition_variable changed;  // queue, pause or stop changed
  std::deque<Buffer> queued;
  bool running = false;
  bool paused = false;
  bool draining = false;  // stop after what is queued
  bool stopNow = false;   // immediate stop
  std::uint64_t framesPlayed = 0;
  float volume = 1.0f;

  // The next buffer to play (it stays queued until played() or the end hands it back), waiting
  // while paused or empty; *waited tells whether it had to. false when playing is to end.
  bool waitForBuffer(Buffer& out, bool* waited);
  // The front buffer was played: count it, hand it back.
  void played(const std::shared_ptr<Shared>& self, std::size_t frames);
  // Playing ended: hand back the rest, report not running.
  void ended(const std::shared_ptr<Shared>& self);

  // Main-thread deliveries, dropped once the queue is gone.
  std::mutex deliveryMutex;
  bool alive = true;
  std::function<void(std::uint64_t)> onBufferDone;
  std::function<void(bool)> onRunningChanged;
  static void deliverDone(const std::shared_ptr<Shared>& self, std::uint64_t tag);
  static void deliverRunning(const std::shared_ptr<Shared>& self, bool running);
};

class AudioOutputQueue::Backend {
 public:
  virtual ~Backend() = default;
  virtual Result<void> start() = 0;
  // Ends playing at once (the caller has set stopNow) and waits for the backend's thread.
  virtual void halt() = 0;
  // Pause, resume, volume and drain changes were made to the shared state.
  virtual void changed() {}
};

// Where a paced backend's audio goes: `starting` when a buffer begins to play (volume applied),
// `played` once its length of clock time has passed. Called on the backend's thread.
class AudioSpeaker {
 public:
  virtual ~AudioSpeaker() = default;
  virtual void starting(const std::string& /*pcm*/) {}
  virtual void played(const std::string& /*pcm*/) {}
};

// A backend that plays each buffer for its length of kit::Clock time on a thread of its own.
std::unique_ptr<AudioOutputQueue::Backend> makePacedOutput(std::shared_ptr<AudioOutputQueue::Shared> shared,
                                                           std::unique_ptr<AudioSpeaker> speaker);
// The WAV-file sink ("audio.output_wav") and the default output device.
Result<std::unique_ptr<AudioSpeaker>> makeWavSpeaker(int sampleRate);
Result<std::unique_ptr<AudioSpeaker>> makeDeviceSpeaker(int sampleRate);

}  // namespace kit

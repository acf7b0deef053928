#pragma once
// Audio output: the playing side of kit::AudioQueue. 16-bit mono linear PCM at 16000 or 8000 Hz is
// queued in buffers (from any thread) and played in order; each buffer is handed back, on the main
// thread, once it has been played (or dropped by an immediate stop).
//
// The setting "audio.output" picks the backend: "device" plays through the default output device
// of the platform's audio service; "wav" writes what would have been heard to the WAV file named by
// "audio.output_wav" (truncated at each start, header kept valid after every buffer; no file when
// the setting is empty), one buffer per buffer length of kit::Clock time, so a test clock steps it.
//
// Threads: every operation may be called from any thread. onBufferDone and onRunningChanged run on
// the main thread, in order, with no lock of the queue held (they may use the queue, even destroy
// it); they are set before start and not changed while running. The queue's destructor stops it at
// once; calls still queued for the main thread are dropped then (one already running on the main
// thread while another thread destroys the queue finishes: such owners hold its state weakly).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kit/Result.h"

namespace kit {

class AudioOutputQueue {
 public:
  // Sample rate in Hz: 16000 or 8000 (anything else fails at start).
  explicit AudioOutputQueue(int sampleRate);
  ~AudioOutputQueue();
  AudioOutputQueue(const AudioOutputQueue&) = delete;
  AudioOutputQueue& operator=(const AudioOutputQueue&) = delete;

  // Queues a buffer of whole samples; `tag` comes back with onBufferDone. Fails once stopped.
  Result<void> enqueue(std::string pcm, std::uint64_t tag);
  // Starts (or restarts after a pause) playing. Fails when the backend cannot play.
  Result<void> start();
  Result<void> pause();
  // Plays what is queued but not yet played without waiting for more (nothing is held back here,
  // so this only checks that the queue runs).
  Result<void> flush();
  // immediate: stop now and hand back what was not played; otherwise play out what is queued, then
  // stop. Either way onRunningChanged(false) follows once playing has ended.
  void stop(bool immediate);

  bool isRunning() const;
  bool isPaused() const;
  // 0 to 1; applied to what is played from now on.
  void setVolume(float volume);
  float volume() const;
  // Seconds of audio played since start.
  double currentTime() const;
  int sampleRate() const { return sampleRate_; }
  std::size_t queuedBuffers() const;

  std::function<void(std::uint64_t tag)> onBufferDone;
  std::function<void(bool running)> onRunningChanged;

  // What backends see (kit-internal).
  struct Shared;
  class Backend;

 private:
  int sampleRate_;
  std::mutex controlMutex_;  // start, pause, stop and the backend
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Backend> backend_;
};

}  // namespace kit

#pragma once
// Audio input: 16-bit linear PCM captured in fixed-length buffers, handed to the owner on the main
// thread in the order they were captured, with the peak level of the newest one.
//
// The setting "audio.input" picks the backend: "device" records the default input device through
// the platform's audio service; "wav" plays the WAV files named by "audio.input_wavs" (paths separated
// by ";"), one file per start in turn, followed by silence, paced on kit::Clock so that a test clock
// steps it. Tests can make starts fail and the device go away (simulate* below).
//
// Threads: start, stop and the destructor on the main thread; onBuffer and onDeviceLost run there.
// peakPower may be read from any thread.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "kit/Result.h"

namespace kit {

struct AudioFormat {
  double sampleRate = 16000;
  unsigned bitsPerChannel = 16;
  unsigned channels = 1;
  std::size_t bytesPerFrame() const { return bitsPerChannel / 8 * channels; }
};

class AudioQueue {
 public:
  // The largest buffer a queue uses (the platform's cap).
  static constexpr std::size_t kMaxBufferBytes = 0x50000;
  // Bytes for `seconds` of audio in `format`, whole frames, capped at kMaxBufferBytes.
  static std::size_t bufferByteSize(const AudioFormat& format, double seconds);

  AudioQueue(const AudioFormat& format, double bufferSeconds);
  ~AudioQueue();
  AudioQueue(const AudioQueue&) = delete;
  AudioQueue& operator=(const AudioQueue&) = delete;

  // Starts capturing. Fails (and holds nothing) when the backend cannot start; starting a running
  // queue does nothing.
  Result<void> start();
  // Stops capturing. Audio captured before the stop is still delivered, after this call returns.
  void stop();
  bool isRunning() const;
  // Peak of the newest delivered buffer, 0 to 1; 0 when not running.
  float peakPower() const;
  std::size_t bufferBytes() const { return bufferBytes_; }
  const AudioFormat& format() const { return format_; }

  std::function<void(const std::string& pcm)> onBuffer;
  // The device went away while recording: the queue has stopped.
  std::function<void()> onDeviceLost;

  // Test switches: the next `count` starts fail; every running queue loses its device.
  static void simulateRefusedStarts(int count);
  static void simulateDeviceLoss();

  // What backends talk to (kit-internal).
  struct Sink;
  class Backend;

 private:
  AudioFormat format_;
  std::size_t bufferBytes_;
  std::shared_ptr<Sink> sink_;
  std::unique_ptr<Backend> backend_;
};

// The peak of 16-bit little-endian samples, 0 to 1.
float peakOfPcm16(const std::string& pcm);

}  // namespace kit

#pragma once
// The microphone recorder: 16-bit linear PCM in 0.15 s buffers through kit::AudioQueue, each buffer
// handed to the delegate on the main thread as it fills.
// Threads: start on the main thread; stop from any thread (off the main thread it is carried there,
// in order); getPower from any thread. The delegate is called on the main thread.
#include <atomic>
#include <memory>
#include <mutex>

#include "kit/AudioQueue.h"
#include "kit/LifeGuard.h"

class ISRRecorderDelegate {
 public:
  virtual ~ISRRecorderDelegate() = default;
  virtual void onReturnBuffer(const char* /*bytes*/, int /*size*/) {}
  // The input device went away while recording; the recorder has stopped.
  virtual void onRecorderLost() {}
};

class ISRRecorder {
 public:
  static constexpr double kBufferSeconds = 0.15;

  ISRRecorder();
  ~ISRRecorder();

  bool start();
  void stop();
  float getPower() const;
  bool isRecording() const { return recording_.load(); }

  void setAudioFormat(double sampleRate, unsigned bitsPerChannel, unsigned channelsPerFrame);
  void setSampleRate(double sampleRate);
  kit::AudioFormat audioFormat() const;

  void setRecorderDelegate(std::weak_ptr<ISRRecorderDelegate> delegate) { delegate_ = std::move(delegate); }

 private:
  void stopOnMain();

  mutable std::mutex lock_;
  kit::AudioFormat format_;
  std::unique_ptr<kit::AudioQueue> queue_;
  std::atomic<bool> recording_{false};
  std::weak_ptr<ISRRecorderDelegate> delegate_;
  kit::LifeGuard guard_;
};

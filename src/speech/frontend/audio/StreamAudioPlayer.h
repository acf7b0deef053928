#pragma once
// Plays a WAV stream while it arrives: appendData parses the 44-byte header and copies the PCM into
// three 2048-byte output buffers (64 ms each at 16 kHz), which go to a kit::AudioOutputQueue; the
// queue starts once two are queued and pauses ("buffering") when it runs dry. After the end of the
// data (appendData with 0 bytes) the buffer being filled is played too and the queue plays out.
//
// Threads: play, stop, pause and resume on the caller's thread; appendData on the manager's enqueue
// thread; the playback thread (one per play) runs the state loop and ends every playback with state
// 5 and onFinished; the queue hands buffers back and reports its end on the main thread. A copy
// that waits for a free buffer waits until one comes back or the player stops.
// Locking: mutex_ guards the buffers, the queue and the stream, and every change of the state (which
// is atomic, so it may be read without the lock); no delegate is called while mutex_ is held.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "kit/AudioOutputQueue.h"
#include "speech/frontend/audio/BaseAudioPlayer.h"

class StreamAudioPlayer : public BaseAudioPlayer, public std::enable_shared_from_this<StreamAudioPlayer> {
 public:
  static constexpr std::size_t kBufferBytes = 2048;
  static constexpr int kBuffers = 3;
  static constexpr int kStartAtBuffers = 2;

  static std::shared_ptr<StreamAudioPlayer> create();
  ~StreamAudioPlayer() override;

  // Starts a playback (state 2, onBuffering) from state 5 only.
  bool play();
  // Ends the playback: the thread finishes with state 5 and onFinished. Idle: stays 5.
  void stop();
  void pause();
  void resume();
  // The number of the latest play: a feeder names the playback its bytes belong to.
  std::uint64_t playback() const { return playback_.load(); }
  // false once stopping or stopped, at the end of data, on unparsable bytes, and for bytes of an
  // earlier playback (a feeder that outlived its playback must not begin or end the next one).
  bool appendData(const char* bytes, std::size_t length, std::uint64_t playback);

  bool getPlayerFailed() const;
  int getStatus() const override { return status_.load(); }
  void setPlayStatus(int status) override;
  void setTotalSize(float bytes);
  // 0 to 100; below 8 is silence. 0, or 14 when the queue refused it.
  int setVolume(float volume);
  double getDuration() const override;
  // The file type hint for a name ("mp3", "wav", ...): the stream's four-character code.
  void setAudioFileType(const std::string& type);
  std::string fileType() const;
  // Copying into a buffer is under way (the playback thread waits for it before closing).
  bool isBusy() const { return busy_.load(); }
  float volume() const;
  std::uint32_t bytesQueued() const;

 private:
  StreamAudioPlayer() = default;

  void startProc();
  // The steps below run under mutex_ and return events to send once it is released.
  bool parseHeader(std::string_view bytes, std::size_t* used);
  bool copyPackets(std::unique_lock<std::mutex>& lock, const char* bytes, std::size_t length, bool* nowPlaying);
  bool enqueueFilling(bool* nowPlaying);
  bool nextFreeBuffer(std::unique_lock<std::mutex>& lock);
  bool startQueueIfNeeded(bool* nowPlaying);
  bool stoppingOrStopped() const;
  void onBufferDone(std::uint64_t index);
  void onQueueRunning(bool running);

  std::atomic<int> status_{kPlayStopped};
  std::atomic<bool> busy_{false};
  std::atomic<std::uint64_t> playback_{0};  // counts plays; queue events of an older one are dropped

  mutable std::mutex mutex_;
  std::condition_variable bufferFree_;
  std::condition_variable queueStopped_;
  std::condition_variable wake_;  // the playback thread's pause between looks
  std::unique_ptr<kit::AudioOutputQueue> queue_;
  std::string header_;
  bool formatKnown_ = false;
  std::array<std::string, kBuffers> buffers_;
  std::array<bool, kBuffers> inUse_{};
  int fillIndex_ = 0;
  int buffersUsed_ = 0;
  bool started_ = false;
  bool failed_ = false;
  bool queueEnded_ = false;  // the queue reported that it stopped
  bool endOfData_ = false;
  std::uint32_t bytesQueued_ = 0;
  std::uint32_t sampleRate_ = 0;
  std::uint32_t bitRate_ = 0;
  float duration_ = 0;
  float totalSize_ = 0;
  float volume_ = 1.0f;
  std::string fileType_;
};

#pragma once
// The replay side's players: ISRBaseAudioPlayer (play state, volume, current time, error texts) and
// ISRLocalAudioPlayer, which plays a WAV file of 16-bit mono PCM through a kit::AudioOutputQueue,
// up to 16 buffers of 2.048 s ahead, with a progress tick every 0.2 s.
//
// Threads: the main thread (every operation, its timer and the queue's reports). The player's lock
// guards the state and the queue (the queue's own threads read nothing of it); no event is sent
// while it is held.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kit/AudioOutputQueue.h"
#include "kit/LifeGuard.h"
#include "kit/Timer.h"
#include "speech/frontend/audio/WavFileFeed.h"

class ISRBaseAudioPlayer;

class ISRBaseAudioPlayerDelegate {
 public:
  virtual ~ISRBaseAudioPlayerDelegate() = default;
  virtual void onInit(ISRBaseAudioPlayer&) {}
  virtual void onBuffering(ISRBaseAudioPlayer&) {}
  virtual void onStarted(ISRBaseAudioPlayer&) {}
  virtual void onPaused(ISRBaseAudioPlayer&) {}
  virtual void onResumed(ISRBaseAudioPlayer&) {}
  virtual void onStopped(ISRBaseAudioPlayer&) {}
  virtual void onFinished(ISRBaseAudioPlayer&) {}
  virtual void onTimeChanged(ISRBaseAudioPlayer&, unsigned /*seconds*/) {}
  virtual void onPlayError(ISRBaseAudioPlayer&, const std::string& /*error*/) {}
  virtual void onProgress(ISRBaseAudioPlayer&, int /*percent*/) {}
};

enum ISRPlayState : int {
  kISROpened = 0,
  kISRQueueStarted = 1,
  kISRPlaying = 2,
  kISRPaused = 3,
  kISRStopping = 4,
  kISRStopped = 5,
};

class ISRBaseAudioPlayer {
 public:
  virtual ~ISRBaseAudioPlayer() = default;

  virtual int getCurrentTime();  // whole seconds played
  bool isWorking() const;
  int getPlayStatus() const;
  virtual bool isFinishing() const;
  float getVolume() const;
  virtual int setVolume(float volume);
  void failWithErrorCode(int code);
  static std::string stringForErrorCode(int code);

  void setBaseAudioPlayerDelegate(ISRBaseAudioPlayerDelegate* delegate) { delegate_ = delegate; }

 protected:
  double currentSeconds() const;  // with fractions; under the lock

  mutable std::recursive_mutex mutex_;
  std::unique_ptr<kit::AudioOutputQueue> audioQueue_;
  double sampleRate_ = 0;
  int songPlayStatus_ = kISRStopped;
  float volume_ = 0.0f;
  double seekTime_ = 0;
  bool hasRequirePlayNetSong_ = false;
  int errorCode_ = 0;
  int stopReason_ = 0;
  ISRBaseAudioPlayerDelegate* delegate_ = nullptr;
};

class ISRLocalAudioPlayer : public ISRBaseAudioPlayer {
 public:
  ISRLocalAudioPlayer() = default;
  ~ISRLocalAudioPlayer() override;

  // 0, or 1 (the file cannot be opened or read as 16-bit mono PCM), 9 (the queue did not start).
  int play(const std::string& path);
  int pause();
  int resume();
  int stop();
  int stopCurrentSong();
  void stopProgressTime();
  // The recording's length in seconds, fractions kept.
  double getDuration() const;
  bool isFinishing() const override;
  // "<2 for http://, 1 for a path, 0 otherwise>"
  static int getSongType(const std::string& path);

 private:
  void callbackForBuffer(std::uint64_t index);
  void playBackIsRunningStateChanged(bool running);
  void onTimer();

  std::optional<WavFileFeed> feed_;
  std::uint64_t playback_ = 0;
  double durationTime_ = 0;
  kit::Timer progressTimer_;
  kit::LifeGuard guard_;
};

#pragma once
// The synthesis side's file player: plays a WAV file of 16-bit mono PCM through a
// kit::AudioOutputQueue (the twin of the replay side's ISRLocalAudioPlayer) and reports through the
// synthesis players' events (AudioPlayerDelegate): onBuffering once the file is open, onPaused,
// onPlaying on a resume, onProgress every 0.1 s as a percentage, onFinished when a stop or the end
// of the file ends the playback. Nothing in the app creates one.
//
// States (BaseAudioPlayer's): 5 stopped; 2 once the file is open and while it plays; 3 paused;
// 1 after a resume; 4 while stopping.
// Threads: the main thread (every operation, the progress timer and the queue's reports). mutex_
// guards the state, the queue and the file's audio; no event is sent while it is held.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kit/AudioOutputQueue.h"
#include "kit/LifeGuard.h"
#include "kit/Timer.h"
#include "speech/frontend/audio/BaseAudioPlayer.h"
#include "speech/frontend/audio/WavFileFeed.h"

class LocalAudioPlayer : public BaseAudioPlayer {
 public:
  static constexpr const char* kTrackFinishedNotification = "xxxTrackFinishedPlayingNotification";

  LocalAudioPlayer() = default;
  ~LocalAudioPlayer() override;
  LocalAudioPlayer(const LocalAudioPlayer&) = delete;
  LocalAudioPlayer& operator=(const LocalAudioPlayer&) = delete;

  // Stops what plays, then plays the file: 0; 1 when it cannot be read as 16-bit mono PCM;
  // 18 when the queue does not start (its rate is neither 16000 nor 8000 Hz, or no device).
  int play(const std::string& path);
  // In any state: 0, or 17 when there is no queue to pause or it refused.
  int pause();
  // 5 when stopped, 4 after a resume (state 1), else 0 once the queue runs again, or 18.
  int resume();
  // 0; the playback ends in state 5 with onFinished (nothing is sent when already stopped).
  int stop();

  int getStatus() const override;
  // The file's length in seconds, fractions kept.
  double getDuration() const override;
  // Whole seconds played; 0 while stopping or stopped.
  int getCurrentTime() const;
  bool isFinishing() const;
  void setPlayStatus(int status) override;

 private:
  void callbackForBuffer(std::uint64_t tag);
  void playBackIsRunningStateChanged(bool running);
  void onTimer();
  void postTrackFinishedPlayingNotification();
  bool isFinishingLocked() const;

  mutable std::mutex mutex_;
  int playStatus_ = kPlayStopped;
  std::unique_ptr<kit::AudioOutputQueue> audioQueue_;
  std::optional<WavFileFeed> feed_;
  double durationTime_ = 0;
  std::uint64_t playback_ = 0;  // counts plays; reports of an older queue are dropped
  kit::Timer progressTimer_;
  kit::LifeGuard guard_;
};

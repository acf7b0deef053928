#pragma once
// The common base of the synthesis players: the play states, the event each state change sends to
// the delegate, and the error texts.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class StreamAudioPlayer;
class BaseAudioPlayer;

// Events of a synthesis player; the argument is the player that raised the event.
class AudioPlayerDelegate {
 public:
  virtual ~AudioPlayerDelegate() = default;
  virtual void onBuffering(BaseAudioPlayer&) {}
  virtual void onProgress(BaseAudioPlayer&, float /*progress*/) {}
  virtual void onPlaying(BaseAudioPlayer&) {}
  virtual void onPlayError(BaseAudioPlayer&, int /*code*/) {}
  virtual void onPaused(BaseAudioPlayer&) {}
  virtual void onFinished(BaseAudioPlayer&) {}
};

enum AudioPlayState : int {
  kPlayPlaying = 1,
  kPlayBuffering = 2,
  kPlayPaused = 3,
  kPlayStopping = 4,
  kPlayStopped = 5,
  kPlayEndOfData = 6,
};

// Result and error codes of the synthesis players.
enum AudioPlayerCode : int {
  kPlayerFileNotOpened = 1,
  kPlayerNoMemory = 3,
  kPlayerVolumeFailed = 14,
  kPlayerStopFailed = 16,
  kPlayerPauseFailed = 17,
  kPlayerResumeFailed = 18,
  kPlayerFlushFailed = 19,
  kPlayerPrimeFailed = 26,
};

class BaseAudioPlayer {
 public:
  virtual ~BaseAudioPlayer() = default;

  virtual int getStatus() const { return kPlayStopped; }
  virtual double getDuration() const { return 0.0; }
  // Stores the state (subclasses) and sends its event (1 playing, 2 buffering, 3 paused,
  // 5 finished; 4 and 6 send none). Callers hold none of the player's locks.
  virtual void setPlayStatus(int status);

  void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate);
  std::shared_ptr<AudioPlayerDelegate> delegate() const;

  static std::string descriptionForErrorCode(int code);

 protected:
  void errorOccurred(int code);

 private:
  mutable std::mutex delegateMutex_;
  std::weak_ptr<AudioPlayerDelegate> delegate_;
};

/*
 * Keeps the play state of one WAV playback and moves it from opened through started and playing to
 * stopped. play fills a fresh audio queue from the file; from then on the queue's buffer reports
 * trigger refills, its running reports change the state, and a timer turns the played time into
 * percentages. All of these share the state, the queue and the feed under one recursive lock, and
 * delegate calls are made after that lock is released. Each play gets its own number, so that
 * reports of an earlier queue can be told apart and dropped.
 */
#include "speech/frontend/audio/ISRLocalAudioPlayer.h"

#include <algorithm>

#include "kit/EventLoop.h"
#include "speech/frontend/support/LogManager.h"

namespace {

constexpr auto kReplayProgressTick = std::chrono::milliseconds(200);

}  // namespace

double ISRBaseAudioPlayer::currentSeconds() const {
  if (sampleRate_ <= 0 || !audioQueue_) return 0;
  return std::max(0.0, seekTime_ + audioQueue_->currentTime());
}

// The lock must be recursive: isFinishing is virtual and takes it again. For a local player the
// override decides, so the time reads 0 while stopping or stopped.
int ISRBaseAudioPlayer::getCurrentTime() {
  std::lock_guard lock(mutex_);
  if (isFinishing()) return 0;
  return static_cast<int>(currentSeconds());
}

// The two states before the queue reports that it runs, opened and queue started, do not count as
// working.
bool ISRBaseAudioPlayer::isWorking() const {
  std::lock_guard lock(mutex_);
  return songPlayStatus_ == kISRPlaying || songPlayStatus_ == kISRPaused || songPlayStatus_ == kISRStopping;
}

int ISRBaseAudioPlayer::getPlayStatus() const {
  std::lock_guard lock(mutex_);
  return songPlayStatus_;
}

bool ISRBaseAudioPlayer::isFinishing() const {
  std::lock_guard lock(mutex_);
  return (errorCode_ != 0 && songPlayStatus_ != kISROpened) || (songPlayStatus_ == kISRStopped && stopReason_ != 4);
}

float ISRBaseAudioPlayer::getVolume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

// Takes 0 to 1. Values below 0.08 become silence, so 0.05 is stored as 0, and 1.5 is stored as 1.
// The result is kept even without a queue, for play to apply to the next one.
int ISRBaseAudioPlayer::setVolume(float volume) {
  std::lock_guard lock(mutex_);
  if (volume < 0.08f) volume = 0;
  if (volume > 1.0f) {
    LogManager::showLog("****setVolume above one!Be changed to one!");
    volume = 1.0f;
  }
  if (volume != volume_ && audioQueue_) audioQueue_->setVolume(volume);
  volume_ = volume;
  LogManager::showLog("setVolume : %f", static_cast<double>(volume));
  return 0;
}

// A playback under way goes to stopping and its queue is told to stop; in other states only the
// code is recorded. The delegate gets the text in every case, after the lock is released.
void ISRBaseAudioPlayer::failWithErrorCode(int code) {
  {
    std::lock_guard lock(mutex_);
    errorCode_ = code;
    LogManager::showLog("%s", stringForErrorCode(code).c_str());
    if (songPlayStatus_ == kISRPlaying || songPlayStatus_ == kISRPaused) {
      songPlayStatus_ = kISRStopping;
      stopReason_ = 3;
      if (audioQueue_) audioQueue_->stop(true);
    }
  }
  if (delegate_) delegate_->onPlayError(*this, stringForErrorCode(code));
}

// Gives the user's text for a code: the 9 that play returns falls in the range of system errors,
// while the 25 of pause and resume gets the text for unknown errors.
std::string ISRBaseAudioPlayer::stringForErrorCode(int code) {
  if (code == 1 || code == 14) return "您选择的歌曲文件不存在，请重新选择。";
  if (code == 17) return "您选择的歌曲格式不支持，请重新选择。";
  if (code == 2) return "网络异常，请重新尝试。";
  if (code == 3) return "内存不足。";
  if ((code >= 4 && code <= 13) || code == 15 || code == 16 || (code >= 18 && code <= 24))
    return "系统出错，播放失败。";
  return "未知错误。";
}

// The queue is moved out under the lock but destroyed when the function ends, after the lock is
// free again.
ISRLocalAudioPlayer::~ISRLocalAudioPlayer() {
  progressTimer_.stop();
  std::unique_ptr<kit::AudioOutputQueue> queue;
  {
    std::lock_guard lock(mutex_);
    queue = std::move(audioQueue_);
  }
}

int ISRLocalAudioPlayer::getSongType(const std::string& path) {
  if (path.rfind("http://", 0) == 0) return 2;
  if (path.rfind("/", 0) == 0) return 1;
  return 0;
}

int ISRLocalAudioPlayer::play(const std::string& path) {
  stopCurrentSong();
  std::lock_guard lock(mutex_);
  hasRequirePlayNetSong_ = false;
  LogManager::showLog("hasRequirePlayNetSong is %d", 0);
  feed_ = WavFileFeed::open(path);
  if (!feed_) {
    LogManager::showLog("File can not be opened!");
    return 1;
  }
  songPlayStatus_ = kISROpened;
  errorCode_ = 0;
  stopReason_ = 0;
  sampleRate_ = feed_->sampleRate();
  durationTime_ = feed_->duration();
  // The rate comes from the file, so each playback needs a queue of its own.
  audioQueue_ = std::make_unique<kit::AudioOutputQueue>(feed_->sampleRate());
  const std::uint64_t playback = ++playback_;
  const kit::LifeToken token = guard_.token();
  // Both handlers check the token first, as the player may be gone, and then the number, as a
  // newer play may have replaced this queue.
  audioQueue_->onBufferDone = [this, token, playback](std::uint64_t index) {
    if (token.alive() && playback_ == playback) callbackForBuffer(index);
  };
  audioQueue_->onRunningChanged = [this, token, playback](bool running) {
    if (token.alive() && playback_ == playback) playBackIsRunningStateChanged(running);
  };
  // volume_ starts at 0, so 0 counts as not set here and the queue plays at full volume.
  audioQueue_->setVolume(volume_ > 0 ? volume_ : 1.0f);
  // The queue is filled before it starts, so that there is audio to play at once. With 16 buffers
  // of 2.048 s, about 32.8 s fit, and a 10 s recording is queued whole.
  feed_->fillQueue(*audioQueue_);
  if (auto started = audioQueue_->start(); !started) return 9;
  if (feed_->usedUp()) audioQueue_->stop(false);  // all of it queued: play out, then stop
  songPlayStatus_ = kISRQueueStarted;
  progressTimer_.start(kReplayProgressTick, true, [this] { onTimer(); });
  return 0;
}

void ISRLocalAudioPlayer::callbackForBuffer(std::uint64_t index) {
  std::lock_guard lock(mutex_);
  if (songPlayStatus_ == kISRStopped || !audioQueue_ || !feed_) return;
  // Nothing left to read: the queued audio plays out, then the queue stops.
  if (!feed_->refill(*audioQueue_, index)) audioQueue_->stop(false);
}

// A stopped queue counts as the natural end only from playing or queue started. The state is
// changed under the lock, and the last 100 percent and onFinished follow outside it.
void ISRLocalAudioPlayer::playBackIsRunningStateChanged(bool running) {
  bool finished = false;
  {
    std::lock_guard lock(mutex_);
    if (running) {
      if (songPlayStatus_ == kISROpened || songPlayStatus_ == kISRQueueStarted) {
        LogManager::showLog(songPlayStatus_ == kISROpened ? "play status init" : "play status will play");
        // onStarted is the façade's, sent once when play returned 0.
        songPlayStatus_ = kISRPlaying;
      }
      return;
    }
    if (songPlayStatus_ == kISRPlaying || songPlayStatus_ == kISRQueueStarted) {
      LogManager::showLog("play status playing");
      songPlayStatus_ = kISRStopped;
      finished = true;
    }
  }
  if (!finished) return;
  stopProgressTime();
  if (delegate_) {
    delegate_->onProgress(*this, 100);
    delegate_->onFinished(*this);
  }
}

void ISRLocalAudioPlayer::onTimer() {
  int percent;
  {
    std::lock_guard lock(mutex_);
    // A duration below one second is still a duration: progress is computed in fractions.
    if (durationTime_ <= 0 || songPlayStatus_ != kISRPlaying) return;
    // With 0.2 s played of 0.5 s this gives 40. The cap covers a queue time that runs past the
    // file's length.
    percent = std::min(100, static_cast<int>(currentSeconds() * 100.0 / durationTime_));
  }
  if (delegate_) delegate_->onProgress(*this, percent);
}

int ISRLocalAudioPlayer::pause() {
  {
    std::lock_guard lock(mutex_);
    // Pausing when nothing plays counts as success and sends no event. The timer keeps running
    // through a pause, but onTimer reports nothing in that state.
    if (songPlayStatus_ != kISRPlaying) return 0;
    if (!audioQueue_ || !audioQueue_->pause()) return 25;
    songPlayStatus_ = kISRPaused;
  }
  if (delegate_) delegate_->onPaused(*this);
  return 0;
}

int ISRLocalAudioPlayer::resume() {
  {
    std::lock_guard lock(mutex_);
    if (songPlayStatus_ != kISRPaused) return 0;
    if (!audioQueue_ || !audioQueue_->start()) return 25;
    songPlayStatus_ = kISRPlaying;
  }
  if (delegate_) delegate_->onResumed(*this);
  return 0;
}

void ISRLocalAudioPlayer::stopProgressTime() { progressTimer_.stop(); }

// Ends the playback without telling the delegate, which lets play replace a running file with no
// onStopped.
int ISRLocalAudioPlayer::stopCurrentSong() {
  stopProgressTime();
  std::unique_ptr<kit::AudioOutputQueue> queue;
  {
    std::lock_guard lock(mutex_);
    if (songPlayStatus_ == kISRStopped) return 0;
    songPlayStatus_ = kISRStopping;
    queue = std::move(audioQueue_);
    ++playback_;  // reports of the stopped queue are dropped
  }
  // Destroyed between the two locked steps, so the state reads stopping until the queue is gone.
  queue.reset();  // an immediate stop
  std::lock_guard lock(mutex_);
  songPlayStatus_ = kISRStopped;
  return 0;
}

// Sends onStopped even when the player was already stopped.
int ISRLocalAudioPlayer::stop() {
  const int result = stopCurrentSong();
  if (delegate_) delegate_->onStopped(*this);
  stopProgressTime();
  return result;
}

double ISRLocalAudioPlayer::getDuration() const {
  std::lock_guard lock(mutex_);
  return durationTime_;
}

bool ISRLocalAudioPlayer::isFinishing() const {
  std::lock_guard lock(mutex_);
  return songPlayStatus_ == kISRStopping || songPlayStatus_ == kISRStopped;
}

#include "speech/frontend/audio/LocalAudioPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "kit/NotificationCenter.h"
#include "speech/frontend/support/LogManager.h"

namespace {

constexpr auto kPlaybackProgressTick = std::chrono::milliseconds(100);

}  // namespace

LocalAudioPlayer::~LocalAudioPlayer() {
  progressTimer_.stop();
  std::unique_ptr<kit::AudioOutputQueue> queue;
  {
    std::lock_guard lock(mutex_);
    queue = std::move(audioQueue_);
  }
}

void LocalAudioPlayer::setPlayStatus(int status) {
  {
    std::lock_guard lock(mutex_);
    playStatus_ = status;
  }
  BaseAudioPlayer::setPlayStatus(status);
}

int LocalAudioPlayer::getStatus() const {
  std::lock_guard lock(mutex_);
  return playStatus_;
}

bool LocalAudioPlayer::isFinishingLocked() const { return playStatus_ == kPlayStopping || playStatus_ == kPlayStopped; }

bool LocalAudioPlayer::isFinishing() const {
  std::lock_guard lock(mutex_);
  return isFinishingLocked();
}

double LocalAudioPlayer::getDuration() const {
  std::lock_guard lock(mutex_);
  return durationTime_;
}

int LocalAudioPlayer::getCurrentTime() const {
  std::lock_guard lock(mutex_);
  if (isFinishingLocked() || !audioQueue_) return 0;
  return static_cast<int>(std::max(0.0, audioQueue_->currentTime()));
}

int LocalAudioPlayer::play(const std::string& path) {
  stop();
  auto feed = WavFileFeed::open(path);
  if (!feed) {
    LogManager::showLog("File can not be opened!");
    return kPlayerFileNotOpened;
  }
  setPlayStatus(kPlayBuffering);
  std::lock_guard lock(mutex_);
  feed_ = std::move(feed);
  durationTime_ = feed_->duration();
  audioQueue_ = std::make_unique<kit::AudioOutputQueue>(feed_->sampleRate());
  const std::uint64_t playback = ++playback_;
  const kit::LifeToken token = guard_.token();
  audioQueue_->onBufferDone = [this, token, playback](std::uint64_t tag) {
    if (token.alive() && playback_ == playback) callbackForBuffer(tag);
  };
  audioQueue_->onRunningChanged = [this, token, playback](bool running) {
    if (token.alive() && playback_ == playback) playBackIsRunningStateChanged(running);
  };
  feed_->fillQueue(*audioQueue_);
  if (!audioQueue_->start()) {
    // Nothing will play: the player is stopped again, ready for the next file.
    audioQueue_.reset();
    feed_.reset();
    playStatus_ = kPlayStopped;
    return kPlayerResumeFailed;
  }
  if (feed_->usedUp()) audioQueue_->stop(false);  // all of it queued: play out, then stop
  progressTimer_.start(kPlaybackProgressTick, true, [this] { onTimer(); });
  return 0;
}

void LocalAudioPlayer::callbackForBuffer(std::uint64_t tag) {
  std::lock_guard lock(mutex_);
  if (isFinishingLocked() || !audioQueue_ || !feed_) return;
  // Nothing left to read: the queued audio plays out, then the queue stops.
  if (!feed_->refill(*audioQueue_, tag)) audioQueue_->stop(false);
}

void LocalAudioPlayer::playBackIsRunningStateChanged(bool running) {
  if (running) return;
  {
    std::lock_guard lock(mutex_);
    if (isFinishingLocked() || !feed_ || !feed_->usedUp()) return;
  }
  // The file has played out: all of it was heard (the sink may count time in whole buffers, so
  // the last tick can show less), and the playback ends as a stop would end it.
  if (auto d = delegate()) d->onProgress(*this, 100.0f);
  postTrackFinishedPlayingNotification();
  stop();
}

void LocalAudioPlayer::postTrackFinishedPlayingNotification() {
  kit::NotificationCenter::defaultCenter().post(kTrackFinishedNotification, this);
}

void LocalAudioPlayer::onTimer() {
  float percent;
  {
    std::lock_guard lock(mutex_);
    if (isFinishingLocked() || !audioQueue_ || durationTime_ <= 0) return;
    // Whole percent of the file's length, which is kept in fractions of a second so that a file
    // shorter than a second still shows its progress.
    const double played = std::max(0.0, audioQueue_->currentTime());
    percent = static_cast<float>(std::min(100.0, std::floor(played * 100.0 / durationTime_)));
  }
  if (auto d = delegate()) d->onProgress(*this, percent);
}

int LocalAudioPlayer::pause() {
  {
    std::lock_guard lock(mutex_);
    if (!audioQueue_ || !audioQueue_->pause()) return kPlayerPauseFailed;
  }
  setPlayStatus(kPlayPaused);
  return 0;
}

int LocalAudioPlayer::resume() {
  {
    std::lock_guard lock(mutex_);
    if (playStatus_ == kPlayStopped) return kPlayStopped;
    if (playStatus_ == kPlayPlaying) return kPlayStopping;
    if (!audioQueue_ || !audioQueue_->start()) return kPlayerResumeFailed;
  }
  setPlayStatus(kPlayPlaying);
  return 0;
}

int LocalAudioPlayer::stop() {
  std::unique_ptr<kit::AudioOutputQueue> queue;
  {
    std::lock_guard lock(mutex_);
    if (playStatus_ == kPlayStopped) return 0;
    playStatus_ = kPlayStopping;
    queue = std::move(audioQueue_);
    feed_.reset();
    ++playback_;
  }
  progressTimer_.stop();
  queue.reset();  // an immediate stop
  setPlayStatus(kPlayStopped);
  return 0;
}

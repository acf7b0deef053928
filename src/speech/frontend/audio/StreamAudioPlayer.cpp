/*
 * Plays a WAV stream that arrives in pieces. appendData collects the header, then copies the
 * samples into a ring of buffers and hands each full one to the audio queue, waiting when the ring
 * is full. A detached thread started by play watches the status: it pauses the queue when it runs
 * dry, reports progress, plays out the rest at the end of the data and finally tears the queue
 * down. One lock guards the ring and the queue, and three condition variables wake the waiting
 * sides. play must come first, and its playback number has to accompany the data.
 */
#include "speech/frontend/audio/StreamAudioPlayer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "speech/frontend/audio/WavFormat.h"
#include "speech/frontend/support/LogManager.h"

namespace {

constexpr auto kLookInterval = std::chrono::milliseconds(200);
constexpr auto kProgressInterval = std::chrono::milliseconds(500);

}  // namespace

// The player has to be owned by a shared_ptr, because play and the queue's handlers take
// references from it.
std::shared_ptr<StreamAudioPlayer> StreamAudioPlayer::create() {
  return std::shared_ptr<StreamAudioPlayer>(new StreamAudioPlayer());
}

// The playback thread holds a reference, so the player is not destroyed before startProc is done.
StreamAudioPlayer::~StreamAudioPlayer() = default;

// Loads the status once, so both comparisons see the same value even when it is read without the
// lock.
bool StreamAudioPlayer::stoppingOrStopped() const {
  const int s = status_.load();
  return s == kPlayStopping || s == kPlayStopped;
}

void StreamAudioPlayer::setPlayStatus(int status) {
  {
    // Under the lock like every other change of the status: a stop reads it and writes
    // "stopping" in one step, so it can never overwrite the playback thread's final "stopped".
    std::lock_guard lock(mutex_);
    status_.store(status);
  }
  // Called with the lock released: the mutex is not recursive, and a call back into this player
  // would otherwise deadlock.
  BaseAudioPlayer::setPlayStatus(status);
}

bool StreamAudioPlayer::play() {
  {
    std::lock_guard lock(mutex_);
    // Refused until the previous thread has set stopped, its last change of the status. Two
    // threads therefore never work on the same ring.
    if (status_.load() != kPlayStopped) return false;
    header_.clear();
    formatKnown_ = false;
    for (auto& b : buffers_) b.clear();
    inUse_.fill(false);
    fillIndex_ = 0;
    buffersUsed_ = 0;
    started_ = failed_ = queueEnded_ = endOfData_ = false;
    bytesQueued_ = 0;
    sampleRate_ = bitRate_ = 0;
    duration_ = 0;
    if (fileType_.empty()) fileType_ = "WAVE";
    // Buffering from here on, so a stop that comes before the thread runs is not lost.
    status_.store(kPlayBuffering);
    // From here on, data and queue reports that carry the older number are dropped.
    ++playback_;
  }
  BaseAudioPlayer::setPlayStatus(kPlayBuffering);
  // The captured reference keeps the player alive for as long as the detached thread runs.
  std::thread([self = shared_from_this()] { self->startProc(); }).detach();
  return true;
}

void StreamAudioPlayer::startProc() {
  LogManager::showLog("startProc start");
  auto lastProgress = std::chrono::steady_clock::now();
  // Reports the number of audio bytes queued so far, not a percentage. bytesQueued takes the lock,
  // so this must be called without it.
  auto reportProgress = [this] {
    const auto d = delegate();
    if (d) d->onProgress(*this, static_cast<float>(bytesQueued()));
  };
  while (!stoppingOrStopped()) {
    if (status_.load() == kPlayEndOfData) {
      LogManager::showLog("there is no data");
      int error = 0;
      {
        std::unique_lock lock(mutex_);
        bool nowPlaying = false;
        // The buffer being filled is part of the utterance too.
        if (queue_ && enqueueFilling(&nowPlaying)) {
          if (!queue_->flush())
            error = kPlayerFlushFailed;
          else if (!queue_->start())
            error = kPlayerResumeFailed;
          else {
            // stop(false) lets the queued audio play out. The wait gives up the lock, so the
            // queue's reports can come in, and ends when the queue has stopped or stop is called.
            queue_->stop(false);
            queueStopped_.wait(lock, [this] { return queueEnded_ || stoppingOrStopped(); });
          }
        }
      }
      if (error) {
        LogManager::showLog("AudioQueueFlush error:%d", error);
        errorOccurred(error);
      }
      reportProgress();
      break;
    }
    bool underrun = false;
    {
      std::unique_lock lock(mutex_);
      // The queue has run dry while more data may still come. It is paused, and startQueueIfNeeded
      // starts it again once enough buffers are filled.
      if (status_.load() == kPlayPlaying && buffersUsed_ == 0 && queue_) {
        LogManager::showLog("ready to pause");
        if (!queue_->pause()) {
          lock.unlock();
          errorOccurred(kPlayerPauseFailed);
          break;
        }
        LogManager::showLog("ready to pause ok");
        // Stored directly, since setPlayStatus would take the lock already held here. The base
        // class is told below, after the release.
        status_.store(kPlayBuffering);
        underrun = true;
      }
    }
    if (underrun) {
      LogManager::showLog("setPlayStatus STATUS_BUFFERING");
      BaseAudioPlayer::setPlayStatus(kPlayBuffering);
    }
    // Checked once per look, so without an early wake the report comes at the first look past 500
    // ms, after about 600 ms.
    if (status_.load() == kPlayPlaying && std::chrono::steady_clock::now() - lastProgress >= kProgressInterval) {
      lastProgress = std::chrono::steady_clock::now();
      reportProgress();
    }
    std::unique_lock lock(mutex_);
    // There is no condition to test, as each wake simply leads to another look at the status. A
    // notification missed in between costs at most 200 ms.
    wake_.wait_for(lock, kLookInterval);
  }
  LogManager::showLog("startProc while loop end");
  std::unique_ptr<kit::AudioOutputQueue> queue;
  {
    std::lock_guard lock(mutex_);  // a copy under way holds it
    queue = std::move(queue_);
  }
  LogManager::showLog("startProc while loop end2");
  queue.reset();  // outside the lock: its main-thread reports take it
  setPlayStatus(kPlayStopped);
  LogManager::showLog("startProc end");
}

// Returns false for data of another playback, when stopping, at the end marker and on an error. It
// waits while the ring is full, so it must not run on the main thread, where the queue's reports
// free the buffers.
bool StreamAudioPlayer::appendData(const char* bytes, std::size_t length, std::uint64_t playback) {
  bool nowPlaying = false;
  bool ok = true;
  {
    std::unique_lock lock(mutex_);
    LogManager::showLog("StreamAudioPlayer appendData[IN],playData->playStatus=%d", status_.load());
    if (playback != playback_.load()) return false;
    // After a failure the rest of the stream is accepted and discarded.
    if (failed_) return true;
    if (stoppingOrStopped()) {
      LogManager::showLog("!!!!!!!!!!!!!!!!!end StreamAudioPlayer appendData...");
      return false;
    }
    // An empty piece marks the end of the data. During a pause only the flag is set, and resume
    // turns it into the end-of-data state.
    if (length == 0) {
      endOfData_ = true;
      if (status_.load() != kPlayPaused) status_.store(kPlayEndOfData);
      wake_.notify_all();
      return false;
    }
    busy_.store(true);
    std::size_t used = 0;
    if (!formatKnown_) ok = parseHeader(std::string_view(bytes, length), &used);
    // While the header is incomplete nothing is copied. With a 44-byte header and pieces of 30 and
    // 100 bytes, the first is all header, and the second gives 14 bytes to it and 86 to the audio.
    if (ok && formatKnown_) ok = copyPackets(lock, bytes + used, length - used, &nowPlaying);
    busy_.store(false);
  }
  if (nowPlaying) BaseAudioPlayer::setPlayStatus(kPlayPlaying);
  if (!ok) LogManager::showLog("AudioFileStreamParseBytes err: %d", 1);
  return ok;
}

// Call with the lock held. It returns true while the header is still short of bytes; a header that
// cannot be read, or one with more than one channel, fails the playback.
bool StreamAudioPlayer::parseHeader(std::string_view bytes, std::size_t* used) {
  *used = std::min(bytes.size(), kWavHeaderBytes - header_.size());
  header_.append(bytes.substr(0, *used));
  if (header_.size() < kWavHeaderBytes) return true;
  const auto format = parseWavHeader(header_);
  if (!format || format->channels != 1) {
    LogManager::showLog("get kAudioFileStreamProperty_DataFormat error:%ld", 1L);
    failed_ = true;
    return false;
  }
  sampleRate_ = format->sampleRate;
  bitRate_ = format->sampleRate * 16;
  // Two bytes per sample: 64000 bytes at 16000 Hz last 2 s. An unknown length is stored as 0, and
  // getDuration then estimates it from the total size.
  duration_ = format->dataBytes == kWavUnknownLength
                  ? 0.0f
                  : static_cast<float>(format->dataBytes) / 2.0f / static_cast<float>(sampleRate_);
  queue_ = std::make_unique<kit::AudioOutputQueue>(static_cast<int>(sampleRate_));
  // A weak reference, because the player owns the queue and the queue owns the handlers; a strong
  // one would keep them all alive.
  std::weak_ptr<StreamAudioPlayer> weak = weak_from_this();
  const std::uint64_t playback = playback_.load();
  queue_->onBufferDone = [weak, playback](std::uint64_t index) {
    if (auto self = weak.lock(); self && self->playback_.load() == playback) self->onBufferDone(index);
  };
  queue_->onRunningChanged = [weak, playback](bool running) {
    if (auto self = weak.lock(); self && self->playback_.load() == playback) self->onQueueRunning(running);
  };
  queue_->setVolume(volume_);
  formatKnown_ = true;
  return true;
}

// Needs the lock held, and gives it up only while waiting for a free buffer. A partly filled
// buffer stays in place for the next call to continue. Being stopped midway is not an error, so
// that returns true.
bool StreamAudioPlayer::copyPackets(std::unique_lock<std::mutex>& lock, const char* bytes, std::size_t length,
                                    bool* nowPlaying) {
  while (length > 0) {
    if (stoppingOrStopped()) return true;
    std::string& buffer = buffers_[static_cast<std::size_t>(fillIndex_)];
    const std::size_t n = std::min(kBufferBytes - buffer.size(), length);
    buffer.append(bytes, n);
    bytes += n;
    length -= n;
    if (buffer.size() < kBufferBytes) continue;
    if (!enqueueFilling(nowPlaying)) return false;
    if (!nextFreeBuffer(lock)) return true;
  }
  return true;
}

// Hands over the buffer being filled, whether full or partial; an empty one is left alone. inUse_
// and buffersUsed_ change together, and both are undone when the queue refuses, since no report
// would ever free that buffer.
bool StreamAudioPlayer::enqueueFilling(bool* nowPlaying) {
  const auto index = static_cast<std::size_t>(fillIndex_);
  std::string& buffer = buffers_[index];
  if (buffer.empty()) return true;
  inUse_[index] = true;
  ++buffersUsed_;
  bytesQueued_ += static_cast<std::uint32_t>(buffer.size());
  if (auto queued = queue_->enqueue(buffer, index); !queued) {
    LogManager::showLog("AudioQueueEnqueueBuffer error:%d", 1);
    inUse_[index] = false;
    --buffersUsed_;
    failed_ = true;
    return false;
  }
  buffer.clear();
  return startQueueIfNeeded(nowPlaying);
}

// Moves around the ring and waits for that very slot, not just any free one, which keeps the
// buffers in order.
bool StreamAudioPlayer::nextFreeBuffer(std::unique_lock<std::mutex>& lock) {
  fillIndex_ = (fillIndex_ + 1) % kBuffers;
  // However long the queue takes (a pause, a slow device), the audio waits: only a stop ends it.
  bufferFree_.wait(lock, [this] { return !inUse_[static_cast<std::size_t>(fillIndex_)] || stoppingOrStopped(); });
  return !stoppingOrStopped();
}

// Applies to the first start and to the restart after running dry. Waiting for several buffers
// keeps the queue from running dry again at once; in other states, such as paused, nothing is
// started.
bool StreamAudioPlayer::startQueueIfNeeded(bool* nowPlaying) {
  if (status_.load() != kPlayBuffering || buffersUsed_ < kStartAtBuffers) return true;
  LogManager::showLog("[StreamAudioPlayer] [StartQueueIfNeeded]");
  if (auto started = queue_->start(); !started) {
    LogManager::showLog("AudioQueueStart error:%d", 1);
    failed_ = true;
    return false;
  }
  started_ = true;
  status_.store(kPlayPlaying);
  *nowPlaying = true;
  return true;
}

void StreamAudioPlayer::onBufferDone(std::uint64_t index) {
  {
    std::lock_guard lock(mutex_);
    // An index out of range or a buffer already free is ignored, so a repeated report cannot push
    // the count below the buffers really in use.
    if (index >= static_cast<std::uint64_t>(kBuffers) || !inUse_[index]) return;
    inUse_[index] = false;
    --buffersUsed_;
  }
  bufferFree_.notify_all();
}

void StreamAudioPlayer::onQueueRunning(bool running) {
  LogManager::showLog("[streamAudioPlayer] AudioQueueIsRunningCallbackProc running=%d", running ? 1 : 0);
  if (running) return;
  {
    std::lock_guard lock(mutex_);
    // Ends the thread's wait for the last audio. The status becomes stopping unless the playback
    // is already over, and every waiting side is woken to see it.
    queueEnded_ = true;
    if (status_.load() != kPlayStopped) status_.store(kPlayStopping);
  }
  queueStopped_.notify_all();
  bufferFree_.notify_all();
  wake_.notify_all();
}

// Does not wait for the playback thread, which destroys the queue and sets stopped a little later.
// A play right after this can therefore still be refused.
void StreamAudioPlayer::stop() {
  LogManager::showLog("StreamAudioPlayer stop[IN]");
  int error = 0;
  {
    std::lock_guard lock(mutex_);
    const int s = status_.load();
    // Idle: nothing to end, and the player must stay ready for the next play.
    if (s == kPlayStopped) return;
    // At the end of the data there is nothing to flush; the changed status alone wakes the thread,
    // which then destroys the queue.
    if (queue_ && (s == kPlayPlaying || s == kPlayBuffering || s == kPlayPaused)) {
      LogManager::showLog("StreamAudioPlayer stop[IN][IF]");
      if (!queue_->flush())
        error = kPlayerFlushFailed;
      else
        queue_->stop(false);
    }
    if (!error) status_.store(kPlayStopping);
  }
  bufferFree_.notify_all();
  queueStopped_.notify_all();
  wake_.notify_all();
  if (error) {
    LogManager::showLog("AudioQueueFlush error:%d", error);
    errorOccurred(error);
    return;
  }
  LogManager::showLog("StreamAudioPlayer stop[OUT]");
}

void StreamAudioPlayer::pause() {
  bool ok;
  {
    std::lock_guard lock(mutex_);
    // Acts only while playing; a call during buffering changes nothing.
    if (status_.load() != kPlayPlaying || !queue_) return;
    ok = static_cast<bool>(queue_->pause());
    if (ok) status_.store(kPlayPaused);
  }
  if (!ok) {
    errorOccurred(kPlayerPauseFailed);
    return;
  }
  BaseAudioPlayer::setPlayStatus(kPlayPaused);
}

void StreamAudioPlayer::resume() {
  bool ok;
  {
    std::lock_guard lock(mutex_);
    if (status_.load() != kPlayPaused || !queue_) return;
    ok = static_cast<bool>(queue_->start());
    // If the data ended during the pause, the thread has to take its end-of-data path, so that
    // state is set instead of playing. The notification below spares it the rest of its 200 ms
    // wait.
    if (ok) status_.store(endOfData_ ? kPlayEndOfData : kPlayPlaying);
  }
  wake_.notify_all();
  if (!ok) {
    errorOccurred(kPlayerResumeFailed);
    return;
  }
  BaseAudioPlayer::setPlayStatus(kPlayPlaying);
}

bool StreamAudioPlayer::getPlayerFailed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void StreamAudioPlayer::setTotalSize(float bytes) {
  std::lock_guard lock(mutex_);
  totalSize_ = bytes;
}

// Takes 0 to 100 and keeps 0 to 1: 50 becomes 0.5, 5 falls below 0.08 and becomes silence, and 150
// becomes 1. volume() returns the kept scale, not the one passed in.
int StreamAudioPlayer::setVolume(float volume) {
  float v = volume / 100.0f;
  if (v < 0.08f) v = 0.0f;
  if (v > 1.0f) v = 1.0f;
  std::lock_guard lock(mutex_);
  if (v == volume_) return 0;
  volume_ = v;
  LogManager::showLog("setVolume : %f", static_cast<double>(v));
  const int s = status_.load();
  if (queue_ && (s == kPlayPlaying || s == kPlayPaused)) queue_->setVolume(v);
  return 0;
}

float StreamAudioPlayer::volume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

std::uint32_t StreamAudioPlayer::bytesQueued() const {
  std::lock_guard lock(mutex_);
  return bytesQueued_;
}

double StreamAudioPlayer::getDuration() const {
  std::lock_guard lock(mutex_);
  // Used when the header gave no length: 320000 bytes at 16000 Hz, which is 256000 bits per
  // second, make 10 s. Without a total size the result is 0.
  if (duration_ <= 0 && bitRate_ > 0 && totalSize_ > 0) return totalSize_ * 8.0 / bitRate_;
  return duration_;
}

// Names are matched exactly, so "WAV" gets the default MPG3 like any unknown name. The code is
// only stored here; parseHeader expects a WAV header whatever it says.
void StreamAudioPlayer::setAudioFileType(const std::string& type) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"mp3", "MPG3"}, {"wav", "WAVE"}, {"aifc", "AIFC"}, {"aiff", "AIFF"},
      {"m4a", "m4af"}, {"mp4", "mp4f"}, {"caf", "caff"},  {"aac", "adts"},
  };
  std::string code = "MPG3";
  for (const auto& [name, fourcc] : kTypes)
    if (type == name) code = fourcc;
  std::lock_guard lock(mutex_);
  fileType_ = code;
}

std::string StreamAudioPlayer::fileType() const {
  std::lock_guard lock(mutex_);
  return fileType_;
}

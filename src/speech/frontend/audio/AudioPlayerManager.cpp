/*
 * Buffers one utterance and feeds it to the stream player at the pace that player accepts.
 * appendData cuts incoming audio into pieces_, enqueueBuffer copies them out in order, and the
 * player's events come back through the on... methods to the delegate. Pieces are kept after being
 * fed, which is what makes rePlay possible. play must come before an utterance's first appendData,
 * because it clears pieces_. submitRun_ and generation_ together decide whether a feed thread may
 * go on.
 */
#include "speech/frontend/audio/AudioPlayerManager.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "kit/Paths.h"
#include "speech/frontend/audio/StreamAudioPlayer.h"
#include "speech/frontend/audio/WavFormat.h"
#include "speech/frontend/support/LogManager.h"

namespace {

// The longest single wait for new pieces. The run flag is cleared without piecesMutex_, and this
// limit makes sure a waiting feed still looks at it again.
constexpr auto kEmptyLook = std::chrono::milliseconds(500);
constexpr auto kBusyLook = std::chrono::milliseconds(10);

}  // namespace

std::shared_ptr<AudioPlayerManager> AudioPlayerManager::create() {
  // The constructor is private, so make_shared cannot be used. The delegate is set here because no
  // shared_ptr to the manager exists yet inside the constructor.
  std::shared_ptr<AudioPlayerManager> manager(new AudioPlayerManager());
  manager->player_->setDelegate(manager);
  return manager;
}

AudioPlayerManager::AudioPlayerManager() : player_(StreamAudioPlayer::create()), recordStore_(getDirectory()) {}

// A feed thread owns a shared_ptr to the manager, so this runs only once no feed holds one any
// more.
AudioPlayerManager::~AudioPlayerManager() {
  submitRun_.store(false);
  piecesChanged_.notify_all();
  player_->stop();
}

std::string AudioPlayerManager::getDirectory() { return (kit::Paths::tmp() / "recordcache.wav").string(); }

void AudioPlayerManager::setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<AudioPlayerDelegate> AudioPlayerManager::delegate() const {
  std::lock_guard lock(delegateMutex_);
  return delegate_.lock();
}

bool AudioPlayerManager::play() {
  // Looked at first: a refused play keeps the utterance it would have replaced.
  if (player_->getStatus() != kPlayStopped) return false;
  {
    std::lock_guard lock(piecesMutex_);
    pieces_.clear();
    LogManager::showLog("play...");
    // Makes the next appendData put a fresh WAV header in front of the new utterance.
    firstPlay_ = true;
    hasBufferSize_ = 0;
  }
  if (!player_->play()) return false;
  startEnqueueThread();
  return true;
}

// Leaves pieces_ and firstPlay_ alone: the new feed starts at position 0, where the stored header
// is, and audio still arriving is added behind it.
bool AudioPlayerManager::rePlay() {
  LogManager::showLog("rePlay...");
  if (player_->getStatus() != kPlayStopped) return false;
  if (!player_->play()) return false;
  startEnqueueThread();
  return true;
}

void AudioPlayerManager::startEnqueueThread() {
  // Raised before submitRun_ is set again. The other way round, an older feed that had not yet
  // noticed the stop could find the flag true and its generation still current, and carry on.
  const std::uint64_t generation = ++generation_;
  const std::uint64_t playback = player_->playback();  // this feed hands on to that playback only
  submitRun_.store(true);
  std::thread([self = shared_from_this(), generation, playback] {
    self->enqueueBuffer(generation, playback);
  }).detach();
}

void AudioPlayerManager::enqueueBuffer(std::uint64_t generation, std::uint64_t playback) {
  std::size_t position = 0;
  auto running = [&] { return submitRun_.load() && generation_.load() == generation; };
  while (running()) {
    PlayBuffer piece;
    {
      std::unique_lock lock(piecesMutex_);
      if (position >= pieces_.size()) {
        piecesChanged_.wait_for(lock, kEmptyLook, [&] { return position < pieces_.size() || !running(); });
        continue;
      }
      // The lock is released before sleeping so that appendData is not held up while the player is
      // busy. The piece is not taken yet, so position stays put.
      if (player_->isBusy()) {
        lock.unlock();
        std::this_thread::sleep_for(kBusyLook);
        continue;
      }
      // Copied, so the player is called without the lock and a later append or clear of pieces_
      // cannot touch these bytes.
      piece = pieces_[position++];
    }
    // A piece taken just before a stop may be handed over after the next play began: the player
    // refuses it as another playback's.
    player_->appendData(piece.bytes.data(), piece.bytes.size(), playback);
    if (piece.bytes.empty()) {
      // The end of the utterance: this feed is done (unless a newer one took over).
      if (generation_.load() == generation) submitRun_.store(false);
      LogManager::showLog("the data length is error");
    }
  }
  LogManager::showLog("enqueueBuffer thread end...");
}

void AudioPlayerManager::pause() {
  LogManager::showLog("pause...");
  player_->pause();
}

void AudioPlayerManager::resume() {
  LogManager::showLog("resume...");
  player_->resume();
}

void AudioPlayerManager::stop() {
  LogManager::showLog("stop...");
  // Cleared before the notification, so a feed that wakes sees it and ends. The pieces stay for
  // rePlay.
  submitRun_.store(false);
  piecesChanged_.notify_all();
  player_->stop();
}

// The caller holds piecesMutex_. A length of 0 stores the empty piece that marks the end.
void AudioPlayerManager::appendBuffer(const char* bytes, unsigned length) {
  pieces_.push_back(PlayBuffer{std::string(bytes, length)});
  hasBufferSize_ += length;
}

// The header goes in before the utterance's length is known, hence the unknown-length value. The
// sample rate is read here, so setSample must come before the first appendData to count for this
// utterance.
void AudioPlayerManager::writeHeader() {
  const std::string header = wavHeader(static_cast<std::uint32_t>(sample_), kWavUnknownLength);
  appendBuffer(header.data(), static_cast<unsigned>(header.size()));
}

bool AudioPlayerManager::appendData(const char* bytes, unsigned length) {
  {
    // Header and audio go in under one lock, so the feed cannot see audio ahead of its header.
    std::lock_guard lock(piecesMutex_);
    if (firstPlay_) {
      writeHeader();
      firstPlay_ = false;
    }
    if (length == 0) {
      appendBuffer(nullptr, 0);
    } else {
      // 5000 bytes become pieces of 2048, 2048 and 904.
      for (unsigned at = 0; at < length; at += kPieceBytes)
        appendBuffer(bytes + at, std::min<unsigned>(kPieceBytes, length - at));
    }
  }
  piecesChanged_.notify_all();
  return true;
}

void AudioPlayerManager::setSample(int rate) {
  std::lock_guard lock(piecesMutex_);
  sample_ = rate;
}

int AudioPlayerManager::setVolume(float volume) { return player_->setVolume(volume); }

bool AudioPlayerManager::getPlayerFailed() const { return !player_ || player_->getPlayerFailed(); }

int AudioPlayerManager::getStatus() const { return player_->getStatus(); }

std::vector<PlayBuffer> AudioPlayerManager::audioQueueArray() const {
  std::lock_guard lock(piecesMutex_);
  return pieces_;
}

std::uint32_t AudioPlayerManager::hasBufferSize() const {
  std::lock_guard lock(piecesMutex_);
  return hasBufferSize_;
}

void AudioPlayerManager::onBuffering(BaseAudioPlayer& player) {
  if (auto d = delegate()) d->onBuffering(player);
}

void AudioPlayerManager::onProgress(BaseAudioPlayer& player, float bytesQueued) {
  std::uint32_t audioBytes;
  {
    std::lock_guard lock(piecesMutex_);
    // Audio bytes only: the header is never played, so a whole utterance reaches 1.0.
    audioBytes = hasBufferSize_ > kWavHeaderBytes ? hasBufferSize_ - static_cast<std::uint32_t>(kWavHeaderBytes) : 0;
  }
  // No audio yet means no event, and no division by zero.
  if (audioBytes == 0) return;
  // 16000 bytes played of 64000 kept gives 0.25. The total grows while audio still arrives, so the
  // value can drop between events.
  if (auto d = delegate()) d->onProgress(player, std::min(1.0f, bytesQueued / static_cast<float>(audioBytes)));
}

void AudioPlayerManager::onPlaying(BaseAudioPlayer& player) {
  if (auto d = delegate()) d->onPlaying(player);
}

void AudioPlayerManager::onPlayError(BaseAudioPlayer& player, int code) {
  LogManager::showLog("播放器错误,the error= %d", code);
  if (auto d = delegate()) d->onPlayError(player, code);
}

void AudioPlayerManager::onPaused(BaseAudioPlayer& player) {
  if (auto d = delegate()) d->onPaused(player);
}

void AudioPlayerManager::onFinished(BaseAudioPlayer& player) {
  if (auto d = delegate()) d->onFinished(player);
}

#include "speech/frontend/recognition/ISRRecorder.h"

#include "kit/EventLoop.h"
#include "speech/frontend/support/LogManager.h"

ISRRecorder::ISRRecorder() = default;

ISRRecorder::~ISRRecorder() {
  if (kit::isMainThread()) stopOnMain();
}

void ISRRecorder::setAudioFormat(double sampleRate, unsigned bitsPerChannel, unsigned channelsPerFrame) {
  std::lock_guard guard(lock_);
  format_ = {sampleRate, bitsPerChannel, channelsPerFrame};
}

void ISRRecorder::setSampleRate(double sampleRate) {
  std::lock_guard guard(lock_);
  format_.sampleRate = sampleRate;
}

kit::AudioFormat ISRRecorder::audioFormat() const {
  std::lock_guard guard(lock_);
  return format_;
}

bool ISRRecorder::start() {
  LogManager::showLog("record start");
  std::lock_guard guard(lock_);
  if (queue_) return true;
  auto queue = std::make_unique<kit::AudioQueue>(format_, kBufferSeconds);
  // The queue outlives the recorder until its last buffers are handed over (stopOnMain); those of
  // a recorder that is gone by then go nowhere.
  queue->onBuffer = [this, alive = guard_.token()](const std::string& pcm) {
    if (!alive.alive()) return;
    LogManager::showLog("recordState.recording=%d", recording_.load() ? 1 : 0);
    if (auto delegate = delegate_.lock()) delegate->onReturnBuffer(pcm.data(), static_cast<int>(pcm.size()));
  };
  queue->onDeviceLost = [this, alive = guard_.token()] {
    if (!alive.alive()) return;
    recording_.store(false);
    if (auto delegate = delegate_.lock()) delegate->onRecorderLost();
  };
  if (auto started = queue->start(); !started) {
    // A queue that did not start is dropped here: nothing of it stays behind.
    LogManager::showLog("Could not start Audio Queue With %s", started.error().describe().c_str());
    return false;
  }
  queue_ = std::move(queue);
  recording_.store(true);
  return true;
}

void ISRRecorder::stop() {
  if (kit::isMainThread()) {
    stopOnMain();
    return;
  }
  recording_.store(false);
  kit::runOnMain(guard_, [this] { stopOnMain(); });
}

void ISRRecorder::stopOnMain() {
  std::unique_ptr<kit::AudioQueue> queue;
  {
    std::lock_guard guard(lock_);
    recording_.store(false);
    if (!queue_) return;
    queue_->stop();  // audio captured so far is still delivered
    queue = std::move(queue_);
  }
  // The queue's last buffers are already on their way to the main loop; keep the queue until they
  // have been handed over.
  auto* held = queue.release();
  kit::runOnMain([held] { delete held; });
}

float ISRRecorder::getPower() const {
  std::lock_guard guard(lock_);
  return queue_ && recording_.load() ? queue_->peakPower() : 0.0f;
}

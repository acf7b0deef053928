/*
 * Plays queued 16-bit mono samples at the pace of the clock and reports each buffer's tag on the
 * main thread when it is finished with. enqueue() puts buffers into the state in Shared, and the
 * thread run by PacedOutput takes the front one with waitForBuffer(), scales it, passes it to an
 * AudioSpeaker, sleeps for its length and calls played(). When the loop ends, ended() returns the
 * leftover tags and reports the stop. controlMutex_ orders start, pause and stop, Shared::mutex
 * guards the playing state, and deliveryMutex guards the callbacks; where the first two are both
 * needed, controlMutex_ is taken first.
 */
#include "kit/AudioOutputQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "kit/AudioOutputBackend.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/Settings.h"

namespace kit {
namespace {

// Lowest byte first, whatever the machine's own byte order: 16000 (0x3E80) in 4 bytes becomes 80
// 3E 00 00.
void putLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The result is 44 bytes long whatever the arguments, so it can be rewritten in place at the start
// of a file without moving the samples.
std::string wavHeader(int rate, std::uint32_t dataBytes) {
  std::string h = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
  putLe(h, 36 + dataBytes, 4);
  h += "WAVEfmt ";
  putLe(h, 16, 4);
  putLe(h, 1, 2);
  putLe(h, 1, 2);
  putLe(h, static_cast<std::uint32_t>(rate), 4);
  // Bytes per second, two for each mono sample: 32000 at 16000 Hz.
  putLe(h, static_cast<std::uint32_t>(rate) * 2, 4);
  putLe(h, 2, 2);
  putLe(h, 16, 2);
  h += "data";
  putLe(h, dataBytes, 4);
  return h;
}

// Samples scaled by the volume, as the speaker would have given them.
std::string scaled(const std::string& pcm, float volume) {
  if (volume >= 1.0f) return pcm;
  std::string out = pcm;
  for (std::size_t at = 0; at + 1 < out.size(); at += 2) {
    // The bytes go through unsigned char because a negative low byte would otherwise be
    // sign-extended and overwrite the high byte.
    const auto s =
        static_cast<std::int16_t>(static_cast<unsigned char>(out[at]) | (static_cast<unsigned char>(out[at + 1]) << 8));
    // Rounds to the nearest step: 1001 at volume 0.5 is 500.5 and becomes 501. setVolume() keeps
    // the volume within 0 to 1, so the result fits 16 bits.
    const auto v = static_cast<std::int16_t>(std::lround(static_cast<float>(s) * volume));
    out[at] = static_cast<char>(v & 0xff);
    out[at + 1] = static_cast<char>((v >> 8) & 0xff);
  }
  return out;
}

// Writes what is heard to a WAV file, keeping the file whole after every buffer.
class WavSpeaker : public AudioSpeaker {
 public:
  // Takes over the open file and closes it when destroyed. The file must already hold a header and
  // be positioned right behind it, as makeWavSpeaker() leaves it.
  WavSpeaker(std::FILE* file, int rate) : file_(file), rate_(rate) {}
  ~WavSpeaker() override { std::fclose(file_); }

  // Runs only after the buffer's time has passed, so a buffer cut short by a halt is not in the
  // file.
  void played(const std::string& pcm) override {
    std::fwrite(pcm.data(), 1, pcm.size(), file_);
    written_ += static_cast<std::uint32_t>(pcm.size());
    const std::string header = wavHeader(rate_, written_);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), file_);
    // Back to the end, or the next buffer would overwrite the samples that follow the header.
    std::fseek(file_, 0, SEEK_END);
    std::fflush(file_);
  }

 private:
  std::FILE* file_;
  int rate_;
  std::uint32_t written_ = 0;
};

// The thread gets its own reference to the shared state and owns the speaker; run() is static and
// touches no member of this object.
class PacedOutput : public AudioOutputQueue::Backend {
 public:
  PacedOutput(std::shared_ptr<AudioOutputQueue::Shared> shared, std::unique_ptr<AudioSpeaker> speaker)
      : shared_(std::move(shared)), speaker_(std::move(speaker)) {}
  // A std::thread destroyed while still joinable terminates the program, so the thread is joined
  // first.
  ~PacedOutput() override { halt(); }

  // Works once per object, since the speaker moves into the thread; AudioOutputQueue::start()
  // makes a new backend for each run. The clock is read here, so time that passes before the
  // thread gets going counts as playing time.
  Result<void> start() override {
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread(&PacedOutput::run, shared_, std::move(speaker_), cancel_, now());
    return {};
  }

  // The thread may be sleeping through a buffer or waiting for one. The flag and wakeSleepers()
  // end the sleep, stopNow and the notification end the wait; without stopNow a waiting thread
  // would wait on and the join would hang.
  void halt() override {
    if (!thread_.joinable()) return;
    cancel_->store(true);
    wakeSleepers();
    shared_->changed.notify_all();
    thread_.join();
  }

 private:
  static void run(std::shared_ptr<AudioOutputQueue::Shared> shared, std::unique_ptr<AudioSpeaker> speaker,
                  std::shared_ptr<std::atomic<bool>> cancel, Clock::TimePoint next) {
    AudioOutputQueue::Shared::Buffer buffer;
    bool waited = false;
    while (shared->waitForBuffer(buffer, &waited)) {
      // Whole samples only: 5 bytes count as 2 frames, and the odd byte is left out of what is
      // heard.
      const std::size_t frames = buffer.pcm.size() / 2;
      float volume;
      {
        // Read once per buffer, so a volume change is heard from the next buffer on.
        std::lock_guard lock(shared->mutex);
        volume = shared->volume;
      }
      const std::string heard = scaled(buffer.pcm.substr(0, frames * 2), volume);
      const auto length = std::chrono::duration_cast<Clock::TimePoint::duration>(
          std::chrono::duration<double>(static_cast<double>(frames) / shared->sampleRate));
      // After a pause or an underrun the speaker starts again from now; a buffer that was
      // ready plays right after the one before it.
      if (waited) next = std::max(next, now());
      // The deadline grows from the previous deadline, not from the current time, so late wake-ups
      // do not add up. At 16000 Hz, 3200 frames move it by 0.2 s.
      next += length;
      speaker->starting(heard);
      // A cancelled buffer is neither counted nor popped; ended() finds it at the front and
      // returns its tag with the rest.
      if (!sleepUntil(next, cancel.get())) break;
      speaker->played(heard);
      shared->played(shared, frames);
    }
    // Destroyed before the end is reported, so a WAV file is already closed when
    // onRunningChanged(false) runs.
    speaker.reset();
    shared->ended(shared);
  }

  std::shared_ptr<AudioOutputQueue::Shared> shared_;
  std::unique_ptr<AudioSpeaker> speaker_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::thread thread_;
};

}  // namespace

// Waiting ends on an immediate stop, on a buffer while not paused, or on a drain with nothing
// left. A drain with buffers left therefore stays held while paused, until start() clears the
// pause.
bool AudioOutputQueue::Shared::waitForBuffer(Buffer& out, bool* waited) {
  std::unique_lock lock(mutex);
  auto ready = [this] { return stopNow || (!paused && !queued.empty()) || (draining && queued.empty()); };
  *waited = !ready();
  changed.wait(lock, ready);
  if (stopNow || queued.empty()) return false;
  // A copy, because the original stays at the front for played() to pop or ended() to hand back.
  out = queued.front();
  return true;
}

// The front is still the buffer just played: enqueue() adds at the back, and stop() empties the
// queue itself only when nothing is running.
void AudioOutputQueue::Shared::played(const std::shared_ptr<Shared>& self, std::size_t frames) {
  std::uint64_t tag;
  {
    std::lock_guard lock(mutex);
    framesPlayed += frames;
    tag = queued.front().tag;
    queued.pop_front();
  }
  changed.notify_all();
  deliverDone(self, tag);
}

// The leftover tags are posted before the stop, so the owner has every buffer back when it hears
// onRunningChanged(false).
void AudioOutputQueue::Shared::ended(const std::shared_ptr<Shared>& self) {
  std::deque<Buffer> rest;
  {
    std::lock_guard lock(mutex);
    rest.swap(queued);
    running = false;
    paused = false;
  }
  changed.notify_all();
  for (const Buffer& b : rest) deliverDone(self, b.tag);
  deliverRunning(self, false);
}

// The callbacks run with no lock of the queue held: the owner takes its own locks in them and may
// use the queue meanwhile (start it from another thread, or destroy it from the callback itself),
// so holding one of ours around the call would order the two sets of locks both ways.
void AudioOutputQueue::Shared::deliverDone(const std::shared_ptr<Shared>& self, std::uint64_t tag) {
  // The task holds a reference to the shared state, so alive can still be read after the queue
  // itself is gone.
  runOnMain([self, tag] {
    std::function<void(std::uint64_t)> callback;
    {
      std::lock_guard lock(self->deliveryMutex);
      if (!self->alive) return;
      callback = self->onBufferDone;
    }
    if (callback) callback(tag);
  });
}

void AudioOutputQueue::Shared::deliverRunning(const std::shared_ptr<Shared>& self, bool running) {
  // Carries the value from the time of posting, so a stop followed by a quick start is still heard
  // as false, then true.
  runOnMain([self, running] {
    std::function<void(bool)> callback;
    {
      std::lock_guard lock(self->deliveryMutex);
      if (!self->alive) return;
      callback = self->onRunningChanged;
    }
    if (callback) callback(running);
  });
}

std::unique_ptr<AudioOutputQueue::Backend> makePacedOutput(std::shared_ptr<AudioOutputQueue::Shared> shared,
                                                           std::unique_ptr<AudioSpeaker> speaker) {
  return std::make_unique<PacedOutput>(std::move(shared), std::move(speaker));
}

Result<std::unique_ptr<AudioSpeaker>> makeWavSpeaker(int sampleRate) {
  const std::string path = Settings::string("audio.output_wav");
  // The plain AudioSpeaker ignores what it is given, so buffers are still paced and handed back,
  // with no file written.
  if (path.empty()) return std::make_unique<AudioSpeaker>();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return fail(ErrorCode::Io, "cannot write the audio output file " + path);
  // A header for zero samples makes the file a valid, empty WAV before the first buffer has been
  // played.
  const std::string header = wavHeader(sampleRate, 0);
  std::fwrite(header.data(), 1, header.size(), file);
  std::fflush(file);
  return std::make_unique<WavSpeaker>(file, sampleRate);
}

AudioOutputQueue::AudioOutputQueue(int sampleRate)
    : sampleRate_(sampleRate), shared_(std::make_shared<Shared>(sampleRate)) {}

AudioOutputQueue::~AudioOutputQueue() {
  // Joins the thread before alive is cleared, so nothing new is posted afterwards; tasks still
  // waiting, including those from this stop, find alive false and call nothing.
  stop(true);
  std::lock_guard lock(shared_->deliveryMutex);
  shared_->alive = false;
}

Result<void> AudioOutputQueue::enqueue(std::string pcm, std::uint64_t tag) {
  {
    std::lock_guard lock(shared_->mutex);
    // Both flags stay set after playing has ended, until start() clears them. Before the first
    // start neither is set, so buffers can be queued ahead.
    if (shared_->stopNow || shared_->draining) return fail(ErrorCode::Unsupported, "the audio output is stopping");
    shared_->queued.push_back({std::move(pcm), tag});
  }
  shared_->changed.notify_all();
  return {};
}

Result<void> AudioOutputQueue::start() {
  std::lock_guard control(controlMutex_);
  {
    std::lock_guard lock(shared_->mutex);
    // On a running queue this only lifts the pause; position, callbacks and a drain under way stay
    // as they are.
    if (shared_->running) {
      shared_->paused = false;
      shared_->changed.notify_all();
      if (backend_) backend_->changed();
      return {};
    }
  }
  if (sampleRate_ != 16000 && sampleRate_ != 8000)
    return fail(ErrorCode::Unsupported, "audio output plays 16000 or 8000 Hz only");
  // ended() clears running before it posts its deliveries. Joining here makes sure that the old
  // run's false is posted before the new run's true.
  if (backend_) backend_->halt();  // the thread of an earlier, ended run
  {
    std::lock_guard lock(shared_->deliveryMutex);
    // Copies are taken, so a callback assigned later has no effect until the next full start.
    shared_->onBufferDone = onBufferDone;
    shared_->onRunningChanged = onRunningChanged;
  }
  {
    // Must come before the thread exists: with stopNow left over from an earlier stop,
    // waitForBuffer() would end the new run at once.
    std::lock_guard lock(shared_->mutex);
    shared_->running = true;
    shared_->paused = shared_->draining = shared_->stopNow = false;
    shared_->framesPlayed = 0;
  }
  auto speaker =
      Settings::string("audio.output") == "wav" ? makeWavSpeaker(sampleRate_) : makeDeviceSpeaker(sampleRate_);
  // On failure the buffers stay queued, for another start() or for stop() to hand back.
  if (!speaker) {
    std::lock_guard lock(shared_->mutex);
    shared_->running = false;
    return std::unexpected(speaker.error());
  }
  backend_ = makePacedOutput(shared_, std::move(*speaker));
  if (auto started = backend_->start(); !started) {
    std::lock_guard lock(shared_->mutex);
    shared_->running = false;
    backend_.reset();
    return started;
  }
  Shared::deliverRunning(shared_, true);
  return {};
}

Result<void> AudioOutputQueue::pause() {
  std::lock_guard control(controlMutex_);
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->running) return fail(ErrorCode::Unsupported, "the audio output is not running");
    // The buffer now playing runs to its end; waitForBuffer() holds back the one after it.
    shared_->paused = true;
  }
  if (backend_) backend_->changed();
  return {};
}

Result<void> AudioOutputQueue::flush() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->stopNow) return fail(ErrorCode::Unsupported, "the audio output is stopping");
  return {};
}

void AudioOutputQueue::stop(bool immediate) {
  std::lock_guard control(controlMutex_);
  bool running;
  {
    std::lock_guard lock(shared_->mutex);
    running = shared_->running;
    // With nothing running there is no thread to play out the queue, so even a non-immediate stop
    // ends at once.
    if (immediate || !running)
      shared_->stopNow = true;
    else
      shared_->draining = true;
  }
  shared_->changed.notify_all();
  // Waits for the thread, whose ended() returns the unplayed tags. The draining branch returns
  // without waiting and keeps the backend until a later start() or stop() joins it.
  if (backend_ && (immediate || !running)) {
    backend_->halt();
    backend_.reset();
  } else if (backend_) {
    backend_->changed();
  }
  if (!running) {
    // Never started (or already ended): what is queued comes back unplayed.
    std::deque<Shared::Buffer> rest;
    {
      std::lock_guard lock(shared_->mutex);
      rest.swap(shared_->queued);
    }
    for (const Shared::Buffer& b : rest) Shared::deliverDone(shared_, b.tag);
  }
}

// Stays true while paused or draining, until ended() clears it.
bool AudioOutputQueue::isRunning() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->running;
}

bool AudioOutputQueue::isPaused() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->paused;
}

// The two locks are taken one after the other, not nested: start() and stop() take controlMutex_
// first, and the opposite nesting here could deadlock with them.
void AudioOutputQueue::setVolume(float volume) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->volume = std::clamp(volume, 0.0f, 1.0f);
  }
  std::lock_guard control(controlMutex_);
  if (backend_) backend_->changed();
}

float AudioOutputQueue::volume() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->volume;
}

// Moves in steps of whole buffers, as played() counts a buffer only when it is over: after 48000
// frames at 16000 Hz it is 3.0.
double AudioOutputQueue::currentTime() const {
  std::lock_guard lock(shared_->mutex);
  return static_cast<double>(shared_->framesPlayed) / sampleRate_;
}

// Includes the buffer being played, which is popped only afterwards.
std::size_t AudioOutputQueue::queuedBuffers() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->queued.size();
}

}  // namespace kit

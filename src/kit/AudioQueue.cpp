/*
 * Captures audio in buffers of a fixed size and passes them to onBuffer on the main thread.
 * start() joins a new Sink to a backend; the backend's thread calls Sink::deliver(), which posts
 * each buffer to the main thread, where it reaches the queue if the sink still has an owner.
 * WavBackend stands in for a device by pacing a file's samples with the clock. backend_ and the
 * sink's owner are used without a lock, so start, stop and destruction belong on the main thread,
 * where the deliveries run. A process-wide Switches holds simulated failures, the running sinks
 * and the place in the file list.
 */
#include "kit/AudioQueue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "kit/AudioBackend.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Settings.h"

namespace kit {
namespace {

// One set for all queues of the process; the mutex guards every field.
struct Switches {
  std::mutex mutex;
  int refusedStarts = 0;
  std::set<std::shared_ptr<AudioQueue::Sink>> running;
  std::string wavList;  // the value the start counter belongs to
  std::size_t nextWav = 0;
};

// Built at first use, which the language makes thread-safe; the fields still need the mutex.
Switches& switches() {
  static Switches instance;
  return instance;
}

// Uses up one refusal per call: with a count of 2, two starts fail and the third goes ahead,
// whichever queues make them.
bool takeRefusedStart() {
  Switches& s = switches();
  std::lock_guard lock(s.mutex);
  if (s.refusedStarts <= 0) return false;
  --s.refusedStarts;
  return true;
}

// The file for this start: the list's files in turn, counted afresh when the list changes.
std::string nextWavPath() {
  const std::string list = Settings::string("audio.input_wavs");
  std::vector<std::string> paths;
  std::size_t from = 0;
  while (from <= list.size()) {
    std::size_t to = list.find(';', from);
    if (to == std::string::npos) to = list.size();
    // Empty entries are skipped, so "a.wav;;b.wav" gives two paths.
    if (to > from) paths.push_back(list.substr(from, to - from));
    from = to + 1;
  }
  // No path means that WavBackend delivers silence only.
  if (paths.empty()) return {};
  Switches& s = switches();
  std::lock_guard lock(s.mutex);
  if (s.wavList != list) {
    s.wavList = list;
    s.nextWav = 0;
  }
  // Wraps around: with two files, three starts get the first, the second and the first again.
  return paths[s.nextWav++ % paths.size()];
}

// Goes from the highest byte down, so the bytes 80 3E give 0x3E80, or 16000. The caller must make
// sure that the bytes lie within the string.
std::uint32_t readLe(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The samples of a 16-bit PCM RIFF file (first channel), resampled to `rate`.
Result<std::vector<std::int16_t>> readWav(const std::string& path, double rate) {
  auto bytes = files::readAll(path);
  if (!bytes) return std::unexpected(bytes.error());
  const std::string& b = *bytes;
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
    return fail(ErrorCode::Parse, path + " is no WAV file");
  unsigned channels = 0, bits = 0;
  double fileRate = 0;
  std::string_view data;
  // Walks the chunks in file order and skips unknown ones. The samples are interpreted after the
  // loop, so the order of "fmt " and "data" does not matter.
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const std::size_t size = readLe(b, at + 4, 4);
    const std::size_t body = at + 8;
    // Compared with what remains, so a huge size cannot overflow the sum. A chunk that runs past
    // the end of the file ends the walk, and what was found before it is kept.
    if (size > b.size() - body) break;
    // The last field read below ends at byte 16 of the chunk.
    if (id == "fmt " && size >= 16) {
      if (readLe(b, body, 2) != 1) return fail(ErrorCode::Unsupported, path + ": not linear PCM");
      channels = readLe(b, body + 2, 2);
      fileRate = readLe(b, body + 4, 4);
      bits = readLe(b, body + 14, 2);
    } else if (id == "data") {
      // Only a view into the file's bytes, which stay alive until the function returns.
      data = std::string_view(b).substr(body, size);
    }
    // Chunks are padded to an even length: a body of 5 bytes is followed by one filler byte.
    at = body + size + (size & 1);
  }
  // Catches a missing "fmt " chunk too, as the values are then still zero.
  if (bits != 16 || channels == 0 || fileRate <= 0) return fail(ErrorCode::Unsupported, path + ": not 16-bit PCM");
  // An incomplete last frame is dropped: 10 bytes of stereo are 2 frames.
  const std::size_t frames = data.size() / (2 * channels);
  std::vector<std::int16_t> in(frames);
  for (std::size_t i = 0; i < frames; ++i)
    in[i] =
        static_cast<std::int16_t>(readLe(b, static_cast<std::size_t>(data.data() - b.data()) + i * 2 * channels, 2));
  // Returning on zero frames also keeps frames - 1 below from wrapping around.
  if (fileRate == rate || frames == 0) return in;
  const std::size_t outFrames = static_cast<std::size_t>(static_cast<double>(frames) * rate / fileRate);
  std::vector<std::int16_t> out(outFrames);
  for (std::size_t i = 0; i < outFrames; ++i) {
    // Linear interpolation between the two nearest input samples. From 8000 to 16000 Hz, output 3
    // lies at position 1.5, halfway between samples 1 and 2. Near the end both indexes stop at the
    // last sample, which is then repeated.
    const double pos = static_cast<double>(i) * fileRate / rate;
    const std::size_t k = std::min(static_cast<std::size_t>(pos), frames - 1);
    const std::size_t k1 = std::min(k + 1, frames - 1);
    const double f = pos - static_cast<double>(k);
    out[i] = static_cast<std::int16_t>(std::lround(in[k] * (1 - f) + in[k1] * f));
  }
  return out;
}

// Plays one file, then silence, one buffer per buffer length of clock time. Writes the first
// channel's samples into every channel of each frame (16-bit formats) or zeros (other formats).
class WavBackend : public AudioQueue::Backend {
 public:
  WavBackend(const AudioFormat& format, std::size_t bufferBytes, std::shared_ptr<AudioQueue::Sink> sink)
      : format_(format), bufferBytes_(bufferBytes), sink_(std::move(sink)) {}
  // Joins the thread, which a std::thread needs before it is destroyed.
  ~WavBackend() override { stop(); }

  // The file is read before the thread is made, so an unreadable one fails the start and leaves
  // nothing to stop. It has used up its turn in the list all the same.
  Result<void> start() override {
    std::vector<std::int16_t> samples;
    const std::string path = nextWavPath();
    if (!path.empty()) {
      auto read = readWav(path, format_.sampleRate);
      if (!read) return std::unexpected(read.error());
      samples = std::move(*read);
    }
    stopping_ = std::make_shared<std::atomic<bool>>(false);
    // The clock is read here, not on the thread: time moved before the thread runs still counts.
    thread_ = std::thread(&WavBackend::run, format_, bufferBytes_, sink_, std::move(samples), stopping_, now());
    return {};
  }

  // The flag is set before the wake-up so that the woken thread sees it. The join returns only
  // after the last, partial buffer has been passed to deliver().
  void stop() override {
    if (!thread_.joinable()) return;
    stopping_->store(true);
    wakeSleepers();
    thread_.join();
  }

 private:
  static void run(AudioFormat format, std::size_t bufferBytes, std::shared_ptr<AudioQueue::Sink> sink,
                  std::vector<std::int16_t> samples, std::shared_ptr<std::atomic<bool>> stopping,
                  Clock::TimePoint last) {
    // At least 1, because the frame size is used as a divisor below.
    const std::size_t frameBytes = std::max<std::size_t>(1, format.bytesPerFrame());
    const double bytesPerSecond = format.sampleRate * static_cast<double>(frameBytes);
    // The clock time one buffer stands for: 3200 bytes at 16000 Hz with 2-byte frames are 0.1 s.
    const auto bufferTime = std::chrono::duration_cast<Clock::TimePoint::duration>(
        std::chrono::duration<double>(static_cast<double>(bufferBytes) / bytesPerSecond));
    std::size_t frame = 0;
    // Builds the next piece of audio, cut to whole frames. The frame counter lives outside the
    // lambda, so each piece continues where the previous one ended.
    auto fill = [&](std::size_t bytes) {
      std::string pcm(bytes - bytes % frameBytes, '\0');
      if (format.bitsPerChannel == 16) {
        for (std::size_t at = 0; at < pcm.size(); at += frameBytes, ++frame) {
          // Past the end of the file every sample is zero, so capture goes on as silence.
          const std::int16_t s = frame < samples.size() ? samples[frame] : 0;
          for (std::size_t c = 0; c + 1 < frameBytes; c += 2) {
            pcm[at + c] = static_cast<char>(s & 0xff);
            pcm[at + c + 1] = static_cast<char>((s >> 8) & 0xff);
          }
        }
      } else {
        frame += pcm.size() / frameBytes;
      }
      return pcm;
    };
    while (sleepUntil(last + bufferTime, stopping.get())) {
      // Advances by the buffer's length rather than to the current time, so delays in waking do
      // not shift later buffers.
      last += bufferTime;
      AudioQueue::Sink::deliver(sink, fill(bufferBytes));
    }
    // Stopped between two buffers: what was captured since the last one still goes out.
    const double part =
        std::chrono::duration<double>(now() - last).count() / std::chrono::duration<double>(bufferTime).count();
    // 0.04 s into a 0.1 s buffer of 3200 bytes gives 1280 bytes. The clamp allows one full buffer
    // at most, and less than one frame is not sent.
    const auto partBytes = static_cast<std::size_t>(std::clamp(part, 0.0, 1.0) * static_cast<double>(bufferBytes));
    if (partBytes >= frameBytes) AudioQueue::Sink::deliver(sink, fill(partBytes));
  }

  AudioFormat format_;
  std::size_t bufferBytes_;
  std::shared_ptr<AudioQueue::Sink> sink_;
  std::shared_ptr<std::atomic<bool>> stopping_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioQueue::Backend> makeWavBackend(const AudioFormat& format, std::size_t bufferBytes,
                                                    std::shared_ptr<AudioQueue::Sink> sink) {
  return std::make_unique<WavBackend>(format, bufferBytes, std::move(sink));
}

// The largest absolute sample on a scale of 0 to 1, or 0 for an empty buffer; an odd last byte is
// ignored.
float peakOfPcm16(const std::string& pcm) {
  int peak = 0;
  for (std::size_t at = 0; at + 1 < pcm.size(); at += 2) {
    const auto s =
        static_cast<std::int16_t>(static_cast<unsigned char>(pcm[at]) | (static_cast<unsigned char>(pcm[at + 1]) << 8));
    // Widened to int first, as the absolute value of -32768 does not fit 16 bits.
    peak = std::max(peak, std::abs(static_cast<int>(s)));
  }
  // -32768 would otherwise give slightly more than 1.
  return std::min(1.0f, static_cast<float>(peak) / 32767.0f);
}

void AudioQueue::Sink::deliver(const std::shared_ptr<Sink>& sink, std::string pcm) {
  runOnMain([sink, pcm = std::move(pcm)] {
    // Looked up when the task runs, not when it is posted, so a buffer still waiting when the
    // queue dies or starts a new run is dropped.
    AudioQueue* owner = sink->owner;
    if (!owner) return;
    // Stored before the callback, so peakPower() called from onBuffer describes this very buffer.
    sink->peak.store(owner->format_.bitsPerChannel == 16 ? peakOfPcm16(pcm) : 0.0f);
    if (owner->onBuffer) owner->onBuffer(pcm);
  });
}

void AudioQueue::Sink::lose(const std::shared_ptr<Sink>& sink) {
  runOnMain([sink] {
    AudioQueue* owner = sink->owner;
    // A repeated report, or one arriving after stop(), finds the queue not running and is ignored.
    if (!owner || !owner->isRunning()) return;
    // Stopped before the callback, so onDeviceLost finds an idle queue and can start it again.
    owner->stop();
    if (owner->onDeviceLost) owner->onDeviceLost();
  });
}

// Whole frames only: 0.1 s at 16000 Hz with 2-byte frames is 1600 frames, or 3200 bytes. The upper
// limit is rounded down to a whole frame as well.
std::size_t AudioQueue::bufferByteSize(const AudioFormat& format, double seconds) {
  const std::size_t frame = std::max<std::size_t>(1, format.bytesPerFrame());
  const auto bytes = static_cast<std::size_t>(format.sampleRate * seconds) * frame;
  return std::min(bytes, kMaxBufferBytes - kMaxBufferBytes % frame);
}

AudioQueue::AudioQueue(const AudioFormat& format, double bufferSeconds)
    : format_(format), bufferBytes_(bufferByteSize(format, bufferSeconds)) {}

AudioQueue::~AudioQueue() {
  // Stopping may post one last partial buffer; clearing the owner afterwards drops it.
  stop();
  if (sink_) sink_->owner = nullptr;
}

Result<void> AudioQueue::start() {
  // Starting a running queue succeeds and changes nothing.
  if (backend_) return {};
  if (takeRefusedStart()) return fail(ErrorCode::Unsupported, "audio input refused to start");
  // Each run has its own sink, so late buffers of one run cannot be taken for those of the next.
  auto sink = std::make_shared<Sink>();
  sink->owner = this;
  const std::string kind = Settings::string("audio.input");
  auto backend =
      kind == "wav" ? makeWavBackend(format_, bufferBytes_, sink) : makeDeviceBackend(format_, bufferBytes_, sink);
  // A failed start leaves sink_ as it was, so buffers still waiting from the earlier run arrive.
  if (auto started = backend->start(); !started) {
    sink->owner = nullptr;
    return started;
  }
  if (sink_) sink_->owner = nullptr;  // deliveries of an earlier run still queued are dropped
  sink_ = std::move(sink);
  backend_ = std::move(backend);
  std::lock_guard lock(switches().mutex);
  switches().running.insert(sink_);
  return {};
}

// The sink keeps its owner, so buffers posted up to the end of backend_->stop() still reach
// onBuffer after this returns.
void AudioQueue::stop() {
  if (!backend_) return;
  {
    std::lock_guard lock(switches().mutex);
    switches().running.erase(sink_);
  }
  backend_->stop();
  backend_.reset();
  sink_->peak.store(0);
}

bool AudioQueue::isRunning() const { return backend_ != nullptr; }

// The backend is checked because a buffer delivered after stop() sets the peak again.
float AudioQueue::peakPower() const { return backend_ && sink_ ? sink_->peak.load() : 0.0f; }

// Replaces the count rather than adding to it; 0 ends the refusals.
void AudioQueue::simulateRefusedStarts(int count) {
  std::lock_guard lock(switches().mutex);
  switches().refusedStarts = count;
}

// Reaches the sinks that start() has registered and stop() has not yet removed; each queue then
// stops in its own main-thread task.
void AudioQueue::simulateDeviceLoss() {
  std::lock_guard lock(switches().mutex);
  for (const auto& sink : switches().running) Sink::lose(sink);
}

}  // namespace kit

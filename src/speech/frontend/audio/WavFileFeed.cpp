/*
 * Loads a whole WAV file into memory, keeps only its samples and hands them to an output queue
 * part by part. open checks and cuts the data once; fillQueue rewinds and primes the queue, and
 * from then on each refill moves the shared position next_ forward.
 */
#include "speech/frontend/audio/WavFileFeed.h"

#include <algorithm>

#include "kit/Files.h"
#include "speech/frontend/audio/WavFormat.h"

std::optional<WavFileFeed> WavFileFeed::open(const std::string& path) {
  auto bytes = kit::files::readAll(path);
  if (!bytes) return std::nullopt;
  const auto format = parseWavHeader(*bytes);
  if (!format || format->channels != 1) return std::nullopt;
  std::string pcm =
      bytes->substr(kWavHeaderBytes, std::min<std::size_t>(format->dataBytes, bytes->size() - kWavHeaderBytes));
  // Clearing the lowest bit drops an odd last byte: 1001 bytes become 1000, which is 500 samples.
  pcm.resize(pcm.size() & ~static_cast<std::size_t>(1));  // whole samples only
  return WavFileFeed(std::move(pcm), format->sampleRate);
}

double WavFileFeed::duration() const { return static_cast<double>(pcm_.size()) / 2.0 / sampleRate_; }

bool WavFileFeed::fillQueue(kit::AudioOutputQueue& queue) {
  next_ = 0;
  bool any = false;
  for (int i = 0; i < kBuffers; ++i) {
    if (!refill(queue, static_cast<std::uint64_t>(i))) break;
    any = true;
  }
  return any;
}

bool WavFileFeed::refill(kit::AudioOutputQueue& queue, std::uint64_t tag) {
  if (usedUp()) return false;
  // The last part is the remainder: 70000 bytes go out as 65536 and then 4464.
  const std::size_t n = std::min(kBufferBytes, pcm_.size() - next_);
  // next_ moves only once the queue has accepted the part, so a refused part is not skipped.
  if (!queue.enqueue(pcm_.substr(next_, n), tag)) return false;
  next_ += n;
  return true;
}

#pragma once
// The audio of one WAV file (16-bit mono PCM) fed to a kit::AudioOutputQueue in buffers of
// 65536 bytes (2.048 s at 16 kHz), up to 16 ahead; each buffer the queue hands back is refilled
// with the next part until the file is used up. Shared by the two file players (the replay side's
// ISRLocalAudioPlayer and the synthesis side's LocalAudioPlayer).
//
// Threads: none of its own; the owning player calls it under its lock.
#include <cstdint>
#include <optional>
#include <string>

#include "kit/AudioOutputQueue.h"

class WavFileFeed {
 public:
  static constexpr std::size_t kBufferBytes = 65536;
  static constexpr int kBuffers = 16;

  // The file's audio; nullopt when it cannot be read or is not 16-bit mono PCM. The data chunk is
  // taken as the header states it, never past the file's end.
  static std::optional<WavFileFeed> open(const std::string& path);

  int sampleRate() const { return static_cast<int>(sampleRate_); }
  // Seconds, fractions kept (a recording shorter than a second has a duration too).
  double duration() const;

  // Queues the first buffers (tags 0 to 15); false when the file holds no audio.
  bool fillQueue(kit::AudioOutputQueue& queue);
  // Queues the next part under `tag`; false when nothing is left (or the queue refused it).
  bool refill(kit::AudioOutputQueue& queue, std::uint64_t tag);
  bool usedUp() const { return next_ >= pcm_.size(); }

 private:
  WavFileFeed(std::string pcm, std::uint32_t sampleRate) : pcm_(std::move(pcm)), sampleRate_(sampleRate) {}

  std::string pcm_;
  std::uint32_t sampleRate_;
  std::size_t next_ = 0;  // first byte not yet queued
};

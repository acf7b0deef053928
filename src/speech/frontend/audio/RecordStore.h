#pragma once
// The record store of the players: recorded 16-bit mono PCM kept in a cache file behind a 44-byte
// WAV header that states the store's sample rate and, once the store ends, the PCM length.
// start truncates the file; submit before start or after end writes nothing. Any thread (locked).
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

class RecordStore {
 public:
  explicit RecordStore(std::string path) : path_(std::move(path)) {}
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // The rate the header states (16000 unless told; 8000 for an 8 kHz recording).
  void setSampleRate(std::uint32_t rate);
  void startSubmitAudio();
  void submitAudioBuffer(const char* bytes, int length);
  void endSubmitAudio();
  const std::string& path() const { return path_; }

 private:
  void writeHead(std::int32_t dataBytes);

  std::mutex mutex_;
  std::string path_;
  std::FILE* fp_ = nullptr;
  std::int32_t fileLength_ = 0;
  std::uint32_t sampleRate_ = 16000;
};

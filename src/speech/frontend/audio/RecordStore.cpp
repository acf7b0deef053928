/*
 * Writes recorded PCM to a file behind a WAV header that is written twice: with length 0 at the
 * start, and with the real length at the end. The lock covers each call, so the file handle and
 * the byte count change together.
 */
#include "speech/frontend/audio/RecordStore.h"

#include "speech/frontend/audio/WavFormat.h"
#include "speech/frontend/support/LogManager.h"

RecordStore::~RecordStore() {
  std::lock_guard lock(mutex_);
  if (fp_) std::fclose(fp_);
}

void RecordStore::setSampleRate(std::uint32_t rate) {
  std::lock_guard lock(mutex_);
  sampleRate_ = rate;
}

// Call with the lock held. It overwrites the start of the file, which is why submitAudioBuffer
// seeks to the end first.
void RecordStore::writeHead(std::int32_t dataBytes) {
  if (!fp_) return;
  const std::string header = wavHeader(sampleRate_, static_cast<std::uint32_t>(dataBytes));
  std::fseek(fp_, 0, SEEK_SET);
  std::fwrite(header.data(), 1, header.size(), fp_);
}

void RecordStore::startSubmitAudio() {
  std::lock_guard lock(mutex_);
  LogManager::showLog("startRecordStore");
  if (fp_) std::fclose(fp_);
  fp_ = std::fopen(path_.c_str(), "wb");
  if (!fp_) LogManager::showLog("cannot open %s", path_.c_str());
  fileLength_ = 0;
  writeHead(0);
}

void RecordStore::submitAudioBuffer(const char* bytes, int length) {
  std::lock_guard lock(mutex_);
  if (!fp_ || length <= 0) return;
  std::fseek(fp_, 0, SEEK_END);
  // Adds what fwrite reports as written, so a short write does not inflate the final header.
  fileLength_ += static_cast<std::int32_t>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), fp_));
}

void RecordStore::endSubmitAudio() {
  std::lock_guard lock(mutex_);
  LogManager::showLog("endRecordStore");
  writeHead(fileLength_);
  if (fp_) std::fclose(fp_);
  fp_ = nullptr;
}

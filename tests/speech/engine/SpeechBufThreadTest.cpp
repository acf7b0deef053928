// The speech buffers under two threads, as a recognition session uses them: the caller's
// audio thread writes while an encoding worker takes full blocks, Speex-codes them and gives
// them back. Built with ThreadSanitizer in a program of its own.
#include "SpeechAudio.h"

#include "speech/engine/audio_coding.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/speech_buf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace engine_test;

TEST(SpeechBufThreadTest, AWriterAndAnEncoderShareTheQueueWithoutLosingAByte) {
  constexpr uint32_t k_block = 5120;
  speech_mngr *mngr = new_speech_mngr(52, k_block);
  ASSERT_NE(mngr, nullptr);
  const std::string pcm = as_bytes(speech_like_samples(16000 * 6, 16000));  // six seconds
  std::atomic<bool> ended{false};
  std::string taken;
  size_t packets = 0;

  std::thread encoder([&] {
    coding_handle *coder = nullptr;
    ASSERT_EQ(AudioCodingStart(&coder, "speex-wb", nullptr), MSC_OK);
    std::string out(k_block, '\0');
    for (;;) {
      const bool audio_over = ended.load();
      speech_block *block = speech_mngr_take_ready(mngr, audio_over ? 1 : 0);
      if (block == nullptr) {
        if (audio_over) break;
        std::this_thread::yield();
        continue;
      }
      taken.append(reinterpret_cast<const char *>(block->data), block->used);
      auto length = static_cast<uint32_t>(out.size());
      EXPECT_EQ(AudioCodingEncode(coder, block->data, block->used, out.data(), &length, "mode=7"), MSC_OK);
      for (uint32_t at = 0; at < length; at += 1 + static_cast<uint8_t>(out[at])) ++packets;
      recycle_speech_block(mngr, block);
    }
    AudioCodingFini(coder);
  });

  // Writes of uneven sizes, as a recorder hands them over; a full queue is waited out.
  for (size_t at = 0, piece = 777; at < pcm.size(); at += piece, piece = piece * 7 % 3001 + 100) {
    const auto size = static_cast<uint32_t>(std::min(piece, pcm.size() - at));
    while (speech_mngr_count(mngr) >= 50) std::this_thread::yield();
    ASSERT_EQ(data_in_mngr(mngr, pcm.data() + at, size), MSC_OK);
  }
  ended = true;
  encoder.join();

  EXPECT_EQ(taken, pcm);
  EXPECT_EQ(packets, pcm.size() / 640);  // each block is a whole number of wideband frames
  release_speech_mngr(mngr);
}

}  // namespace

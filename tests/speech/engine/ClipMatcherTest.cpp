// The speech stand-in's recogniser: each sample clip, sent through a real Speex wideband round
// trip with silence before it, is recognised as its own text; noise and silence are not.
#include "speech/ClipMatcher.h"
#include "speech/engine/audio_coding.h"
#include "speech/engine/msc_errors.h"

#include "SpeechClips.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using standins::speech::ClipMatcher;

// Codes 16-bit samples block by block and decodes the joined result, so the matcher is tried on
// audio changed by a lossy codec. One test builds a matcher from the clip folder, pads each clip
// with silence, sends it through this round trip and expects the clip's own text. The other skips
// the codec and expects no match for random noise, zeros, an empty vector and a matcher built on a
// folder that does not exist.
std::vector<int16_t> speex_round_trip(const std::vector<int16_t> &pcm) {
  coding_handle *coder = nullptr;
  EXPECT_EQ(AudioCodingStart(&coder, "speex-wb", nullptr), MSC_OK);
  std::string coded;
  constexpr size_t kBlock = 5120;
  const auto *bytes = reinterpret_cast<const unsigned char *>(pcm.data());
  // The loop counts bytes, not samples: a full block of 5120 bytes holds 2560 samples, and the
  // last block takes what remains.
  for (size_t at = 0; at < pcm.size() * 2; at += kBlock) {
    std::string out(kBlock, '\0');
    auto length = static_cast<uint32_t>(out.size());
    EXPECT_EQ(AudioCodingEncode(coder, bytes + at, static_cast<uint32_t>(std::min(kBlock, pcm.size() * 2 - at)),
                                out.data(), &length, "mode=7"),
              MSC_OK);
    coded.append(out.data(), length);
  }
  // The 4096 extra samples leave room for a decoder that returns more than went in. The length
  // goes in as capacity in bytes and comes back as bytes decoded, hence the halving below.
  std::vector<int16_t> decoded(pcm.size() + 4096);
  auto length = static_cast<uint32_t>(decoded.size() * 2);
  EXPECT_EQ(AudioCodingDecode(coder, coded.data(), static_cast<uint32_t>(coded.size()), decoded.data(), &length),
            MSC_OK);
  decoded.resize(length / 2);
  AudioCodingFini(coder);
  return decoded;
}

TEST(ClipMatcherTest, EachClipThroughSpeexIsRecognisedAsItsOwnText) {
  const ClipMatcher matcher(LUMORA_SPEECH_CLIPS_DIR);
  const auto clips = engine_test::speech_clips();
  ASSERT_EQ(matcher.clipCount(), clips.size());
  // With no clips the loop below would pass without testing anything.
  ASSERT_FALSE(clips.empty());
  for (const auto &clip : clips) {
    std::vector<int16_t> spoken(4800, 0);  // 0.3 s of silence first
    spoken.insert(spoken.end(), clip.samples.begin(), clip.samples.end());
    spoken.resize(spoken.size() + 8000, 0);
    EXPECT_EQ(matcher.match(speex_round_trip(spoken)), clip.text) << clip.file;
  }
}

TEST(ClipMatcherTest, NoiseSilenceAndNothingAreNoMatch) {
  const ClipMatcher matcher(LUMORA_SPEECH_CLIPS_DIR);
  std::mt19937 gen(5);
  std::uniform_int_distribution<int> dist(-3000, 3000);
  std::vector<int16_t> noise(32000);
  for (auto &s : noise) s = static_cast<int16_t>(dist(gen));
  EXPECT_EQ(matcher.match(noise), ClipMatcher::kNoMatch);
  EXPECT_EQ(matcher.match(std::vector<int16_t>(32000, 0)), ClipMatcher::kNoMatch);
  EXPECT_EQ(matcher.match({}), ClipMatcher::kNoMatch);
  EXPECT_EQ(ClipMatcher("/nonexistent").match(noise), ClipMatcher::kNoMatch);
}

}  // namespace

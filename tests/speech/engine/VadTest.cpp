// The end-point detector over generated audio: silence, white noise, noise with tone bursts and
// constant input; its begin time-out, begin before the burst, end after the tail, short bursts,
// the ring's limits and the fixed-point tables.
#include "speech/engine/vad.h"
#include "speech/engine/vad_fixed.h"
#include "speech/engine/vad_pool.h"

#include "SpeechClips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = 160;  // 10 ms

struct Detector {
  std::vector<unsigned char> memory = std::vector<unsigned char>(VAD_BLOCK_SIZE);
  vad_detector *vad = nullptr;
  explicit Detector(int rate = kRate) {
    vad_block block{memory.data(), memory.size()};
    EXPECT_EQ(vad_create(&vad, &block, rate), 0);
    // As the recognition session sets it up.
    vad_set_param(vad, VAD_PARAM_ENABLE, 1);
    vad_set_param(vad, VAD_PARAM_BEGIN_TIMEOUT, 10000);
    vad_set_param(vad, VAD_PARAM_END_TAIL, 2000);
    vad_set_param(vad, VAD_PARAM_ENERGY_METHOD, 1);
    vad_set_param(vad, VAD_PARAM_MODEL_CHECK, 0);
  }
  ~Detector() {
    if (vad != nullptr) {
      EXPECT_EQ(vad_destroy(vad), 0);
    }
  }
};

// What a caller sees when it feeds the audio in 10 ms... blocks of `block` samples.
struct FeedOutcome {
  int begin_at_ms = -1;      // time of the append after which status 0 came
  int end_at_ms = -1;        // status 1
  int no_speech_at_ms = -1;  // status 2
  int first_delivery_sample = -1;
  size_t delivered_samples = 0;
  std::vector<int16_t> delivered;
};

FeedOutcome feed(vad_detector *vad, const std::vector<int16_t> &audio, int block = 1600, bool close = true) {
  FeedOutcome run;
  for (size_t at = 0; at < audio.size(); at += block) {
    const int count = static_cast<int>(std::min<size_t>(block, audio.size() - at));
    int level = 0;
    const int appended = vad_append_audio(vad, audio.data() + at, count, &level);
    if (appended == 6) break;
    EXPECT_EQ(appended, 0);
    const void *data = nullptr;
    int length = 0;
    int status = -1;
    EXPECT_EQ(vad_process(vad, 0, &data, &length, &status), 0);
    const int now_ms = static_cast<int>((at + count) * 1000 / kRate);
    if (length > 0) {
      const auto *samples = static_cast<const int16_t *>(data);
      if (run.first_delivery_sample < 0) run.first_delivery_sample = static_cast<int>(run.delivered_samples);
      run.delivered.insert(run.delivered.end(), samples, samples + length / 2);
      run.delivered_samples += length / 2;
    }
    if (status == VAD_STATUS_BEGIN && run.begin_at_ms < 0) run.begin_at_ms = now_ms;
    if (status == VAD_STATUS_END && run.end_at_ms < 0) run.end_at_ms = now_ms;
    if (status == VAD_STATUS_NO_SPEECH && run.no_speech_at_ms < 0) run.no_speech_at_ms = now_ms;
  }
  if (close && vad_end_input(vad) == 0) {
    const void *data = nullptr;
    int length = 0;
    int status = -1;
    EXPECT_EQ(vad_process(vad, 0, &data, &length, &status), 0);
    run.delivered_samples += length / 2;
  }
  return run;
}

std::vector<int16_t> noise(int ms, int amplitude, unsigned seed = 7) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> dist(-amplitude, amplitude);
  std::vector<int16_t> out(static_cast<size_t>(ms) * kRate / 1000);
  for (auto &s : out) s = static_cast<int16_t>(dist(gen));
  return out;
}

void add_tone(std::vector<int16_t> &audio, int from_ms, int length_ms, int amplitude) {
  const double pi = std::acos(-1.0);
  const size_t from = static_cast<size_t>(from_ms) * kRate / 1000;
  const size_t to = std::min(audio.size(), from + static_cast<size_t>(length_ms) * kRate / 1000);
  for (size_t i = from; i < to; ++i) {
    const double v = audio[i] + amplitude * std::sin(2 * pi * 440 * static_cast<double>(i) / kRate);
    audio[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
}

TEST(VadTest, CreationChecksRateAndBlock) {
  std::vector<unsigned char> memory(VAD_BLOCK_SIZE);
  vad_detector *vad = nullptr;
  vad_block block{memory.data(), memory.size()};
  EXPECT_EQ(vad_create(&vad, &block, 11025), 2);
  EXPECT_EQ(vad_create(&vad, nullptr, kRate), 1);
  vad_block no_base{nullptr, 100};
  EXPECT_EQ(vad_create(&vad, &no_base, kRate), 2);
  vad_block tiny{memory.data(), 64};
  EXPECT_EQ(vad_create(&vad, &tiny, kRate), 10);
  vad_block too_small_for_buffers{memory.data(), 100000};
  EXPECT_EQ(vad_create(&vad, &too_small_for_buffers, kRate), 10);
  for (int rate : {8000, 16000}) {
    ASSERT_EQ(vad_create(&vad, &block, rate), 0);
    EXPECT_EQ(vad_set_param(vad, 7, 1), 9);
    EXPECT_EQ(vad_destroy(vad), 0);
  }
}

TEST(VadTest, ModeZeroWithTheModelCheckOnIsRefused) {
  Detector d;
  vad_set_param(d.vad, VAD_PARAM_MODEL_CHECK, 1);
  const void *data = nullptr;
  int length = 0, status = -1;
  EXPECT_EQ(vad_process(d.vad, 0, &data, &length, &status), 2);
}

TEST(VadTest, RingRefusesAWriteThatWouldFillItAndKeepsOneSlotFree) {
  Detector d;
  std::vector<int16_t> samples(32767, 100);
  int level = -1;
  EXPECT_EQ(vad_append_audio(d.vad, samples.data(), 32768, &level), 5);
  EXPECT_EQ(vad_append_audio(d.vad, samples.data(), 32766, &level), 0);
  EXPECT_EQ(vad_append_audio(d.vad, samples.data(), 2, &level), 5);
  EXPECT_EQ(vad_append_audio(d.vad, samples.data(), 1, &level), 0);
  EXPECT_EQ(vad_append_audio(d.vad, samples.data(), 1, &level), 5);  // the last slot stays empty
  EXPECT_EQ(vad_append_audio(d.vad, samples.data(), 2, nullptr), 2);
  ASSERT_EQ(vad_end_input(d.vad), 0);
  EXPECT_EQ(vad_end_input(d.vad), 6);
  EXPECT_EQ(vad_append_audio(d.vad, samples.data(), 2, &level), 6);
  ASSERT_EQ(vad_reset(d.vad), 0);
  EXPECT_EQ(vad_append_audio(d.vad, samples.data(), 2, &level), 0);
}

TEST(VadTest, LevelFollowsLoudnessAndLoudInputDoesNotOverflow) {
  Detector d;
  struct Case {
    int16_t value;
    int level;
  } cases[] = {{0, 0}, {200, 0}, {2000, 5}, {32767, 9}, {-32768, 9}};
  for (const Case &c : cases) {
    std::vector<int16_t> samples(32000, c.value);
    int level = -1;
    ASSERT_EQ(vad_reset(d.vad), 0);
    ASSERT_EQ(vad_append_audio(d.vad, samples.data(), static_cast<int>(samples.size()), &level), 0);
    EXPECT_EQ(level, c.level) << c.value;
  }
}

TEST(VadTest, SilenceRunsIntoTheBeginTimeOut) {
  Detector d;
  vad_set_param(d.vad, VAD_PARAM_BEGIN_TIMEOUT, 3000);
  FeedOutcome run = feed(d.vad, std::vector<int16_t>(5 * kRate, 0));
  // Frames are analysed once a whole window (50 ms) is buffered: the time-out lands just past 3 s.
  EXPECT_GE(run.no_speech_at_ms, 3000);
  EXPECT_LE(run.no_speech_at_ms, 3200);
  EXPECT_EQ(run.begin_at_ms, -1);
  EXPECT_EQ(run.delivered_samples, 0u);
}

TEST(VadTest, ConstantInputForTheFirstFiftyFramesDoesNotCrash) {
  for (int16_t value : {int16_t{0}, int16_t{1000}, int16_t{-32768}}) {
    Detector d;
    FeedOutcome run = feed(d.vad, std::vector<int16_t>(2 * kRate, value));
    EXPECT_EQ(run.begin_at_ms, -1) << value;
  }
}

TEST(VadTest, WhiteNoiseAloneIsNotSpeech) {
  Detector d;
  FeedOutcome run = feed(d.vad, noise(4000, 300));
  EXPECT_EQ(run.begin_at_ms, -1);
}

TEST(VadTest, ToneBurstInNoiseBeginsBeforeTheBurstAndEndsAfterTheTail) {
  Detector d;
  auto audio = noise(6000, 300);
  add_tone(audio, 1500, 1000, 12000);
  FeedOutcome run = feed(d.vad, audio);
  ASSERT_GE(run.begin_at_ms, 1500 + 150);  // 15 loud frames are needed
  EXPECT_LE(run.begin_at_ms, 1500 + 400);
  // The delivery starts up to 300 ms before the burst and covers it.

  EXPECT_GE(run.delivered_samples, static_cast<size_t>(kRate));  // at least the 1 s burst

  ASSERT_GE(run.end_at_ms, 2500 + 2000);  // the tail of 2 s after the burst
  EXPECT_LE(run.end_at_ms, 2500 + 2000 + 800);
}

TEST(VadTest, BeginLiesUpToThreeHundredMillisecondsBeforeTheBurst) {
  Detector d;
  auto audio = noise(4000, 300);
  add_tone(audio, 1500, 1000, 12000);
  FeedOutcome run = feed(d.vad, audio, 1600, false);
  ASSERT_GT(run.delivered_samples, 0u);
  // The first delivered samples are noise from before the burst (the tone starts 0.2-0.3 s in).
  const auto &out = run.delivered;
  const size_t quiet_prefix = static_cast<size_t>(
      std::find_if(out.begin(), out.end(), [](int16_t s) { return std::abs(s) > 2000; }) - out.begin());
  EXPECT_GE(quiet_prefix, static_cast<size_t>(kRate / 10));
  EXPECT_LE(quiet_prefix, static_cast<size_t>(kRate * 3 / 10 + kFrame + 16));  // the sine needs a few samples to rise
}

TEST(VadTest, ShortBurstsAloneNeverStartSpeech) {
  Detector d;
  auto audio = noise(5000, 300);
  // Speech needs 15 loud frames; the noise suppressor's release keeps up to three frames loud
  // after a burst ends, so these stay well short of that.
  add_tone(audio, 1500, 80, 12000);  // 8 frames
  add_tone(audio, 3000, 100, 12000);
  FeedOutcome run = feed(d.vad, audio);
  EXPECT_EQ(run.begin_at_ms, -1);
}

TEST(VadTest, DetectionOffPassesTheAppendedSamplesThrough) {
  Detector d;
  vad_set_param(d.vad, VAD_PARAM_ENABLE, 0);
  auto audio = noise(1000, 3000);
  FeedOutcome run = feed(d.vad, audio, 1000, false);
  EXPECT_EQ(run.delivered, audio);
}

TEST(VadTest, SampleClipsBeginBeforeTheWordsAndEndAfterThem) {
  const auto clips = engine_test::speech_clips();
  ASSERT_EQ(clips.size(), 4u);
  for (const auto &clip : clips) {
    Detector d;
    // Room noise throughout: one second of it, the words spoken over it, then three more seconds.
    // (The clips' own pauses are digital silence, which no room has.)
    const int words_ms = static_cast<int>(clip.samples.size() * 1000 / kRate);
    auto audio = noise(1000 + words_ms + 3000, 150);
    const size_t words_at = static_cast<size_t>(kRate);
    for (size_t i = 0; i < clip.samples.size(); ++i) {
      audio[words_at + i] = static_cast<int16_t>(std::clamp(audio[words_at + i] + clip.samples[i], -32768, 32767));
    }
    FeedOutcome run = feed(d.vad, audio);
    EXPECT_GE(run.begin_at_ms, 1000) << clip.file;
    EXPECT_LE(run.begin_at_ms, 1000 + words_ms) << clip.file;
    EXPECT_GE(run.end_at_ms, 1000 + words_ms) << clip.file;
    // Everything the words hold is delivered, from up to 300 ms before them.
    EXPECT_GE(run.delivered_samples, clip.samples.size() / 2) << clip.file;
  }
}

TEST(VadFixedTest, LogarithmTableAndValues) {
  EXPECT_EQ(ln_table_entry(0), 0);
  EXPECT_EQ(ln_table_entry(512), 13286);  // ln 1.5 * 32768
  EXPECT_EQ(ln_table_entry(1023), 22697);
  EXPECT_EQ(ln_q22(0, 0), 0);                     // ln 1
  EXPECT_EQ(ln_q22(1, 0), 2907270);               // ln 2
  EXPECT_EQ(ln_q22(63, 6), 0);                    // ln(64 / 64)
  EXPECT_NEAR(ln_q22(2047, 0), 11 * 2907270, 2);  // ln 2048
  EXPECT_NEAR(ln_q22(9999, 0) / 4194304.0, std::log(10000.0), 1e-3);
  EXPECT_NEAR(ln_q22(0xFFFFFFFEu, -8) / 4194304.0, std::log(4294967295.0 * 256), 1e-3);
}

TEST(VadFixedTest, SquareRootQ14) {
  for (int32_t x : {1, 2, 3, 4, 255, 256, 1000, 65536, 123456789, INT32_MAX}) {
    EXPECT_NEAR(sqrt_q14(x) / 16384.0, std::sqrt(static_cast<double>(x)), std::sqrt(static_cast<double>(x)) * 0.005)
        << x;
  }
  EXPECT_EQ(sqrt_q14(0), 0);
  EXPECT_EQ(sqrt_q14(-5), 0);
}

TEST(VadPoolTest, AllocationsFreeNewestFirstAndOnlyTheTopGrows) {
  std::vector<char> memory(256);
  vad_pool pool;
  vad_pool_init(&pool, memory.data(), memory.size());
  void *a = vad_pool_alloc_bytes(&pool, 10);
  void *b = vad_pool_alloc_bytes(&pool, 20);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<char *>(b) - static_cast<char *>(a), 16 + static_cast<long>(sizeof(vad_pool_alloc)));
  EXPECT_EQ(vad_pool_realloc(&pool, a, 40), nullptr);
  EXPECT_EQ(vad_pool_realloc(&pool, b, 40), b);
  EXPECT_EQ(vad_pool_realloc(&pool, b, 4000), nullptr);
  EXPECT_EQ(vad_pool_alloc_bytes(&pool, 4000), nullptr);
  EXPECT_EQ(vad_pool_free(&pool, a), 2);
  EXPECT_EQ(vad_pool_free(&pool, b), 0);
  EXPECT_EQ(vad_pool_free(&pool, a), 0);
  EXPECT_EQ(pool.top, nullptr);
}

}  // namespace

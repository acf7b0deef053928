// The detector's feature stream and speech-model check: record sizes and the stream's lag behind
// the audio, the mode-2 quantiser's range, the pitch of pure tones, and bursts of speech and of
// white noise with the model check on and off.
#include "speech/engine/vad.h"
#include "speech/engine/vad_cepstra.h"
#include "speech/engine/vad_pitch.h"
#include "speech/engine/vad_pool.h"

#include "SpeechClips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Feeds generated signals and recorded clips to the detector and checks the byte stream it hands
// back. run() appends 100 ms blocks, collects whatever records are ready, notes how far they trail
// the audio, then closes the input and takes the rest. FeatureDetector owns the memory its
// detector lives in, and the tests build a new one for each run. The quantiser and the pitch
// tracker are also called directly, without a detector. Noise seeds are fixed so that a failure
// repeats.
constexpr int kDetectorRate = 16000;
constexpr int kShift = 160;   // 10 ms
constexpr int kWindow = 800;  // the detector's analysis window at 16 kHz
constexpr int kLag = 50;

// 800 samples give 1 frame, 960 give 2 and a 1600-sample block gives 6. The subtraction is
// unsigned, so without the early result anything shorter than a window would wrap to a huge count.
int frames_in(size_t samples) { return samples < kWindow ? 0 : static_cast<int>((samples - kWindow) / kShift + 1); }

std::vector<int16_t> gaussian_noise(int ms, double deviation, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist(0, deviation);
  std::vector<int16_t> out(static_cast<size_t>(ms) * kDetectorRate / 1000);
  // A normal distribution has no bounds, and converting a double outside the int16_t range is
  // undefined, hence the clamp. At a deviation of 20000 about one sample in ten is clipped.
  for (auto &s : out) s = static_cast<int16_t>(std::clamp(dist(gen), -32768.0, 32767.0));
  return out;
}

std::vector<int16_t> tone(double hz, int ms) {
  const double pi = std::acos(-1.0);
  std::vector<int16_t> out(static_cast<size_t>(ms) * kDetectorRate / 1000);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(8000 * std::sin(2 * pi * hz * i / kDetectorRate));
  return out;
}

std::vector<int16_t> joined(std::initializer_list<std::vector<int16_t>> parts) {
  std::vector<int16_t> out;
  for (const auto &part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The block must outlive the detector created in it: the destructor's body runs vad_destroy before
// the members are released, so memory still exists at that point.
struct FeatureDetector {
  std::vector<unsigned char> memory = std::vector<unsigned char>(VAD_BLOCK_SIZE);
  vad_detector *vad = nullptr;
  FeatureDetector(bool detect, bool model_check, int energy_method) {
    vad_block block{memory.data(), memory.size()};
    EXPECT_EQ(vad_create(&vad, &block, kDetectorRate), 0);
    vad_set_param(vad, VAD_PARAM_ENABLE, detect ? 1 : 0);
    vad_set_param(vad, VAD_PARAM_ENERGY_METHOD, static_cast<uint32_t>(energy_method));
    vad_set_param(vad, VAD_PARAM_MODEL_CHECK, model_check ? 1 : 0);
    vad_reset(vad);
  }
  ~FeatureDetector() { EXPECT_EQ(vad_destroy(vad), 0); }
};

struct Stream {
  std::vector<unsigned char> bytes;
  // Stays at INT_MAX if the audio has 110 frames or fewer, so a test of the lag needs longer
  // audio.
  int least_behind = INT_MAX;  // the fewest frames the records were behind the audio before the close
  int most_behind = 0;
  // Set by a begin status after any block and kept from then on; the status of the closing call is
  // not counted.
  bool begin = false;
};

// Feeds the audio in 100 ms blocks in the given mode, then closes the input.
Stream run(vad_detector *vad, int mode, const std::vector<int16_t> &audio) {
  Stream s;
  const int record = mode == 1 ? 64 : 16;
  for (size_t at = 0; at < audio.size(); at += 1600) {
    const int count = static_cast<int>(std::min<size_t>(1600, audio.size() - at));
    int level = 0;
    EXPECT_EQ(vad_append_audio(vad, audio.data() + at, count, &level), 0);
    const void *data = nullptr;
    int length = 0;
    int status = -1;
    const int result = vad_process(vad, mode, &data, &length, &status);
    EXPECT_TRUE(result == 0 || result == 7) << result;
    s.begin = s.begin || status == VAD_STATUS_BEGIN;
    const auto *bytes = static_cast<const unsigned char *>(data);
    // The first block holds only 6 frames, fewer than the lag, so a call may have no record to
    // give.
    if (length > 0) s.bytes.insert(s.bytes.end(), bytes, bytes + length);
    const int behind = frames_in(at + count) - static_cast<int>(s.bytes.size() / record);
    // Early on few frames exist at all: with no record out after the first block the stream is 6
    // behind, which would break the lower bound of 50. The minimum is therefore taken only past
    // 110 frames.
    if (frames_in(at + count) > 2 * kLag + 10) s.least_behind = std::min(s.least_behind, behind);
    s.most_behind = std::max(s.most_behind, behind);
  }
  EXPECT_EQ(vad_end_input(vad), 0);
  const void *data = nullptr;
  int length = 0;
  int status = -1;
  EXPECT_EQ(vad_process(vad, mode, &data, &length, &status), 0);
  const auto *bytes = static_cast<const unsigned char *>(data);
  s.bytes.insert(s.bytes.end(), bytes, bytes + length);
  return s;
}

TEST(VadFeaturesTest, RecordsRunFiftyFramesBehindUntilTheInputCloses) {
  const auto clips = engine_test::speech_clips();
  ASSERT_FALSE(clips.empty());
  const std::vector<int16_t> audio =
      joined({gaussian_noise(500, 200, 1), clips[0].samples, gaussian_noise(500, 200, 2)});
  for (const int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    FeatureDetector d(false, false, 0);
    const Stream s = run(d.vad, mode, audio);
    const size_t record = mode == 1 ? 64 : 16;
    EXPECT_EQ(s.bytes.size() % record, 0u);
    EXPECT_EQ(static_cast<int>(s.bytes.size() / record), frames_in(audio.size()));  // every frame, once closed
    // A record waits for its frame's pitch: final 50 frames behind the newest, and compared with
    // the 50 smoothed frames after it.
    EXPECT_GE(s.least_behind, kLag);
    // Two spans of 50 frames, plus the 10 that one 1600-sample block adds, since records are
    // collected once per block.
    EXPECT_LE(s.most_behind, 2 * kLag + 10);
  }
}

TEST(VadFeaturesTest, ModeTwoRecordsStayWithinTheirRange) {
  FeatureDetector d(false, false, 0);
  const Stream s = run(d.vad, 2, joined({gaussian_noise(300, 20000, 3), tone(180, 1000)}));
  ASSERT_FALSE(s.bytes.empty());
  for (size_t at = 0; at < s.bytes.size(); at += 16) {
    // Byte 15 is left out because it is cut to its low 8 bits, not clamped, as the end of this
    // test shows.
    for (size_t i = 0; i < 15; ++i) EXPECT_NE(static_cast<int8_t>(s.bytes[at + i]), -128) << at;
  }
  struct Case {
    int32_t word;
    int8_t expected;
  };
  // The negative extreme must stop at -127, which keeps the range symmetric and -128 unused.
  for (const Case c : {Case{0, 0}, Case{1023, 0}, Case{INT32_MAX, 127}, Case{INT32_MIN, -127}}) {
    int32_t words[VAD_RECORD_WORDS] = {};
    std::fill(words, words + 15, c.word);
    int8_t out[VAD_RECORD_WORDS];
    vad_record_quantise(words, out);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(out[i], c.expected) << c.word << " word " << i;
  }
  int32_t words[VAD_RECORD_WORDS] = {};
  // This word is 0x91A2800. Shifted back by 11 it is 0x12345, whose low byte is the expected 0x45;
  // clamping would have given 127.
  words[15] = 0x12345 << 11;
  int8_t out[VAD_RECORD_WORDS];
  vad_record_quantise(words, out);
  EXPECT_EQ(static_cast<uint8_t>(out[15]), 0x45);
}

TEST(VadFeaturesTest, PitchOfPureTonesIsFoundWithinThreePercent) {
  std::vector<char> memory(1 << 20);
  for (const double hz : {90.0, 140.0, 220.0, 330.0, 440.0}) {
    SCOPED_TRACE(hz);
    vad_pool pool;
    vad_pool_init(&pool, memory.data(), memory.size());
    vad_pitch *pitch = nullptr;
    ASSERT_EQ(vad_pitch_create(&pitch, &pool, kDetectorRate), 0);
    const std::vector<int16_t> audio = tone(hz, 1500);
    // 1500 ms is 24000 samples, so 146 windows are analysed, and the same number of pitch values
    // must come back.
    for (size_t at = 0; at + kWindow <= audio.size(); at += kShift)
      ASSERT_EQ(vad_pitch_analyse(pitch, audio.data() + at), 0);
    std::vector<double> found;
    // hz_q4 carries four fractional bits: 440 Hz is 7040.
    vad_pitch_value value{};
    int result = 0;
    while ((result = vad_pitch_next(pitch, 1, &value)) == 0) found.push_back(value.hz_q4 / 16.0);
    // The loop above stops at the first non-zero code; 6 is the one expected once the values have
    // run out.
    EXPECT_EQ(result, 6);
    EXPECT_EQ(static_cast<int>(found.size()), frames_in(audio.size()));
    std::sort(found.begin(), found.end());
    // A median tolerates a minority of stray frames, which a mean would not.
    const double median = found[found.size() / 2];
    EXPECT_NEAR(median, hz, hz * 0.03);
    vad_pitch_destroy(pitch, &pool);
    // An empty pool after the destroy shows that the tracker gave back what it took.
    EXPECT_EQ(pool.top, nullptr);
  }
}

TEST(VadFeaturesTest, ModelCheckAcceptsSpeechAndRejectsWhiteNoise) {
  const auto clips = engine_test::speech_clips();
  ASSERT_FALSE(clips.empty());
  // Speech under quiet room noise, and a loud burst of white noise, each after a quiet second.
  auto in_room = [](std::vector<int16_t> speech) {
    // The duration rounds down to whole milliseconds, so one is added to keep room at least as
    // long as speech: 1601 samples give 100 + 1 ms, or 1616 samples.
    const std::vector<int16_t> room =
        gaussian_noise(static_cast<int>(speech.size() * 1000 / kDetectorRate) + 1, 150, 4);
    for (size_t i = 0; i < speech.size(); ++i)
      speech[i] = static_cast<int16_t>(std::clamp(speech[i] + room[i], -32768, 32767));
    return joined({gaussian_noise(1000, 150, 5), speech, gaussian_noise(1000, 150, 6)});
  };
  const std::vector<int16_t> with_speech = in_room(clips[1].samples);
  const std::vector<int16_t> with_noise =
      joined({gaussian_noise(1000, 150, 7), gaussian_noise(1500, 6000, 8), gaussian_noise(1000, 150, 9)});
  // The same burst must begin speech with the check off and not with it on. That pins the
  // rejection on the model check, not on a burst too weak to trigger detection.
  struct Case {
    const char *name;
    const std::vector<int16_t> *audio;
    bool check;
    bool begin;
  };
  for (const Case c :
       {Case{"speech, check on", &with_speech, true, true}, Case{"speech, check off", &with_speech, false, true},
        Case{"noise, check on", &with_noise, true, false}, Case{"noise, check off", &with_noise, false, true}}) {
    SCOPED_TRACE(c.name);
    FeatureDetector d(true, c.check, 0);
    EXPECT_EQ(run(d.vad, 2, *c.audio).begin, c.begin);
  }
  for (const auto &clip : clips) {
    SCOPED_TRACE(clip.file);
    FeatureDetector d(true, true, 0);
    EXPECT_TRUE(run(d.vad, 2, in_room(clip.samples)).begin);
  }
}

}  // namespace

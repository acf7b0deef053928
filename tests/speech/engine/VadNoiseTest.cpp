// The detector's noise suppressor: its interface's error codes, the analysis window and transform
// against a double-precision reference, and what it keeps and removes: a tone or spoken words
// pass, steady white or fan-like noise is suppressed once the noise estimate has settled.
#include "speech/engine/vad_noise.h"

#include "SpeechClips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

// Compares the fixed-point noise suppressor with slow double-precision arithmetic. Each test
// builds its signals from seeded noise, tones or a speech clip and passes them through a
// Suppressor in overlapping 256-sample frames, 160 apart. The suppressor carries its noise
// estimate from frame to frame, so frames must be fed in order from the start, and a new signal
// needs a new or reset state. How much was removed is the ratio of the energy it reports to
// unsuppressed_energy() of the same frames.
constexpr int kSampleRate = 16000;
constexpr int kHop = 160;  // 10 ms between the suppressor's windows
const double kPi = std::acos(-1.0);

struct Suppressor {
  std::unique_ptr<vad_noise_state> state = std::make_unique<vad_noise_state>();
  Suppressor() {
    // The size has to be at least that of the state, or the call returns 2. No reset follows
    // before the first energy() call.
    size_t size = sizeof(vad_noise_state);
    EXPECT_EQ(vad_noise_size(state.get(), &size), 0);
  }
  int32_t energy(const int16_t *samples) {
    // Starts at a value that no energy can have, so an output left unwritten stands out.
    int32_t e = -1;
    EXPECT_EQ(vad_noise_energy(state.get(), samples, VAD_NOISE_FRAME, &e, VAD_NOISE_FRAME), 0);
    return e;
  }
};

// A direct sum over the samples, slow but with no scaling or rounding stages of its own. For real
// input the upper half mirrors the lower, so 256 samples need just bins 0 to 128.
std::vector<std::complex<double>> reference_dft(const std::vector<double> &x) {
  const size_t n = x.size();
  std::vector<std::complex<double>> out(n / 2 + 1);
  for (size_t k = 0; k < out.size(); ++k) {
    for (size_t i = 0; i < n; ++i) out[k] += x[i] * std::polar(1.0, -2 * kPi * static_cast<double>(k * i) / n);
  }
  return out;
}

// The frame's energy in the kept band with every gain at 1, on the suppressor's scale.
double unsuppressed_energy(const int16_t *samples) {
  std::vector<double> windowed(VAD_NOISE_FRAME);
  for (int i = 0; i < VAD_NOISE_FRAME; ++i) {
    // The table holds the rising half of a symmetric window: samples 127 and 128 both use entry
    // 127, and sample 255 uses entry 0. Entries are fractions of 32768.
    const int w = vad_noise_window_entry(i < 128 ? i : VAD_NOISE_FRAME - 1 - i);
    windowed[i] = samples[i] * w / 32768.0;
  }
  const auto spectrum = reference_dft(windowed);
  double total = 0;
  // Bins are 62.5 Hz apart, so 4 to 80 spans 250 to 5000 Hz. The factor 2 stands for the mirrored
  // bins that reference_dft() leaves out.
  for (int k = 4; k <= 80; ++k) total += 2 * std::norm(spectrum[k]);
  return total / 256 / 11;
}

std::vector<int16_t> white_noise(size_t count, int amplitude, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> dist(-amplitude, amplitude);
  std::vector<int16_t> out(count);
  for (auto &s : out) s = static_cast<int16_t>(dist(gen));
  return out;
}

// A fan: low-pass filtered noise with a hum at 100 Hz and its harmonics.
std::vector<int16_t> fan_noise(size_t count, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist(0, 900);
  std::vector<int16_t> out(count);
  double low = 0;
  for (size_t i = 0; i < count; ++i) {
    // A one-pole low-pass. It brings the deviation of 900 down to about 206, since 0.1 / sqrt(1 -
    // 0.81) is about 0.23.
    low = 0.9 * low + 0.1 * dist(gen);
    const double t = static_cast<double>(i) / kSampleRate;
    const double hum =
        150 * std::sin(2 * kPi * 100 * t) + 90 * std::sin(2 * kPi * 300 * t) + 60 * std::sin(2 * kPi * 500 * t);
    out[i] = static_cast<int16_t>(std::clamp(low + hum, -32768.0, 32767.0));
  }
  return out;
}

// Mixes in place without changing the length of to; whatever part of signal runs past its end is
// dropped.
void add(std::vector<int16_t> &to, const std::vector<int16_t> &signal, size_t at) {
  for (size_t i = 0; i < signal.size() && at + i < to.size(); ++i) {
    to[at + i] = static_cast<int16_t>(std::clamp(to[at + i] + signal[i], -32768, 32767));
  }
}

std::vector<int16_t> tone(size_t count, double hz, int amplitude) {
  std::vector<int16_t> out(count);
  for (size_t i = 0; i < count; ++i)
    out[i] = static_cast<int16_t>(amplitude * std::sin(2 * kPi * hz * static_cast<double>(i) / kSampleRate));
  return out;
}

// Sums of suppressed and unsuppressed energy over the frames in [from, to).
struct EnergySums {
  double suppressed = 0, unsuppressed = 0;
  // A power ratio: 0.1 means 10 dB removed and 0.5 means 3 dB.
  double ratio() const { return suppressed / unsuppressed; }
};

EnergySums run(Suppressor &s, const std::vector<int16_t> &audio, size_t from_frame, size_t to_frame) {
  EnergySums sums;
  for (size_t f = 0; (f + 1) * kHop + VAD_NOISE_FRAME <= audio.size() && f < to_frame; ++f) {
    const int16_t *x = audio.data() + f * kHop;
    const int32_t e = s.energy(x);
    // Frames before from_frame still go through the suppressor, because they train its estimate;
    // they are just not summed.
    if (f < from_frame) continue;
    sums.suppressed += e;
    sums.unsuppressed += unsuppressed_energy(x);
  }
  return sums;
}

TEST(VadNoiseTest, InterfaceErrorCodes) {
  auto state = std::make_unique<vad_noise_state>();
  size_t size = 0;
  EXPECT_EQ(vad_noise_size(state.get(), nullptr), 3);
  // With no state the call returns 1 but still reports the size needed, which the next lines use.
  EXPECT_EQ(vad_noise_size(nullptr, &size), 1);
  EXPECT_EQ(size, sizeof(vad_noise_state));
  size_t small = size - 1;
  EXPECT_EQ(vad_noise_size(state.get(), &small), 2);
  EXPECT_EQ(vad_noise_size(state.get(), &size), 0);
  EXPECT_EQ(vad_noise_reset(nullptr), 6);
  EXPECT_EQ(vad_noise_reset(state.get()), 0);

  const std::vector<int16_t> samples(VAD_NOISE_FRAME, 100);
  struct Case {
    const char *what;
    vad_noise_state *state;
    const int16_t *samples;
    int count;
    bool with_output;
    int size;
    int result;
  };
  const Case cases[] = {
      {"short count", state.get(), samples.data(), 255, true, 256, 3},
      {"long count", state.get(), samples.data(), 320, true, 256, 3},
      {"other transform size", state.get(), samples.data(), 256, true, 512, 3},
      {"count checked before the state", nullptr, samples.data(), 160, true, 256, 3},
      {"no state", nullptr, samples.data(), 256, true, 256, 6},
      {"no samples", state.get(), nullptr, 256, true, 256, 3},
      {"no output", state.get(), samples.data(), 256, false, 256, 3},
      {"a frame", state.get(), samples.data(), 256, true, 256, 0},
  };
  for (const Case &c : cases) {
    int32_t energy = 12345;
    EXPECT_EQ(vad_noise_energy(c.state, c.samples, c.count, c.with_output ? &energy : nullptr, c.size), c.result)
        << c.what;
    // A wrong count or transform size clears the output, even when the state is null too, as in
    // the 160-sample case. For the null-samples case the output is not checked.
    if (c.result == 3 && c.with_output && (c.count != 256 || c.size != 256)) {
      EXPECT_EQ(energy, 0) << c.what;
    }
  }
}

TEST(VadNoiseTest, WindowStartsAndPeaksAtTheWrittenValues) {
  // The values follow a Hamming window, 0.54 - 0.46 cos(2 pi n / 255), scaled by about 26040:
  // entry 0 is 0.08 * 26040 = 2083, and entry 1 comes to 2087.
  EXPECT_EQ(vad_noise_window_entry(0), 2083);
  EXPECT_EQ(vad_noise_window_entry(1), 2087);
  EXPECT_EQ(vad_noise_window_entry(2), 2098);
  EXPECT_EQ(vad_noise_window_entry(3), 2116);
  EXPECT_NEAR(vad_noise_window_entry(127), 26039, 1);
  EXPECT_NEAR(vad_noise_window_entry(126), 26039, 10);
}

TEST(VadNoiseTest, TransformMatchesADoublePrecisionTransform) {
  struct Case {
    const char *what;
    std::vector<int16_t> input;
  };
  std::vector<int16_t> impulse(VAD_NOISE_FRAME, 0);
  impulse[37] = 20000;
  std::vector<int16_t> full_scale(VAD_NOISE_FRAME);
  // The hardest case for overflow: the alternation adds up in bin 128 to 128 * 32767 + 128 * 32768
  // = 8388480.
  for (int i = 0; i < VAD_NOISE_FRAME; ++i) full_scale[i] = static_cast<int16_t>(i % 2 == 0 ? 32767 : -32768);
  const Case cases[] = {
      {"loud noise", white_noise(VAD_NOISE_FRAME, 30000, 1)},
      {"quiet noise", white_noise(VAD_NOISE_FRAME, 40, 2)},
      {"tone", tone(VAD_NOISE_FRAME, 1000, 12000)},
      {"impulse", impulse},
      {"full-scale alternation", full_scale},
  };
  for (const Case &c : cases) {
    int16_t re[VAD_NOISE_FRAME], im[VAD_NOISE_FRAME];
    const int exponent = vad_noise_transform(c.input.data(), re, im);
    const auto expected = reference_dft(std::vector<double>(c.input.begin(), c.input.end()));
    double peak = 0, worst = 0;
    for (int k = 0; k < VAD_NOISE_BINS; ++k) {
      // The stored parts share one exponent, so the true value is re or im times 2 to that power.
      // No window is applied, so the reference takes the raw input.
      const std::complex<double> got(std::ldexp(re[k], exponent), std::ldexp(im[k], exponent));
      peak = std::max(peak, std::abs(expected[k]));
      worst = std::max(worst, std::abs(got - expected[k]));
    }
    // Within 1 % of the peak, or a few units of the last stored bit where halving every stage
    // leaves a flat spectrum (the impulse) with few bits.
    EXPECT_LT(worst, std::max(0.01 * peak, std::ldexp(3.0, exponent))) << c.what;
  }
  int16_t re[VAD_NOISE_FRAME], im[VAD_NOISE_FRAME];
  // Silence has a peak of 0, which makes a relative bound meaningless, so the real parts must be
  // exactly zero.
  const std::vector<int16_t> silence(VAD_NOISE_FRAME, 0);
  vad_noise_transform(silence.data(), re, im);
  EXPECT_TRUE(std::all_of(re, re + VAD_NOISE_BINS, [](int16_t v) { return v == 0; }));
}

TEST(VadNoiseTest, SteadyNoiseIsSuppressedOnceTheEstimateSettles) {
  struct Case {
    const char *what;
    std::vector<int16_t> audio;
  };
  const size_t two_seconds = 2 * kSampleRate;
  const Case cases[] = {{"white", white_noise(two_seconds, 300, 3)}, {"fan", fan_noise(two_seconds, 4)}};
  for (const Case &c : cases) {
    Suppressor s;
    // Skips the first second and measures frames 100 to 189; two seconds yield 198 frames, so the
    // range is filled.
    const EnergySums settled = run(s, c.audio, 100, 190);
    EXPECT_LT(settled.ratio(), 0.1) << c.what;  // at least 10 dB removed
  }
}

TEST(VadNoiseTest, ToneAndWordsKeepTheirEnergyInNoise) {
  const auto clips = engine_test::speech_clips();
  ASSERT_FALSE(clips.empty());
  struct Case {
    const char *what;
    std::vector<int16_t> noise;
    std::vector<int16_t> signal;
  };
  const size_t four_seconds = 4 * kSampleRate;
  const Case cases[] = {
      // Syllable-long tones: a tone held for longer than the minimum search (half a second) is
      // stationary, and the estimate rightly takes it for noise.
      {"tone in white noise", white_noise(four_seconds, 300, 5), tone(kSampleRate * 4 / 10, 440, 8000)},
      {"tone in fan noise", fan_noise(four_seconds, 6), tone(kSampleRate * 4 / 10, 1200, 8000)},
      {"words in white noise", white_noise(four_seconds, 150, 7), clips.front().samples},
  };
  for (const Case &c : cases) {
    Suppressor s;
    auto audio = c.noise;
    // The signal starts at sample 16000, which is where frame 100 begins.
    add(audio, c.signal, kSampleRate);  // after one second of noise alone
    // The frames where the signal is well above the noise.
    EnergySums noise_only = run(s, audio, 50, 95);
    // The noise level must be known before loud frames can be picked, so the audio is passed
    // through twice. The first suppressor has already learned from frames 0 to 94, hence a second
    // one that starts from nothing.
    Suppressor fresh;
    EnergySums loud;
    // The average over the 45 frames 50 to 94, which end at sample 15296, before the signal
    // starts.
    const double noise_level = noise_only.unsuppressed / 45;
    for (size_t f = 0; (f + 1) * kHop + VAD_NOISE_FRAME <= audio.size(); ++f) {
      const int16_t *x = audio.data() + f * kHop;
      const int32_t e = fresh.energy(x);
      const double plain = unsuppressed_energy(x);
      // 30 times the noise power is about 15 dB above it, so pauses between words and the ends of
      // the tone do not count.
      if (f >= 100 && plain > 30 * noise_level) {
        loud.suppressed += e;
        loud.unsuppressed += plain;
      }
    }
    // With no loud frame the ratio below would be 0 / 0.
    ASSERT_GT(loud.unsuppressed, 0) << c.what;
    EXPECT_GT(loud.ratio(), 0.5) << c.what;  // within 3 dB
    EXPECT_LT(noise_only.ratio(), 0.2) << c.what;
  }
}

TEST(VadNoiseTest, FirstFrameAfterResetStartsTheEstimateFromItsOwnPeriodogram) {
  Suppressor s;
  // Leaves an estimate from noise 80 times larger in amplitude than the quiet noise below, so
  // anything the reset failed to clear would upset the exact comparisons.
  const auto loud = white_noise(40 * kHop + VAD_NOISE_FRAME, 8000, 8);
  run(s, loud, 0, 40);
  ASSERT_EQ(vad_noise_reset(s.state.get()), 0);
  EXPECT_EQ(s.state->frames, 0);
  EXPECT_TRUE(
      std::all_of(std::begin(s.state->directed), std::end(s.state->directed), [](int32_t d) { return d == 1024; }));

  const auto quiet = white_noise(20 * kHop + VAD_NOISE_FRAME, 100, 9);
  s.energy(quiet.data());
  for (int k = 0; k < VAD_NOISE_BINS; ++k) {
    ASSERT_EQ(s.state->stage1.smoothed[k], s.state->periodogram[k]) << k;
    ASSERT_EQ(s.state->noise[k], s.state->periodogram[k]) << k;
  }
  // During the first 14 frames the tracked minima follow the smoothed power.
  for (int f = 1; f < 14; ++f) {
    // Frame 0 was fed above, so this covers frames 1 to 13. A plain running minimum would stay
    // behind whenever the smoothed power rose; equality in both stages shows that the minimum is
    // replaced during this period.
    s.energy(quiet.data() + f * kHop);
    for (int k = 0; k < VAD_NOISE_BINS; ++k) {
      ASSERT_EQ(s.state->stage1.minimum[k], s.state->stage1.smoothed[k]) << "frame " << f << " bin " << k;
      ASSERT_EQ(s.state->stage2.minimum[k], s.state->stage2.smoothed[k]) << "frame " << f << " bin " << k;
    }
  }
}

}  // namespace

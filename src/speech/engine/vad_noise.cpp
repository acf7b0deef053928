// Noise suppressor of the end-point detector. Per frame: Hamming-type window, 256-point real
// transform (a 128-point complex radix-2 transform with block floating point), two-stage minima
// tracking of the smoothed power for the noise estimate, a priori / a posteriori ratios, speech
// presence probability, a log-spectral amplitude gain with a noise-dependent floor, band limits,
// and the energy of what is left. Powers are absolute (|X|^2 / 16 of the unscaled transform) in
// 64-bit integers; ratios are Q10, probabilities Q15, logarithms Q22. The tables follow from their
// definitions and are filled on first use (thread-safe static initialisation).
#include "speech/engine/vad_noise.h"

#include "speech/engine/vad_fixed.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kHalf = VAD_NOISE_FRAME / 2;  // complex points
constexpr int kBins = VAD_NOISE_BINS;
constexpr int32_t kOneQ10 = 1024;
constexpr int32_t kOneQ15 = 32768;
constexpr int kWarmUpFrames = 14;
constexpr int kSubwindowFrames = 10;

struct Tables {
  std::array<int16_t, kHalf> window;                  // first half; the second mirrors it
  std::array<int16_t, VAD_NOISE_FRAME> cosine, sine;  // of 2 pi i / 256, Q15
  std::array<uint8_t, kHalf> bit_reverse;
  std::array<int32_t, 257> pow2;        // 2^(i / 256), Q15
  std::array<int32_t, 321> half_e1;     // 0.5 E1(i / 64), Q22, for i >= 1
  std::array<int32_t, 31> global_taps;  // Hann window over 31 bins
};

double exponential_integral(double x) {
  // E1(x) = -gamma - ln x - sum (-x)^n / (n n!) converges well for x <= 5.
  double sum = 0, term = 1;
  for (int n = 1; n < 60; ++n) {
    term *= -x / n;
    sum += term / n;
  }
  return -0.5772156649015329 - std::log(x) - sum;
}

const Tables &tables() {
  static const Tables t = [] {
    Tables m{};
    const double pi = std::acos(-1.0);
    for (int i = 0; i < kHalf; ++i) {
      m.window[i] = static_cast<int16_t>(std::lround(26040.0 * (0.54 - 0.46 * std::cos(2 * pi * i / 255.0))));
    }
    for (int i = 0; i < VAD_NOISE_FRAME; ++i) {
      m.cosine[i] =
          static_cast<int16_t>(std::clamp(std::lround(32768.0 * std::cos(2 * pi * i / 256.0)), -32767L, 32767L));
      m.sine[i] =
          static_cast<int16_t>(std::clamp(std::lround(32768.0 * std::sin(2 * pi * i / 256.0)), -32767L, 32767L));
    }
    for (int i = 0; i < kHalf; ++i) {
      int r = 0;
      for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1) << (6 - b);
      m.bit_reverse[i] = static_cast<uint8_t>(r);
    }
    for (int i = 0; i <= 256; ++i) m.pow2[i] = static_cast<int32_t>(std::lround(32768.0 * std::exp2(i / 256.0)));
    m.half_e1[0] = 0;  // unused: v below 1/64 takes the logarithmic form
    for (int i = 1; i <= 320; ++i)
      m.half_e1[i] = static_cast<int32_t>(std::lround(0.5 * exponential_integral(i / 64.0) * 4194304.0));
    for (int i = 0; i < 31; ++i)
      m.global_taps[i] = static_cast<int32_t>(std::lround(1024.0 * (0.5 - 0.5 * std::cos(2 * pi * (i + 1) / 32.0))));
    return m;
  }();
  return t;
}

// Number of left shifts that bring |x| to at least 2^30 (0 gives 0).
int leading_bits(int32_t x) {
  if (x == 0) return 0;
  const uint32_t v = x < 0 ? ~static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
  return std::countl_zero(v) - 1;
}

int64_t shift_signed(int64_t v, int shift) { return shift >= 0 ? v << shift : v >> -shift; }

// ln(v) in Q22 for v >= 1 (smaller values count as 1).
int32_t ln64(int64_t v) {
  if (v < 1) v = 1;
  const int s = std::max(0, 64 - std::countl_zero(static_cast<uint64_t>(v)) - 31);
  return ln_q22(static_cast<uint32_t>((v >> s) - 1), -s);
}

// e^x for x in Q22, as a value in Q(out_q); saturates at INT32_MAX.
int32_t exp_q22(int64_t x, int out_q) {
  const int64_t n = x >= 0 ? x / VAD_LN2_Q22 : -((-x + VAD_LN2_Q22 - 1) / VAD_LN2_Q22);
  const int64_t r = x - n * VAD_LN2_Q22;  // [0, ln 2)
  const int32_t mantissa = tables().pow2[static_cast<size_t>((r * 256) / VAD_LN2_Q22)];
  const int64_t shift = n + out_q - 15;
  if (shift <= -31) return 0;
  if (shift >= 16) return INT32_MAX;
  return static_cast<int32_t>(std::min<int64_t>(shift_signed(mantissa, static_cast<int>(shift)), INT32_MAX));
}

// Speech probability of an averaged a priori ratio (Q10): 33/32768 at -10 dB or less, 1 at -5 dB
// or more, linear in decibels between.
int32_t prior_probability(int32_t xi) {
  if (xi <= 102) return 33;
  if (xi >= 324) return kOneQ15;
  const int32_t ln_q15 = ln_q22(static_cast<uint32_t>(xi - 1), 10) >> 7;  // ln(xi), negative
  // (dB + 10) / 5 = 0.86859 ln(xi) + 2
  return std::clamp<int32_t>(2 * kOneQ15 + ((ln_q15 * 28462) >> 15), 33, kOneQ15);
}

int64_t smooth3(const int64_t *v, int k) {
  const int64_t left = v[k > 0 ? k - 1 : k];
  const int64_t right = v[k < kBins - 1 ? k + 1 : k];
  return (left + 2 * v[k] + right) >> 2;
}

void window_frame(vad_noise_state *st, int16_t *out) {
  for (int i = 0; i < kHalf; ++i) {
    out[i] = static_cast<int16_t>((st->samples[i] * st->window[i] + 16384) >> 15);
    const int j = VAD_NOISE_FRAME - 1 - i;
    out[j] = static_cast<int16_t>((st->samples[j] * st->window[i] + 16384) >> 15);
  }
}

// Stage one and two smoothing share this: S = 0.9 S + 0.1 value.
int64_t time_smooth(int64_t previous, int64_t value) { return (29491 * previous + 3277 * value) >> 15; }

void track_minimum(vad_noise_state *st, vad_noise_tracker *t, int k) {
  if (st->frames < kWarmUpFrames) {
    t->minimum[k] = t->window_min[k] = t->smoothed[k];
    return;
  }
  t->minimum[k] = std::min(t->minimum[k], t->smoothed[k]);
  t->window_min[k] = std::min(t->window_min[k], t->smoothed[k]);
}

// Every 10 frames the sub-window minimum is stored and the smallest stored one becomes the reference.
void close_subwindow(vad_noise_state *st, vad_noise_tracker *t) {
  const int slot = st->subwindows_done % VAD_NOISE_SUBWINDOWS;
  const int filled = std::min(st->subwindows_done + 1, static_cast<int>(VAD_NOISE_SUBWINDOWS));
  for (int k = 0; k < kBins; ++k) {
    t->stored[slot][k] = t->window_min[k];
    int64_t smallest = t->stored[0][k];
    for (int s = 1; s < filled; ++s) smallest = std::min(smallest, t->stored[s][k]);
    if (st->frames >= kWarmUpFrames) t->minimum[k] = smallest;
    t->window_min[k] = t->smoothed[k];
  }
}

void start_trackers(vad_noise_state *st) {
  for (int k = 0; k < kBins; ++k) {
    const int64_t p = st->periodogram[k];
    for (vad_noise_tracker *t : {&st->stage1, &st->stage2}) {
      t->smoothed[k] = t->window_min[k] = t->minimum[k] = p;
      for (auto &stored : t->stored) stored[k] = p;
    }
    st->noise[k] = st->floor_power[k] = p;
  }
}

// Noise estimate per bin: two-stage minima tracking, then the conditional speech absence sets how
// fast the estimate follows the periodogram.
void estimate_noise(vad_noise_state *st) {
  const int64_t *p = st->periodogram;
  if (st->first_frame) {
    start_trackers(st);
  } else {
    for (int k = 0; k < kBins; ++k) st->stage1.smoothed[k] = time_smooth(st->stage1.smoothed[k], smooth3(p, k));
  }
  for (int k = 0; k < kBins; ++k) track_minimum(st, &st->stage1, k);

  // Stage two smooths only the bins the first stage judges speech-free.
  bool quiet[kBins];
  for (int k = 0; k < kBins; ++k) {
    const int64_t m = st->stage1.minimum[k];
    quiet[k] = ((p[k] * 4291) >> 15) < m && ((st->stage1.smoothed[k] * 11820) >> 15) < m;
  }
  if (!st->first_frame) {
    for (int k = 0; k < kBins; ++k) {
      int64_t sum = 0, weight = 0;
      for (int d = -1; d <= 1; ++d) {
        const int j = k + d;
        if (j < 0 || j >= kBins || !quiet[j]) continue;
        const int w = d == 0 ? 2 : 1;
        sum += w * p[j], weight += w;
      }
      const int64_t value = weight > 0 ? sum / weight : st->stage2.smoothed[k];
      st->stage2.smoothed[k] = time_smooth(st->stage2.smoothed[k], value);
    }
  }
  for (int k = 0; k < kBins; ++k) track_minimum(st, &st->stage2, k);

  for (int k = 0; k < kBins; ++k) {
    const int64_t reference = std::max<int64_t>(1, st->stage2.minimum[k]);
    // 617 / 1024 is 1 / 1.66, the bias of the minimum.
    const int64_t gamma_min = std::min<int64_t>((p[k] * 617) / reference, 1 << 24);
    const int64_t zeta = std::min<int64_t>((st->stage1.smoothed[k] * 617) / reference, 1 << 24);
    int32_t absence;
    if (gamma_min <= kOneQ10 && zeta < 1709) {
      absence = kOneQ15;
    } else if (gamma_min >= 3072 || zeta >= 1709) {
      absence = 0;
    } else {
      absence = static_cast<int32_t>((3072 - gamma_min) * 16);
    }
    // Where speech is absent the estimate follows the periodogram (0.85); where it is present it holds.
    const int32_t alpha = 27853 + ((4915 * (kOneQ15 - absence)) >> 15);
    st->noise[k] += ((p[k] - st->noise[k]) * (kOneQ15 - alpha)) >> 15;
  }

  if (++st->subwindow_frame == kSubwindowFrames) {
    close_subwindow(st, &st->stage1);
    close_subwindow(st, &st->stage2);
    st->subwindow_frame = 0;
    ++st->subwindows_done;
  }
}

int64_t noise_power(const vad_noise_state *st, int k) {
  return std::max<int64_t>(1, (st->noise[k] * st->noise_factor) >> 15);
}

void estimate_ratios(vad_noise_state *st) {
  for (int k = 0; k < kBins; ++k) {
    const int64_t gamma = std::min<int64_t>((st->periodogram[k] * kOneQ10) / noise_power(st, k), 65535);
    st->posterior[k] = static_cast<int32_t>(gamma);
    const int64_t excess = std::max<int64_t>(gamma - kOneQ10, 0);
    st->prior[k] =
        static_cast<int32_t>(std::max<int64_t>(16, (3277 * excess + 29491 * int64_t{st->directed[k]}) >> 15));
  }
}

// Speech-absence probability of each kept bin from the local, global and frame averages of xi.
void absence_probabilities(vad_noise_state *st, int32_t *absence) {
  const Tables &t = tables();
  int32_t *avg = st->prior_average;
  for (int k = 0; k < kBins; ++k) {
    avg[k] = st->first_frame ? st->prior[k]
                             : static_cast<int32_t>((22938 * int64_t{avg[k]} + 9830 * int64_t{st->prior[k]}) >> 15);
  }
  int32_t local[kBins], global[kBins];
  int64_t local_sum = 0;
  for (int k = 0; k < kBins; ++k) {
    const int32_t left = avg[k > 0 ? k - 1 : k], right = avg[k < kBins - 1 ? k + 1 : k];
    local[k] = prior_probability((left + 2 * avg[k] + right) >> 2);
    int64_t sum = 0, weight = 0;
    for (int i = -15; i <= 15; ++i) {
      const int j = k + i;
      if (j < 0 || j >= kBins) continue;
      sum += int64_t{t.global_taps[i + 15]} * avg[j], weight += t.global_taps[i + 15];
    }
    global[k] = prior_probability(static_cast<int32_t>(sum / weight));
    if (k >= 2 && k <= 126) local_sum += local[k];
  }
  if (local_sum / 125 < 8192) {
    for (int k = 16; k <= 113; ++k) local[k] = 33;
  }
  int64_t band_sum = 0;
  for (int k = st->first_bin; k <= st->last_bin; ++k) band_sum += st->prior[k];
  const int32_t frame_mean = static_cast<int32_t>(band_sum / (st->last_bin - st->first_bin + 1));
  const int32_t frame =
      (!st->first_frame && frame_mean < st->previous_frame_prior) ? prior_probability(frame_mean) : kOneQ15;
  st->previous_frame_prior = frame_mean;
  for (int k = 0; k < kBins; ++k) {
    const int64_t present = ((int64_t{local[k]} * global[k] >> 15) * frame) >> 15;
    absence[k] = static_cast<int32_t>(std::min<int64_t>(kOneQ15 - present, 32702));
  }
}

// v = gamma xi / (1 + xi) in Q10.
int64_t gain_argument(const vad_noise_state *st, int k) {
  return (int64_t{st->posterior[k]} * st->prior[k]) / (kOneQ10 + st->prior[k]);
}

void presence_probabilities(vad_noise_state *st, const int32_t *absence) {
  for (int k = 0; k < kBins; ++k) {
    if (absence[k] >= 29491) {
      st->presence[k] = 1;
      continue;
    }
    const int64_t odds = (int64_t{absence[k]} * kOneQ10) / (kOneQ15 - absence[k]);  // Q10
    const int64_t v = gain_argument(st, k);
    const int64_t decay = exp_q22(-(std::min<int64_t>(v, 1 << 20) << 12), 15);
    const int64_t t = (((odds * (kOneQ10 + st->prior[k])) >> 10) * decay) >> 15;
    st->presence[k] =
        static_cast<int32_t>(std::clamp<int64_t>((int64_t{kOneQ15} * kOneQ10) / (kOneQ10 + t), 1, kOneQ15));
  }
}

// 0.5 E1(v) in Q22 for v in Q10 (0 from v = 5 on).
int32_t half_exponential_integral(int64_t v) {
  v = std::max<int64_t>(v, 1);
  if (v >= 5120) return 0;
  if (v < 16) {
    // Small v: E1(v) = -gamma - ln v + v.
    const int64_t e1 = -2420967 - (ln_q22(static_cast<uint32_t>(v - 1), 10)) + (v << 12);
    return static_cast<int32_t>(e1 / 2);
  }
  const Tables &t = tables();
  const int i = static_cast<int>(v >> 4), frac = static_cast<int>(v & 15);
  return t.half_e1[i] + static_cast<int32_t>(((int64_t{t.half_e1[i + 1]} - t.half_e1[i]) * frac) >> 4);
}

// Log of the gain floor: proportional to sqrt(noise floor / smoothed periodogram), at most 1.
int32_t ln_gain_floor(const vad_noise_state *st, int k) {
  int64_t floor = noise_power(st, k);
  if (k >= 3 && k <= 124) floor = std::min({noise_power(st, k - 3), floor, noise_power(st, k + 3)});
  const int32_t ln_ratio = (ln64(floor) - ln64(st->floor_power[k])) / 2;
  constexpr int32_t kLnFloorScale = -9657605;  // ln 0.1: the floor sits 20 dB below the noise
  return std::min(0, kLnFloorScale + ln_ratio);
}

void compute_gains(vad_noise_state *st) {
  for (int k = st->first_bin; k <= st->last_bin; ++k) {
    if (!st->first_frame) st->floor_power[k] = (26214 * st->floor_power[k] + 6554 * st->periodogram[k]) >> 15;
  }
  for (int k = 0; k < kBins; ++k) {
    const int32_t xi = st->prior[k];
    const int64_t v = gain_argument(st, k);
    const int64_t ln_wiener =
        int64_t{ln_q22(static_cast<uint32_t>(xi - 1), 10)} - ln_q22(static_cast<uint32_t>(kOneQ10 + xi - 1), 10);
    const int64_t ln_h1 = ln_wiener + half_exponential_integral(v);
    const int64_t h1 = std::min<int64_t>(kOneQ10, exp_q22(ln_h1, 10));
    st->directed[k] = static_cast<int32_t>(std::min<int64_t>((((h1 * h1) >> 10) * st->posterior[k]) >> 10, 65535));
    const int32_t p = st->presence[k];
    const int64_t ln_gain = (p * ln_h1 + int64_t{kOneQ15 - p} * ln_gain_floor(st, k)) >> 15;
    st->gain[k] = std::min(kOneQ10, exp_q22(ln_gain, 10));
  }
}

void measure_periodogram(vad_noise_state *st) {
  for (int k = 0; k < kBins; ++k) {
    const int64_t power = int64_t{st->re[k]} * st->re[k] + int64_t{st->im[k]} * st->im[k];
    st->periodogram[k] = shift_signed(power, 2 * st->exponent - 4);
  }
}

int32_t suppressed_energy(vad_noise_state *st) {
  int64_t total = 0;
  for (int k = 0; k < kBins; ++k) {
    if (k < st->first_bin || k > st->last_bin) {
      st->re[k] = st->im[k] = 0;
      continue;
    }
    st->re[k] = static_cast<int16_t>((st->re[k] * st->gain[k]) >> 10);
    st->im[k] = static_cast<int16_t>((st->im[k] * st->gain[k]) >> 10);
    // Bins 1..127 stand for their mirrors as well.
    const int64_t twice = (k == 0 || k == kBins - 1) ? 1 : 2;
    total += twice * (int64_t{st->re[k]} * st->re[k] + int64_t{st->im[k]} * st->im[k]);
  }
  // (|X| / 4)^2 / 16 of the true spectrum, summed over 256 bins, then divided by 11.
  const int64_t energy = shift_signed(total, 2 * st->exponent - 8) / 11;
  return static_cast<int32_t>(std::min<int64_t>(energy, INT32_MAX));
}

}  // namespace

int16_t vad_noise_window_entry(int i) { return (i < 0 || i >= kHalf) ? 0 : tables().window[static_cast<size_t>(i)]; }

int vad_noise_transform(const int16_t *x, int16_t *re, int16_t *im) {
  const Tables &t = tables();
  int32_t peak = 0;
  for (int i = 0; i < VAD_NOISE_FRAME; ++i) peak = std::max(peak, std::abs(int32_t{x[i]}));
  // Bring the peak into [2^12, 2^13): the unscaled first stage and the split then stay in 16 bits.
  const int shift = peak == 0 ? 0 : leading_bits(peak) - 18;
  auto scaled = [shift](int16_t s) -> int32_t {
    return shift >= 0 ? int32_t{s} << shift : (int32_t{s} + (1 << (-shift - 1))) >> -shift;
  };
  int32_t zr[kHalf], zi[kHalf];
  for (int n = 0; n < kHalf; ++n) {
    zr[t.bit_reverse[n]] = scaled(x[2 * n]);
    zi[t.bit_reverse[n]] = scaled(x[2 * n + 1]);
  }
  for (int length = 2; length <= kHalf; length *= 2) {
    const int half = length / 2, step = VAD_NOISE_FRAME / length;
    const bool halve = length > 2;
    for (int group = 0; group < kHalf; group += length) {
      for (int j = 0; j < half; ++j) {
        const int32_t c = t.cosine[j * step], s = t.sine[j * step];
        const int a = group + j, b = a + half;
        // b * e^(-i theta)
        const int32_t tr = static_cast<int32_t>((int64_t{zr[b]} * c + int64_t{zi[b]} * s + 16384) >> 15);
        const int32_t ti = static_cast<int32_t>((int64_t{zi[b]} * c - int64_t{zr[b]} * s + 16384) >> 15);
        const int32_t ar = zr[a], ai = zi[a];
        if (halve) {
          zr[a] = (ar + tr + 1) >> 1, zi[a] = (ai + ti + 1) >> 1;
          zr[b] = (ar - tr + 1) >> 1, zi[b] = (ai - ti + 1) >> 1;
        } else {
          zr[a] = ar + tr, zi[a] = ai + ti;
          zr[b] = ar - tr, zi[b] = ai - ti;
        }
      }
    }
  }
  // Split the complex spectrum of the even/odd samples into the real signal's bins 0..128.
  for (int k = 0; k <= kHalf; ++k) {
    const int a = k % kHalf, m = (kHalf - k) % kHalf;
    const int64_t dr = int64_t{zr[a]} - zr[m], di = int64_t{zi[a]} + zi[m];
    const int64_t c = t.cosine[k], s = t.sine[k];
    const int64_t xr = (int64_t{zr[a]} + zr[m]) * 32768 + c * di - s * dr;
    const int64_t xi = (int64_t{zi[a]} - zi[m]) * 32768 - c * dr - s * di;
    re[k] = saturate16((xr + 32768) >> 16);
    im[k] = saturate16((xi + 32768) >> 16);
  }
  return 6 - shift;
}

int vad_noise_size(vad_noise_state *state, size_t *size) {
  if (size == nullptr) return 3;
  if (state == nullptr) {
    *size = sizeof(vad_noise_state);
    return 1;
  }
  if (*size < sizeof(vad_noise_state)) return 2;
  std::memset(static_cast<void *>(state), 0, sizeof *state);
  state->noise_factor = 50000;
  state->low_hz = 64;
  state->high_hz = 2560;
  state->first_bin = state->low_hz / 32 + 2;
  state->last_bin = state->high_hz / 32;
  state->window = tables().window.data();
  vad_noise_reset(state);
  return 0;
}

int vad_noise_reset(vad_noise_state *state) {
  if (state == nullptr) return 6;
  state->frames = 0;
  state->subwindow_frame = 0;
  state->subwindows_done = 0;
  state->first_frame = 1;
  for (int32_t &d : state->directed) d = kOneQ10;
  return 0;
}

int vad_noise_energy(vad_noise_state *state, const int16_t *samples, int count, int32_t *energy, int size) {
  if (count != VAD_NOISE_FRAME || size != VAD_NOISE_FRAME) {
    if (energy != nullptr) *energy = 0;
    return 3;
  }
  if (state == nullptr) return 6;
  if (samples == nullptr || energy == nullptr) return 3;
  std::memcpy(state->samples, samples, sizeof state->samples);
  int16_t windowed[VAD_NOISE_FRAME];
  window_frame(state, windowed);
  state->exponent = vad_noise_transform(windowed, state->re, state->im);
  measure_periodogram(state);
  estimate_noise(state);
  estimate_ratios(state);
  int32_t absence[kBins];
  absence_probabilities(state, absence);
  presence_probabilities(state, absence);
  compute_gains(state);
  *energy = suppressed_energy(state);
  state->first_frame = 0;
  ++state->frames;
  return 0;
}

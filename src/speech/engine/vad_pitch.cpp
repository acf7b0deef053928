// The detector's pitch front end.
#include "speech/engine/vad_pitch.h"

#include "speech/engine/vad_fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr int k_candidates = 163;
constexpr int k_bands = 26;
// Frames map onto the ring modulo 256, so a record lives until the frame 256 later overwrites it.
// The look-back of vad_pitch_next has to stay inside that span, which means results must be
// collected while frames are being analysed.
constexpr int k_pitch_ring = 256;  // frames kept: 50 behind the newest final one and 50 either side of an output
constexpr int k_lag = 50;
constexpr int k_harmonics = 12;
constexpr int32_t k_band_width_q4 = 250;   // 15.625 Hz
constexpr int32_t k_band_floor_q4 = 1000;  // 62.5 Hz
// Harmonics count only below 1251 Hz: a 70 Hz candidate sums all twelve (the last at 840 Hz), a
// 474 Hz one just two, since its third would lie at 1422 Hz.
constexpr int32_t k_harmonic_limit_q4 = 1251 * 16;
constexpr int32_t k_voiced_q28 = 53687092;  // 0.2
constexpr int32_t k_min_ratio_q15 = 22599;  // about 0.69
constexpr int32_t k_preemphasis = 32113;    // 0.98
// Q15 weights, each about 0.94 of the one before, so that higher harmonics add less to the sum.
constexpr int32_t k_weights[k_harmonics] = {32767, 30802, 28954, 27217, 25584, 24049,
                                            22606, 21249, 19974, 18776, 17649, 16590};
// Q15 taps that add up to 32768, so a constant track passes through unchanged.
constexpr int32_t k_smoothing[5] = {4096, 7168, 10240, 7168, 4096};

int32_t g_candidates_q4[k_candidates];  // 70 Hz upward, 1 Hz apart at first, widening
int16_t g_window_16k[800];
int16_t g_window_8k[400];

// Spaces the candidates geometrically from 70 to 474 Hz, a step of about 1.2 percent: 0.8 Hz at
// the bottom, over 5 Hz at the top. Must have run before a frame is analysed; the tables are not
// written afterwards.
void build_pitch_tables() {
  const double ratio = std::pow(474.0 / 70.0, 1.0 / (k_candidates - 1));
  for (int i = 0; i < k_candidates; ++i)
    g_candidates_q4[i] = static_cast<int32_t>(std::lround(70.0 * std::pow(ratio, i) * 16));
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 800; ++i)
    g_window_16k[i] = static_cast<int16_t>(std::lround(32767.0 * (0.54 - 0.46 * std::cos(2 * pi * i / 799))));
  for (int i = 0; i < 400; ++i)
    g_window_8k[i] = static_cast<int16_t>(std::lround(32767.0 * (0.54 - 0.46 * std::cos(2 * pi * i / 399))));
}

// The clamp matters at the top: 474 Hz is 7584 in Q4, and (7584 - 1000) / 250 gives 26, which is
// folded into band 25.
int band_of(int32_t f_q4) { return std::clamp((f_q4 - k_band_floor_q4) / k_band_width_q4, 0, k_bands - 1); }

}  // namespace

// Named, not anonymous: the tracker's record below holds these.
namespace vad_pitch_detail {

// One frame's record, filled in stages: analysis writes the scores, voicing and path,
// finalise_oldest the pitch, then the two filters their own fields. Separate fields keep a filter
// from reading its own output as input.
struct frame_state {
  int64_t score[k_bands];
  int32_t freq_q4[k_bands];
  // Accumulated path score per band; -1 marks a band that no path reaches.
  int64_t cum[k_bands];
  // Band of the previous frame that the path into this band came from; the walk back follows it.
  int8_t pred[k_bands];
  int32_t pitch_q4;  // final
  int32_t voicing_q28;
  // Length of the unvoiced run just before this frame, not counting the frame itself.
  int unvoiced_before;
  int32_t median_pitch, median_voicing;
  int32_t smooth_pitch, smooth_voicing;
};

}  // namespace vad_pitch_detail

// Frames pass through the stages analysed, final, median, smoothed and delivered. The counters
// hold how many frames have finished each stage, so analysed >= final_count >= medians >= smoothed
// >= delivered.
struct vad_pitch {
  int rate;
  int length;
  int points;
  const int16_t *window;
  vad_pitch_detail::frame_state *frames;  // k_pitch_ring
  int32_t *scratch;
  int analysed, final_count, medians, smoothed, delivered;
  int unvoiced_run;
};

namespace {

// Room for the samples, the real and imaginary parts, the 64-bit power spectrum (two words per
// bin) and the magnitudes, in the order vad_pitch_analyse carves them up; change both together.
constexpr size_t k_scratch_words = 3 * VAD_FFT_MAX + 2 * (VAD_FFT_MAX / 2 + 1) + VAD_FFT_MAX / 2 + 1;

vad_pitch_detail::frame_state &at(vad_pitch *s, int frame) { return s->frames[frame % k_pitch_ring]; }

// On a tie the lower band wins; if no band has a path, the answer is band 0.
int best_band(const vad_pitch_detail::frame_state &f) {
  int best = 0;
  for (int k = 1; k < k_bands; ++k) {
    if (f.cum[k] > f.cum[best]) best = k;
  }
  return best;
}

// Smaller over larger in Q15, whatever the order of the arguments: 1600 and 2000 give 26214, equal
// values 32768.
int32_t ratio_q15(int32_t a, int32_t b) {
  const int32_t lo = std::min(a, b);
  const int32_t hi = std::max(a, b);
  return hi <= 0 ? 0 : static_cast<int32_t>((static_cast<int64_t>(lo) << 15) / hi);
}

// The frequency of a candidate refined on its strongest harmonic: the peak of a parabola
// through that harmonic's bin and its neighbours, within half a bin. A bin is 15.625 Hz wide, so
// the bin alone would place a low pitch only within several percent.
int32_t refine(int32_t freq_q4, const uint32_t *mag, int bins) {
  int best_h = 1;
  int64_t best = -1;
  for (int h = 1; h <= k_harmonics && h * freq_q4 < k_harmonic_limit_q4; ++h) {
    // Rounds to the nearest bin; 1000 Hz, the tenth harmonic of 100 Hz, is 16000 in Q4 and falls
    // on bin 64.
    const int bin = (h * freq_q4 + k_band_width_q4 / 2) / k_band_width_q4;
    if (bin <= 0 || bin + 1 >= bins) continue;
    const int64_t weighted = static_cast<int64_t>(mag[bin]) * k_weights[h - 1];
    if (weighted > best) best = weighted, best_h = h;
  }
  const int bin = (best_h * freq_q4 + k_band_width_q4 / 2) / k_band_width_q4;
  if (best < 0 || bin <= 0 || bin + 1 >= bins) return freq_q4;
  const int64_t left = mag[bin - 1], centre = mag[bin], right = mag[bin + 1];
  const int64_t curve = left - 2 * centre + right;
  // Without a true peak the parabola has no usable maximum, so the candidate stays as it was. With
  // 60, 100, 80 the curve is -60 and the offset 170/1024 of a bin upward.
  if (centre < left || centre < right || curve >= 0) return freq_q4;
  // Offset from the bin in 1/1024 bins, within half a bin.
  const int64_t offset = std::clamp<int64_t>((left - right) * 512 / curve, -512, 512);
  // Dividing by the harmonic number shrinks the error too: a quarter bin at the tenth harmonic
  // moves the pitch by only about 0.4 Hz.
  return static_cast<int32_t>((bin * 1024 + offset) * k_band_width_q4 / (1024 * best_h));
}

// Harmonic summation over the candidates; the magnitude spectrum is in mag (bins of 15.625 Hz).
int32_t score_bands(vad_pitch_detail::frame_state &f, const uint32_t *mag, int bins) {
  for (int k = 0; k < k_bands; ++k) {
    f.score[k] = 0;
    // A band where no candidate scores keeps its centre frequency, so that track still has a
    // positive value to compare.
    f.freq_q4[k] = k_band_floor_q4 + k * k_band_width_q4 + k_band_width_q4 / 2;
  }
  int64_t best_score = 0;
  // Stays at 70 Hz for a silent spectrum; the caller divides by the result, so it must not be
  // zero.
  int32_t best = 70 * 16;
  for (int c = 0; c < k_candidates; ++c) {
    const int32_t freq = g_candidates_q4[c];
    int64_t score = 0;
    for (int h = 1; h <= k_harmonics && h * freq < k_harmonic_limit_q4; ++h) {
      const int bin = (h * freq + k_band_width_q4 / 2) / k_band_width_q4;
      if (bin < bins) score += (static_cast<int64_t>(mag[bin]) * k_weights[h - 1]) >> 15;
    }
    const int band = band_of(freq);
    if (score > f.score[band]) {
      f.score[band] = score;
      f.freq_q4[band] = freq;
    }
    if (score > best_score) {
      best_score = score;
      best = freq;
    }
  }
  for (int k = 0; k < k_bands; ++k) {
    if (f.score[k] > 0) f.freq_q4[k] = refine(f.freq_q4[k], mag, bins);
  }
  return best_score > 0 ? refine(best, mag, bins) : best;
}

// Normalised correlation of the signal with itself shifted by lag, in Q28; a lag outside the
// window counts as unvoiced.
int32_t voicing_of(const int32_t *x, int length, int lag) {
  if (lag <= 0 || lag >= length) return 0;
  int64_t xy = 0, xx = 0, yy = 0;
  for (int i = 0; i + lag < length; ++i) {
    xy += static_cast<int64_t>(x[i]) * x[i + lag];
    xx += static_cast<int64_t>(x[i]) * x[i];
    yy += static_cast<int64_t>(x[i + lag]) * x[i + lag];
  }
  // Scale the three sums alike until the product of the energies fits 63 bits.
  while (xx >= (int64_t{1} << 30) || yy >= (int64_t{1} << 30)) xx >>= 1, yy >>= 1, xy /= 2;
  // The constant pulls faint signals towards zero: with all three sums at 16000 the result is
  // about 0.71 instead of 1.
  const uint64_t energy = static_cast<uint64_t>(xx) * static_cast<uint64_t>(yy) + 256000000u;
  const uint32_t root = vad_isqrt64(energy);
  if (root == 0) return 0;
  const int64_t v = xy * (int64_t{1} << 28) / root;
  return static_cast<int32_t>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30));
}

// One forward step of a best-path search over the bands. A path moves at most one band per frame;
// needs the frame's scores, voicing and unvoiced_before, and the previous frame's record.
void track(vad_pitch *s, int t) {
  vad_pitch_detail::frame_state &f = at(s, t);
  // A voiced frame after ten or more unvoiced ones starts the track afresh.
  const bool restart = f.voicing_q28 >= k_voiced_q28 && f.unvoiced_before >= 10;
  for (int k = 0; k < k_bands; ++k) {
    f.pred[k] = static_cast<int8_t>(k);
    if (t == 0) {
      f.cum[k] = f.score[k] >> 5;
      continue;
    }
    const vad_pitch_detail::frame_state &p = at(s, t - 1);
    const int lo = std::max(0, k - 1);
    const int hi = std::min(k_bands - 1, k + 1);
    if (restart) {
      int best = lo;
      for (int j = lo + 1; j <= hi; ++j) {
        if (p.cum[j] > p.cum[best]) best = j;
      }
      // The sum starts over, but the link back remains so that earlier frames can still be traced
      // through this one.
      f.pred[k] = static_cast<int8_t>(best);
      f.cum[k] = f.score[k] >> 5;
      continue;
    }
    f.cum[k] = -1;
    for (int j = lo; j <= hi; ++j) {
      const int32_t r = ratio_q15(p.freq_q4[j], f.freq_q4[k]);
      if (r <= k_min_ratio_q15 || p.cum[j] < 0) continue;
      // A frequency jump costs score in proportion: 64000 at a ratio of 0.9 adds 1799, at a ratio
      // of 1 it adds 2000.
      const int64_t cum = p.cum[j] + (((r * f.score[k]) >> 15) >> 5);
      if (cum > f.cum[k]) {
        f.cum[k] = cum;
        f.pred[k] = static_cast<int8_t>(j);
      }
    }
  }
}

// Makes the oldest non-final frame final by walking back from the newest frame's best band.
void finalise_oldest(vad_pitch *s) {
  // Needs at least one frame that is not yet final. Later frames thus help decide the oldest one,
  // up to 49 of them during analysis.
  const int newest = s->analysed - 1;
  int band = best_band(at(s, newest));
  for (int t = newest; t > s->final_count; --t) {
    band = at(s, t).pred[band];
    // The fifth frame of an unvoiced run, or the voiced frame after a run of four, drops the link
    // and takes its own best band, so the path beyond the gap does not dictate the one before it.
    if (at(s, t - 1).unvoiced_before == 4) band = best_band(at(s, t - 1));
  }
  vad_pitch_detail::frame_state &f = at(s, s->final_count);
  f.pitch_q4 = f.freq_q4[band];
  ++s->final_count;
}

int32_t median5(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  int32_t v[5] = {a, b, c, d, e};
  std::sort(v, v + 5);
  return v[2];
}

// Filters frames whose neighbours n-2..n+2 exist; the first two and, at the close, the last two
// are copied.
template <typename Filter>
void filter_frames(int *done, int available, bool closing, Filter filter) {
  while (*done < available) {
    const int n = *done;
    const bool edge = n < 2 || n + 2 >= available;
    // With five frames available, 0 and 1 are copied, 2 is filtered and 3 waits for a later frame;
    // closing copies 3 and 4.
    if (edge && n >= 2 && !closing) return;
    filter(n, edge);
    ++*done;
  }
}

void median_of(vad_pitch *s, int n, bool copy) {
  vad_pitch_detail::frame_state &f = at(s, n);
  if (copy) {
    f.median_pitch = f.pitch_q4;
    f.median_voicing = f.voicing_q28;
    return;
  }
  f.median_pitch =
      median5(at(s, n - 2).pitch_q4, at(s, n - 1).pitch_q4, f.pitch_q4, at(s, n + 1).pitch_q4, at(s, n + 2).pitch_q4);
  f.median_voicing = median5(at(s, n - 2).voicing_q28, at(s, n - 1).voicing_q28, f.voicing_q28,
                             at(s, n + 1).voicing_q28, at(s, n + 2).voicing_q28);
}

void weight_of(vad_pitch *s, int n, bool copy) {
  vad_pitch_detail::frame_state &f = at(s, n);
  if (copy) {
    f.smooth_pitch = f.median_pitch;
    f.smooth_voicing = f.median_voicing;
    return;
  }
  int64_t p = 0, v = 0;
  for (int i = 0; i < 5; ++i) {
    p += static_cast<int64_t>(k_smoothing[i]) * at(s, n - 2 + i).median_pitch;
    v += static_cast<int64_t>(k_smoothing[i]) * at(s, n - 2 + i).median_voicing;
  }
  f.smooth_pitch = static_cast<int32_t>((p + 16384) >> 15);
  f.smooth_voicing = static_cast<int32_t>((v + 16384) >> 15);
}

void smooth(vad_pitch *s, bool closing) {
  filter_frames(&s->medians, s->final_count, closing, [s](int n, bool copy) { median_of(s, n, copy); });
  // The second filter may treat its tail as the end only once the first has no more medians to
  // deliver.
  const bool medians_done = closing && s->medians == s->final_count;
  filter_frames(&s->smoothed, s->medians, medians_done, [s](int n, bool copy) { weight_of(s, n, copy); });
}

}  // namespace

int vad_pitch_create(vad_pitch **out, vad_pool *pool, int rate) {
  static std::once_flag once;
  std::call_once(once, build_pitch_tables);
  if (out == nullptr || pool == nullptr || (rate != 8000 && rate != 16000)) return 2;
  *out = nullptr;
  auto *s = static_cast<vad_pitch *>(vad_pool_alloc_bytes(pool, sizeof(vad_pitch)));
  if (s == nullptr) return 4;
  // Clears the stage counters, so a new state works without a reset.
  std::memset(s, 0, sizeof *s);
  s->rate = rate;
  s->length = rate == 16000 ? 800 : 400;
  // Both rates give a 50 ms window and bins of 15.625 Hz, so the band and harmonic constants serve
  // either.
  s->points = rate == 16000 ? 1024 : 512;
  s->window = rate == 16000 ? g_window_16k : g_window_8k;
  s->frames = static_cast<vad_pitch_detail::frame_state *>(
      vad_pool_alloc_bytes(pool, sizeof(vad_pitch_detail::frame_state) * k_pitch_ring));
  s->scratch = s->frames == nullptr
                   ? nullptr
                   : static_cast<int32_t *>(vad_pool_alloc_bytes(pool, sizeof(int32_t) * k_scratch_words));
  // Also catches a failed ring allocation, since scratch is then left null; destroy skips
  // whichever pointers are null.
  if (s->scratch == nullptr) {
    vad_pitch_destroy(s, pool);
    return 4;
  }
  *out = s;
  return 0;
}

void vad_pitch_destroy(vad_pitch *state, vad_pool *pool) {
  if (state == nullptr) return;
  if (state->scratch != nullptr) vad_pool_free(pool, state->scratch);
  if (state->frames != nullptr) vad_pool_free(pool, state->frames);
  vad_pool_free(pool, state);
}

// The ring keeps its old contents: frame 0 looks at no predecessor, and records are rewritten
// before they are read.
void vad_pitch_reset(vad_pitch *s) {
  s->analysed = s->final_count = s->medians = s->smoothed = s->delivered = 0;
  s->unvoiced_run = 0;
}

int vad_pitch_analyse(vad_pitch *s, const int16_t *window) {
  if (s == nullptr || window == nullptr) return 2;
  int32_t *x = s->scratch;
  int32_t *re = x + VAD_FFT_MAX;
  int32_t *im = re + VAD_FFT_MAX;
  auto *power = reinterpret_cast<int64_t *>(im + VAD_FFT_MAX);
  auto *mag = reinterpret_cast<uint32_t *>(power + VAD_FFT_MAX / 2 + 1);
  int64_t total = 0;
  for (int i = 0; i < s->length; ++i) total += window[i];
  const int32_t mean = static_cast<int32_t>(total * 64 / s->length);
  // Starting from the first sample instead of zero avoids an artificial step at the window's edge.
  int64_t previous = window[0] * 64 - mean;
  for (int i = 0; i < s->length; ++i) {
    const int64_t v = window[i] * 64 - mean;
    const int64_t y = v - ((previous * k_preemphasis) >> 15);
    previous = v;
    x[i] = static_cast<int32_t>((y * s->window[i]) >> 15);
  }
  int shift = 0;
  vad_fft_power(x, s->length, s->points, re, im, power, &shift);
  for (int k = 0; k <= s->points / 2; ++k) mag[k] = vad_isqrt64(static_cast<uint64_t>(power[k]));

  const int t = s->analysed;
  vad_pitch_detail::frame_state &f = at(s, t);
  const int32_t best_q4 = score_bands(f, mag, s->points / 2 + 1);
  // The voicing is measured on the plain samples, mean removed.
  for (int i = 0; i < s->length; ++i) x[i] = window[i] - static_cast<int32_t>(total / s->length);
  // The lag is the pitch period rounded to samples: 100 Hz at 16000 gives 256000 / 1600 = 160.
  f.voicing_q28 = voicing_of(x, s->length, (s->rate * 16 + best_q4 / 2) / best_q4);
  // Stored before the run is updated, and before track, which uses it to detect a restart.
  f.unvoiced_before = s->unvoiced_run;
  s->unvoiced_run = f.voicing_q28 < k_voiced_q28 ? s->unvoiced_run + 1 : 0;
  track(s, t);
  ++s->analysed;
  while (s->analysed - s->final_count >= k_lag) finalise_oldest(s);
  smooth(s, false);
  return 0;
}

// Returns 0 with a value, 2 for a null pointer, 6 when closing has delivered everything and 7 when
// more frames are needed. Closing settles the remaining frames from what is there, so it belongs
// after the last analysis.
int vad_pitch_next(vad_pitch *s, int closing, vad_pitch_value *out) {
  if (s == nullptr || out == nullptr) return 2;
  if (closing) {
    while (s->final_count < s->analysed) finalise_oldest(s);
    smooth(s, true);
  }
  const int n = s->delivered;
  if (closing && n >= s->analysed) return 6;
  // Fifty smoothed frames must follow the one delivered; with the delays of the path search and
  // both filters, frame 0 comes out after 104 analysed frames.
  if (n >= s->smoothed || (!closing && s->smoothed - n <= k_lag)) return 7;
  const int first = std::max(0, n - k_lag);
  const int last = std::min(s->smoothed - 1, n + k_lag);
  int64_t voiced_sum = 0, all_sum = 0;
  int voiced = 0;
  for (int i = first; i <= last; ++i) {
    const vad_pitch_detail::frame_state &f = at(s, i);
    all_sum += f.smooth_pitch;
    if (f.smooth_voicing > k_voiced_q28) voiced_sum += f.smooth_pitch, ++voiced;
  }
  // The mean is taken over voiced neighbours, or over the whole span when none is voiced.
  const int64_t sum = voiced > 0 ? voiced_sum : all_sum;
  const int count = voiced > 0 ? voiced : last - first + 1;
  const vad_pitch_detail::frame_state &f = at(s, n);
  // The frame's pitch over the mean pitch around it, Q15, moved to the record's range.
  const int64_t relative = sum <= 0 ? 32768 : (static_cast<int64_t>(f.smooth_pitch) * count << 15) / sum;
  // In Q15 this is 50 times the ratio minus 40: a pitch equal to the mean gives 327680 (10), one
  // 20 percent above it about 20.
  out->pitch = static_cast<int32_t>(std::clamp<int64_t>(relative * 50 - 1310720, INT32_MIN, INT32_MAX));
  // Voicing times 20 in Q15: full voicing of 1 gives 655360.
  out->voicing = (f.smooth_voicing >> 11) * 5;
  out->frame = n;
  out->hz_q4 = f.smooth_pitch;
  out->voicing_q28 = f.smooth_voicing;
  ++s->delivered;
  return 0;
}

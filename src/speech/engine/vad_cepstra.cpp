// The detector's cepstral front end and the feature record quantiser.
#include "speech/engine/vad_cepstra.h"

#include "speech/engine/vad_fft.h"
#include "speech/engine/vad_fixed.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr int k_filters = 24;
constexpr int32_t k_preemphasis = 31785;  // 0.97 in Q15
constexpr int32_t k_c0_scale = 9459;      // 32768 / sqrt(12)
constexpr int k_settle_frames = 200;
constexpr int k_first_normalised = 49;
constexpr int32_t k_initial_prior[VAD_CEP_DIMS] = {-10361437, 10091826,  32823988, 1278196, 54500300,
                                                   -10806252, 30181988,  -3161310, 1802086, 16132785,
                                                   11805101,  -10297575, 125811784};

}  // namespace

// Named, not anonymous: the detector's record below holds a pointer to it.
namespace vad_cepstra_detail {

// Per-rate tables: window, mel filter of each bin and its weight toward the filter below, DCT.
struct rate_tables {
  int frame;
  int points;
  int16_t window[400];
  int8_t filter[257];   // the filter a bin belongs to (1..24; 0 or 25: outside every filter)
  int16_t weight[257];  // Q15 share that goes to the filter below
};

}  // namespace vad_cepstra_detail

namespace {

vad_cepstra_detail::rate_tables g_tables[2];  // 8000 Hz, 16000 Hz
int16_t g_dct[12][k_filters];
const int16_t k_quant_scale[15] = {9075, 9075, 9075, 9075, 9075, 8712, 8712, 8712,
                                   8712, 9075, 9075, 9075, 8420, 7971, 8420};
int32_t g_log_table[4096];  // round(2^28 ln(1 + a/32))

double mel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }

// Spaces the 24 overlapping filters evenly on the mel scale. position counts filter spacings: at
// 8000 Hz, bin 32 is 1000 Hz and lies at about 11.65, so it belongs to filter 12 and gives about
// 35 percent of its power to filter 11.
void build_rate(vad_cepstra_detail::rate_tables *t, int rate) {
  const double pi = std::acos(-1.0);
  t->frame = rate == 16000 ? 400 : 200;
  t->points = rate == 16000 ? 512 : 256;
  for (int i = 0; i < t->frame; ++i) {
    t->window[i] = static_cast<int16_t>(std::lround(32767.0 * (0.54 - 0.46 * std::cos(2 * pi * i / (t->frame - 1)))));
  }
  const double top = mel(rate / 2.0);
  const double spacing = top / (k_filters + 1);
  for (int k = 0; k <= t->points / 2; ++k) {
    const double position = mel(k * static_cast<double>(rate) / t->points) / spacing;
    const int below = static_cast<int>(std::floor(position));
    t->filter[k] = static_cast<int8_t>(std::min(below + 1, k_filters + 1));
    t->weight[k] = static_cast<int16_t>(std::lround((1.0 - (position - below)) * 32767.0));
  }
}

void build_cepstra_tables() {
  build_rate(&g_tables[0], 8000);
  build_rate(&g_tables[1], 16000);
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < k_filters; ++j) {
      const double v = std::sqrt(2.0 / k_filters) * std::cos(pi * (i + 1) * (j + 0.5) / k_filters) / 4.0;
      g_dct[i][j] = static_cast<int16_t>(std::lround(v * 32768.0));
    }
  }
  for (int a = 0; a < 4096; ++a) g_log_table[a] = static_cast<int32_t>(std::lround(268435456.0 * std::log1p(a / 32.0)));
}

// Builds the tables on the first call; call_once keeps detectors created on different threads from
// filling them at the same time. A rate other than 16000 selects the 8000 Hz tables, so
// vad_cepstra_create checks the rate first.
const vad_cepstra_detail::rate_tables *tables_for(int rate) {
  static std::once_flag once;
  std::call_once(once, build_cepstra_tables);
  return &g_tables[rate == 16000 ? 1 : 0];
}

int32_t saturate32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// ln(value + 1) in Q22 for a 64-bit value.
int32_t ln64_q22(uint64_t value) {
  // Halves the value until it is below 2^31 and passes the count on for the logarithm to make up:
  // 2^40 takes ten steps and goes in as 2^30 with -10.
  int down = 0;
  while (value >= (uint64_t{1} << 31)) value >>= 1, ++down;
  return ln_q22(static_cast<uint32_t>(value), -down);
}

}  // namespace

struct vad_cepstra {
  const vad_cepstra_detail::rate_tables *tables;
  int32_t *records;  // VAD_CEP_RING x 16
  int32_t *vectors;  // VAD_CEP_VECTORS x 13
  int32_t *scratch;  // frame samples, transform parts and spectrum
  int produced;
  int normalised;
  // Long-term mean that survives a reset; sum collects the deviations from it, each shifted down
  // by 9 bits.
  int32_t prior[VAD_CEP_DIMS];
  int32_t mean[VAD_CEP_DIMS];
  int64_t sum[VAD_CEP_DIMS];
  int count;
};

namespace {

constexpr size_t k_scratch_words = 3 * VAD_FFT_MAX + 2 * (VAD_FFT_MAX / 2 + 1);

int32_t *record_at(const vad_cepstra *s, int frame) { return s->records + (frame % VAD_CEP_RING) * VAD_RECORD_WORDS; }

// Moves from the prior toward the observed average. A factor of 512 undoes the 9-bit shift in sum
// and gives the full average; a smaller one stays nearer the prior. count must not be 0.
void update_mean(vad_cepstra *s, int factor) {
  for (int d = 0; d < VAD_CEP_DIMS; ++d) s->mean[d] = saturate32(s->prior[d] + s->sum[d] / s->count * factor);
}

// Advances by one record, oldest first. vad_cepstra_analyse starts calling it at the 50th frame,
// so while input is open record n is ready once n + 50 frames are produced.
void normalise_next(vad_cepstra *s) {
  if (s->normalised >= s->produced) return;
  int32_t *r = record_at(s, s->normalised++);
  for (int d = 0; d < VAD_CEP_DIMS; ++d) r[d] = saturate32(static_cast<int64_t>(r[d]) - s->mean[d]);
}

// The 24 log filter energies (Q22) of the frame.
void filter_energies(vad_cepstra *s, const int16_t *window, int32_t *log_energy, int32_t *logs) {
  const vad_cepstra_detail::rate_tables *t = s->tables;
  int32_t *x = s->scratch;
  int32_t *re = x + VAD_FFT_MAX;
  int32_t *im = re + VAD_FFT_MAX;
  auto *power = reinterpret_cast<int64_t *>(im + VAD_FFT_MAX);
  int64_t total = 0;
  int64_t energy = 0;
  for (int i = 0; i < t->frame; ++i) {
    total += window[i];
    energy += static_cast<int64_t>(window[i]) * window[i];
  }
  *log_energy = ln64_q22(static_cast<uint64_t>(energy));
  const int32_t dc = static_cast<int32_t>(total / t->frame);
  // Treats the sample before the window as equal to the first, which avoids a jump at the start:
  // the first pre-emphasised value is 3 percent of the sample.
  int32_t previous = window[0] - dc;
  for (int i = 0; i < t->frame; ++i) {
    const int64_t v = static_cast<int64_t>(window[i] - dc) * 16;  // four more bits for the pre-emphasis
    const int64_t y = v - (static_cast<int64_t>(previous) * 16 * k_preemphasis >> 15);
    previous = window[i] - dc;
    x[i] = static_cast<int32_t>(y * t->window[i] >> 15);
  }
  int shift = 0;
  vad_fft_power(x, t->frame, t->points, re, im, power, &shift);
  uint64_t bank[k_filters + 2] = {};
  // Back to the samples' scale: power * 2^(2 shift - 8), kept within 64 bits.
  const int scale = 2 * shift - 8;
  // Doubling the data quadruples the power, hence twice the shift; the 8 takes out the factor 16
  // applied to the samples, squared. A shift of 3 moves the power down by 2 bits, a shift of 6 up
  // by 4.
  for (int k = 0; k <= t->points / 2; ++k) {
    uint64_t p = static_cast<uint64_t>(power[k]);
    if (scale < 0) {
      p >>= -scale;
    } else {
      const int up = std::min(scale, 20);
      p = p > ((uint64_t{1} << 62) >> up) ? uint64_t{1} << 62 : p << up;
    }
    const uint64_t low = (p >> 15) * static_cast<uint64_t>(t->weight[k]);
    // Takes the remainder rather than a second product, so both shares add up to the same total
    // whatever the weight. Entries 0 and 25 collect what lies outside the filters and are not
    // read.
    bank[t->filter[k]] += (p >> 15) * 32767 - low;
    if (t->filter[k] > 0) bank[t->filter[k] - 1] += low;
  }
  for (int m = 0; m < k_filters; ++m) logs[m] = ln64_q22(bank[m + 1] >> 15);
}

}  // namespace

int vad_cepstra_create(vad_cepstra **out, vad_pool *pool, int rate) {
  if (out == nullptr || pool == nullptr || (rate != 8000 && rate != 16000)) return 2;
  *out = nullptr;
  auto *s = static_cast<vad_cepstra *>(vad_pool_alloc_bytes(pool, sizeof(vad_cepstra)));
  if (s == nullptr) return 4;
  std::memset(s, 0, sizeof *s);
  s->tables = tables_for(rate);
  s->records = static_cast<int32_t *>(vad_pool_alloc_bytes(pool, sizeof(int32_t) * VAD_CEP_RING * VAD_RECORD_WORDS));
  s->vectors =
      s->records == nullptr
          ? nullptr
          : static_cast<int32_t *>(vad_pool_alloc_bytes(pool, sizeof(int32_t) * VAD_CEP_VECTORS * VAD_CEP_DIMS));
  s->scratch = s->vectors == nullptr
                   ? nullptr
                   : static_cast<int32_t *>(vad_pool_alloc_bytes(pool, sizeof(int32_t) * k_scratch_words));
  // Each allocation is skipped once one before it failed, so a null scratch stands for a failure
  // of any of the three. vad_cepstra_destroy then frees what was obtained, relying on the memset
  // for null pointers.
  if (s->scratch == nullptr) {
    vad_cepstra_destroy(s, pool);
    return 4;
  }
  std::memcpy(s->prior, k_initial_prior, sizeof s->prior);
  std::memcpy(s->mean, k_initial_prior, sizeof s->mean);
  *out = s;
  return 0;
}

void vad_cepstra_destroy(vad_cepstra *state, vad_pool *pool) {
  if (state == nullptr) return;
  if (state->scratch != nullptr) vad_pool_free(pool, state->scratch);
  if (state->vectors != nullptr) vad_pool_free(pool, state->vectors);
  if (state->records != nullptr) vad_pool_free(pool, state->records);
  vad_pool_free(pool, state);
}

void vad_cepstra_reset(vad_cepstra *s) {
  // Moves the prior by 102/512, about a fifth of the way: an average deviation of 1000000 is held
  // as 1953 and adds 199206. Short runs leave the prior as it was, and the test also rules out a
  // division by 0.
  if (s->count > 80) {
    for (int d = 0; d < VAD_CEP_DIMS; ++d) s->prior[d] = saturate32(s->prior[d] + s->sum[d] / s->count * 102);
  }
  std::memcpy(s->mean, s->prior, sizeof s->mean);
  std::memset(s->sum, 0, sizeof s->sum);
  s->count = 0;
  s->produced = s->normalised = 0;
}

int vad_cepstra_analyse(vad_cepstra *s, const int16_t *window, int32_t *log_energy) {
  if (s == nullptr || window == nullptr || log_energy == nullptr) return 2;
  int32_t logs[k_filters];
  filter_energies(s, window, log_energy, logs);
  int32_t c[VAD_CEP_DIMS];
  int64_t log_sum = 0;
  for (int j = 0; j < k_filters; ++j) log_sum += logs[j];
  for (int i = 0; i < 12; ++i) {
    int64_t acc = 0;
    for (int j = 0; j < k_filters; ++j) acc += static_cast<int64_t>(g_dct[i][j]) * logs[j];
    c[i] = saturate32((acc >> 15) * 4);
  }
  // A quarter of the scale of c1 to c12, which deliver_features makes up for. With all 24 logs at
  // 1.0, 4194304 in Q22, the result is 7264512, or 6.93 in Q20.
  c[12] = saturate32(log_sum / 4 * k_c0_scale / 32768);

  const int frame = s->produced++;
  // The raw copy stays unnormalised for the detector, while the record in the other ring has the
  // mean subtracted later.
  std::memcpy(s->vectors + (frame % VAD_CEP_VECTORS) * VAD_CEP_DIMS, c, sizeof c);
  int32_t *r = record_at(s, frame);
  std::memcpy(r, c, sizeof c);
  r[13] = r[14] = r[15] = 0;
  for (int d = 0; d < VAD_CEP_DIMS; ++d) s->sum[d] += (static_cast<int64_t>(c[d]) - s->prior[d]) >> 9;
  ++s->count;
  if (s->produced < k_settle_frames) {
    if (s->count > k_first_normalised) {
      // The weight of the observed mean grows with the frames: 358/512, about 0.7, at frame 50 and
      // 510/512 at 199, so the change to 512 at 200 is hardly a step.
      update_mean(s, (s->produced * 2097 + 629146) >> 11);
      normalise_next(s);
    }
  } else {
    update_mean(s, 512);
    normalise_next(s);
  }
  return 0;
}

// Uses the last mean computed. Input shorter than 50 frames has not reached update_mean, so its
// records are normalised with the prior. Calling again without new frames changes nothing.
void vad_cepstra_close(vad_cepstra *s) {
  while (s->normalised < s->produced) normalise_next(s);
}

// Besides frames not normalised yet, overwritten ones are refused: with 1500 produced, frames
// below 476 give 7.
int vad_cepstra_record(const vad_cepstra *s, int frame, int32_t *words) {
  if (frame < 0 || frame >= s->normalised || frame < s->produced - VAD_CEP_RING) return 7;
  std::memcpy(words, record_at(s, frame), sizeof(int32_t) * VAD_RECORD_WORDS);
  return 0;
}

int vad_cepstra_set_word15(vad_cepstra *s, int frame, int32_t value) {
  if (frame < 0 || frame >= s->produced || frame < s->produced - VAD_CEP_RING) return 7;
  record_at(s, frame)[15] = value;
  return 0;
}

int vad_cepstra_frames(const vad_cepstra *s) { return s->produced; }

const int32_t *vad_cepstra_newest(const vad_cepstra *s) {
  if (s->produced == 0) return nullptr;
  return s->vectors + ((s->produced - 1) % VAD_CEP_VECTORS) * VAD_CEP_DIMS;
}

void vad_record_quantise(const int32_t *words, int8_t *out) {
  // Called for its effect of building g_log_table; the rate does not matter here.
  tables_for(16000);
  for (int i = 0; i < 15; ++i) {
    const int64_t w = words[i];
    const int64_t a = std::min<int64_t>((w < 0 ? -w : w) >> 10, 4095);
    // Cepstra arrive in Q15, so a counts 32nds of 1.0. A c1 of 1.0 gives a = 32, a table value of
    // 11356 after the shift and q = 24; -1.0 gives -24, as the sign is put back afterwards.
    int64_t q = ((g_log_table[a] >> 14) * k_quant_scale[i]) >> 22;
    q = std::min<int64_t>(q, 127);
    out[i] = static_cast<int8_t>(w < 0 ? -q : q);
  }
  out[15] = static_cast<int8_t>(static_cast<uint32_t>(words[15] >> 11) & 0xff);
}

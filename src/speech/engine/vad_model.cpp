// The detector's speech-model check.
#include "speech/engine/vad_model.h"

#include "speech/engine/vad_cepstra.h"
#include "speech/engine/vad_fixed.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr int k_components = 16;
constexpr int k_score_ring = 1024;
constexpr int k_cache = 2048;
constexpr int32_t k_start = -2013265920;
constexpr int32_t k_frame_threshold = -4185;
constexpr int32_t k_second_half_q15 = 13106;  // 0.4
constexpr int32_t k_first_half_q15 = 26213;   // 0.8
constexpr int k_tail_frames = 15;
constexpr double k_units_per_nat = 512.0;  // a component score of 512 is one nat
constexpr int32_t k_detector_prior[VAD_CEP_DIMS] = {-20237, 19711, 64109, 2496,  106446, -21106, 58949,
                                                    -6174,  3520,  31509, 23057, -20112, 245726};

// Deviations of the mean-normalised cepstra (c1..c12 >> 7, c0 >> 5, as the records carry them)
// observed on the sample clips (speech with its pauses) and on white noise. Each model scales
// every dimension so that speech deviates by about k_speech_spread; the energy term deviates
// alike in both models, so loudness alone never decides.
constexpr double k_speech_deviation[VAD_CEP_DIMS] = {210000, 115000, 155000, 130000, 125000, 140000, 100000,
                                                     70000,  50000,  35000,  40000,  55000,  780000};
constexpr double k_noise_deviation[VAD_CEP_DIMS] = {20000, 21000, 20000, 18000, 17500, 18500, 17700,
                                                    16800, 17200, 16800, 16900, 15800, 780000};
constexpr double k_speech_spread = 4000;
// The speech mixture is broader than the clips: other voices and words vary more than four
// clips of one voice do, and a broad speech model keeps steady noise clearly on the noise side.
constexpr double k_speech_breadth = 1.6;

struct mixture {
  int16_t mean[k_components][VAD_CEP_DIMS];
  int32_t inverse[k_components][VAD_CEP_DIMS];  // 2^21 / deviation: (t >> 16) is 32 deviations
  int32_t constant[k_components];
  int16_t scale[VAD_CEP_DIMS];
};

mixture g_speech;
mixture g_noise;
int32_t g_log_add[256];  // log(1 + e^-u) in score units, u = index / 4 nats

// Components spread their deviation from 0.6 to 1.6 times the observed one, equal weights.
void build_mixture(mixture *m, const double *deviation, double breadth) {
  for (int d = 0; d < VAD_CEP_DIMS; ++d)
    m->scale[d] = static_cast<int16_t>(std::lround(32768.0 * k_speech_spread / k_speech_deviation[d]));
  for (int c = 0; c < k_components; ++c) {
    const double spread = 0.6 + c / 15.0;
    double log_det = 0;
    for (int d = 0; d < VAD_CEP_DIMS; ++d) {
      const double sigma = deviation[d] * m->scale[d] / 32768.0 * spread * breadth;
      m->mean[c][d] = 0;
      m->inverse[c][d] = static_cast<int32_t>(std::lround(2097152.0 / sigma));
      log_det += std::log(sigma);
    }
    m->constant[c] = static_cast<int32_t>(std::lround(4 * k_units_per_nat * (std::log(1.0 / k_components) - log_det)));
  }
}

void build_model_tables() {
  build_mixture(&g_speech, k_speech_deviation, k_speech_breadth);
  build_mixture(&g_noise, k_noise_deviation, 1.0);
  for (int i = 0; i < 256; ++i)
    g_log_add[i] = static_cast<int32_t>(std::lround(k_units_per_nat * std::log1p(std::exp(-i / 4.0))));
}

int32_t log_add(int32_t a, int32_t b) {
  const int32_t hi = std::max(a, b);
  const int64_t index = (static_cast<int64_t>(hi) - std::min(a, b)) >> 7;
  return index < 256 ? hi + g_log_add[index] : hi;
}

int32_t likelihood(const mixture &m, const int32_t *x) {
  int16_t y[VAD_CEP_DIMS];
  for (int d = 0; d < VAD_CEP_DIMS; ++d) {
    const int64_t product = (static_cast<int64_t>(x[d]) * m.scale[d]) >> 15;
    y[d] = saturate16(d < 12 ? product >> 7 : product >> 5);
  }
  int32_t total = k_start;
  for (int c = 0; c < k_components; ++c) {
    int64_t acc = 0;
    for (int d = 0; d < VAD_CEP_DIMS; ++d) {
      const int64_t t = static_cast<int64_t>(m.inverse[c][d]) * (y[d] - m.mean[c][d]);
      const int64_t z = t >> 16;
      acc += z * z;
    }
    const int64_t score = (m.constant[c] - acc) >> 2;
    total = log_add(total, static_cast<int32_t>(std::max<int64_t>(score, k_start)));
  }
  return total;
}

}  // namespace

struct vad_model {
  int32_t prior[VAD_CEP_DIMS];  // in the cepstra's own scale
  int64_t sum[VAD_CEP_DIMS];
  int count;
  int32_t *ring;          // k_score_ring x 13 normalised vectors
  int32_t *cached_frame;  // k_cache slots by frame number modulo k_cache; -1 when empty
  int32_t *cached_score;
};

int vad_model_create(vad_model **out, vad_pool *pool) {
  static std::once_flag once;
  std::call_once(once, build_model_tables);
  if (out == nullptr || pool == nullptr) return 2;
  *out = nullptr;
  auto *m = static_cast<vad_model *>(vad_pool_alloc_bytes(pool, sizeof(vad_model)));
  if (m == nullptr) return 4;
  std::memset(m, 0, sizeof *m);
  m->ring = static_cast<int32_t *>(vad_pool_alloc_bytes(pool, sizeof(int32_t) * k_score_ring * VAD_CEP_DIMS));
  m->cached_frame =
      m->ring == nullptr ? nullptr : static_cast<int32_t *>(vad_pool_alloc_bytes(pool, sizeof(int32_t) * k_cache));
  m->cached_score = m->cached_frame == nullptr
                        ? nullptr
                        : static_cast<int32_t *>(vad_pool_alloc_bytes(pool, sizeof(int32_t) * k_cache));
  if (m->cached_score == nullptr) {
    vad_model_destroy(m, pool);
    return 4;
  }
  for (int d = 0; d < VAD_CEP_DIMS; ++d) m->prior[d] = k_detector_prior[d] * 512;
  vad_model_reset(m);
  *out = m;
  return 0;
}

void vad_model_destroy(vad_model *m, vad_pool *pool) {
  if (m == nullptr) return;
  if (m->cached_score != nullptr) vad_pool_free(pool, m->cached_score);
  if (m->cached_frame != nullptr) vad_pool_free(pool, m->cached_frame);
  if (m->ring != nullptr) vad_pool_free(pool, m->ring);
  vad_pool_free(pool, m);
}

void vad_model_reset(vad_model *m) {
  if (m->count > 200) {
    for (int d = 0; d < VAD_CEP_DIMS; ++d) {
      const int64_t observed = m->sum[d] * 512 / m->count;
      m->prior[d] = static_cast<int32_t>(std::clamp<int64_t>((m->prior[d] * 4 + observed) / 5, -(1 << 30), 1 << 30));
    }
  }
  std::memset(m->sum, 0, sizeof m->sum);
  m->count = 0;
  for (int i = 0; i < k_cache; ++i) m->cached_frame[i] = -1;
}

void vad_model_add(vad_model *m, int frame, const int32_t *c) {
  ++m->count;
  const int n = m->count;
  int32_t *slot = m->ring + (frame % k_score_ring) * VAD_CEP_DIMS;
  for (int d = 0; d < VAD_CEP_DIMS; ++d) {
    m->sum[d] += c[d] >> 9;
    const int64_t observed = m->sum[d] * 512 / n;
    // The first 50 frames lean on the prior, less with every frame.
    const int64_t mean =
        n < 50 ? ((13369 - 262 * n) * static_cast<int64_t>(m->prior[d]) + (19399 + 262 * n) * observed) >> 15
               : observed;
    const int64_t bounded = std::clamp<int64_t>(mean, -(1 << 30), 1 << 30);
    slot[d] = static_cast<int32_t>(std::clamp<int64_t>(c[d] - bounded, INT32_MIN, INT32_MAX));
  }
}

int32_t vad_model_score(vad_model *m, int frame) {
  const int slot = frame % k_cache;
  if (m->cached_frame[slot] == frame) return m->cached_score[slot];
  const int32_t *x = m->ring + (frame % k_score_ring) * VAD_CEP_DIMS;
  const int64_t ratio = static_cast<int64_t>(likelihood(g_speech, x)) - likelihood(g_noise, x);
  const auto score = static_cast<int32_t>(std::clamp<int64_t>(ratio, INT32_MIN, INT32_MAX));
  m->cached_frame[slot] = frame;
  m->cached_score[slot] = score;
  return score;
}

bool vad_model_accepts(vad_model *m, int start, int length) {
  length = std::min(length, k_cache);
  if (length <= 0) return false;
  const int first_half = length / 2;
  const int tail_start = length >= 40 ? length - k_tail_frames : first_half;
  int first = 0;
  int second = 0;
  for (int i = 0; i < first_half; ++i) first += vad_model_score(m, start + i) > k_frame_threshold;
  for (int i = tail_start; i < length; ++i) second += vad_model_score(m, start + i) > k_frame_threshold;
  const int64_t r1 = first_half == 0 ? 0 : (static_cast<int64_t>(first) << 15) / first_half;
  const int64_t r2 = (static_cast<int64_t>(second) << 15) / (length - tail_start);
  return r2 > k_second_half_q15 || r1 > k_first_half_q15;
}

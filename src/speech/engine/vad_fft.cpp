// Fixed-point transform of the detector's feature front ends.
#include "speech/engine/vad_fft.h"

#include <cmath>
#include <mutex>

namespace {

// Computes power spectra of real input with an in-place radix-2 transform in block floating point.
// Input is loaded in bit-reversed order, scaled up to use the available bits, and halved at each
// butterfly stage; the net scaling is handed back through *shift. The tables cover half a turn in
// VAD_FFT_MAX steps, and shorter transforms stride through them.
int16_t g_cos[VAD_FFT_MAX / 2];
int16_t g_sin[VAD_FFT_MAX / 2];

void build_fft_tables() {
  const double pi = std::acos(-1.0);
  for (int i = 0; i < VAD_FFT_MAX / 2; ++i) {
    g_cos[i] = static_cast<int16_t>(std::lround(std::cos(2 * pi * i / VAD_FFT_MAX) * 32767.0));
    g_sin[i] = static_cast<int16_t>(std::lround(std::sin(2 * pi * i / VAD_FFT_MAX) * 32767.0));
  }
}

// Gives 9 for 512 and -1 for 500, which the caller rejects.
int log2_of(int n) {
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  return (1 << bits) == n ? bits : -1;
}

// Shifts left so the largest magnitude sits just under 2^29 (headroom for the butterflies).
int normalise(int32_t *re, int n) {
  int32_t peak = 0;
  for (int i = 0; i < n; ++i) {
    const int32_t a = re[i] < 0 ? -re[i] : re[i];
    if (a > peak) peak = a;
  }
  // An all-zero block must leave here, as doubling a zero peak would loop forever.
  if (peak == 0) return 0;
  int up = 0;
  while (peak < (1 << 28)) peak <<= 1, ++up;
  for (int i = 0; i < n; ++i) re[i] = static_cast<int32_t>(static_cast<uint32_t>(re[i]) << up);
  return up;
}

}  // namespace

int vad_fft_power(const int32_t *x, int count, int n, int32_t *re, int32_t *im, int64_t *power, int *shift) {
  static std::once_flag once;
  std::call_once(once, build_fft_tables);
  const int bits = log2_of(n);
  if (bits < 1 || n > VAD_FFT_MAX || count > n || count < 0) return 2;
  // Bit-reversed load.
  for (int i = 0; i < n; ++i) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    re[r] = i < count ? x[i] : 0;
    im[r] = 0;
  }
  // The caller gets this scaling back in *shift: n = 512 with up = 10 gives 9 - 10 + 4 = 3.
  const int up = normalise(re, n);
  const int step_base = VAD_FFT_MAX / n;
  for (int size = 2; size <= n; size <<= 1) {
    const int half = size / 2;
    // For n = 512 and size 8 the step is 2 * 64 = 128, so j = 1 reads an eighth of a turn.
    const int step = step_base * (n / size);
    for (int start = 0; start < n; start += size) {
      for (int j = 0; j < half; ++j) {
        const int64_t c = g_cos[j * step];
        const int64_t s = -g_sin[j * step];
        const int a = start + j;
        const int b = a + half;
        const int64_t tr = (re[b] * c - im[b] * s) >> 15;
        const int64_t ti = (re[b] * s + im[b] * c) >> 15;
        // Each stage halves, with rounding, so values never grow past the input's range.
        const int64_t ar = re[a];
        const int64_t ai = im[a];
        re[a] = static_cast<int32_t>((ar + tr + 1) >> 1);
        im[a] = static_cast<int32_t>((ai + ti + 1) >> 1);
        re[b] = static_cast<int32_t>((ar - tr + 1) >> 1);
        im[b] = static_cast<int32_t>((ai - ti + 1) >> 1);
      }
    }
  }
  // Keep the power within 62 bits: drop the low bits of each part first.
  constexpr int k_drop = 4;
  // Real input makes the upper bins mirror the lower ones, so n / 2 + 1 are enough.
  for (int k = 0; k <= n / 2; ++k) {
    const int64_t r = re[k] >> k_drop;
    const int64_t i = im[k] >> k_drop;
    power[k] = r * r + i * i;
  }
  *shift = bits - up + k_drop;
  return 0;
}

uint32_t vad_isqrt64(uint64_t value) {
  // A double holds 53 bits, so for large values the estimate can be off and the loops correct it.
  uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<double>(value)));
  while (root * root > value) --root;
  while ((root + 1) * (root + 1) <= value) ++root;
  return static_cast<uint32_t>(root);
}

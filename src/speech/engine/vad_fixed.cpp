// Fixed-point primitives of the end-point detector. The tables follow from their definitions and
// are filled on first use (thread-safe static initialisation).
#include "speech/engine/vad_fixed.h"

#include <array>
#include <bit>
#include <cmath>

namespace {

const std::array<int32_t, 1024> &ln_table() {
  static const std::array<int32_t, 1024> table = [] {
    std::array<int32_t, 1024> t{};
    for (int i = 0; i < 1024; ++i) t[i] = static_cast<int32_t>(std::lround(std::log(1.0 + i / 1024.0) * 32768.0));
    return t;
  }();
  return table;
}

// 16384 * sqrt(1 + i / 256) for mantissas in [1, 4).
const std::array<int32_t, 768> &sqrt_table() {
  static const std::array<int32_t, 768> table = [] {
    std::array<int32_t, 768> t{};
    for (int i = 0; i < 768; ++i) t[i] = static_cast<int32_t>(std::lround(16384.0 * std::sqrt(1.0 + i / 256.0)));
    return t;
  }();
  return table;
}

}  // namespace

int32_t ln_table_entry(int i) { return (i < 0 || i > 1023) ? 0 : ln_table()[i]; }

int32_t ln_q22(uint32_t x, int q) {
  uint32_t v = x + 1;
  if (v == 0) return (32 - q) * VAD_LN2_Q22;  // x = 2^32 - 1: (x + 1) is 2^32
  const int n = std::countl_zero(v);
  v <<= n;
  return (31 - q - n) * VAD_LN2_Q22 + 128 * ln_table()[(v - 0x80000000u) >> 21];
}

int32_t sqrt_q14(int32_t x) {
  if (x <= 0) return 0;
  // x = m * 2^e with m in [1, 4) and e even: sqrt(x) = sqrt(m) * 2^(e / 2).
  const uint32_t v = static_cast<uint32_t>(x);
  const int top = 31 - std::countl_zero(v);
  const int e = top & ~1;
  // The mantissa's first 8 fraction bits (relative to 2^e) index the table.
  const uint32_t index = e >= 8 ? ((v >> (e - 8)) - 256) : ((v << (8 - e)) - 256);
  return sqrt_table()[index] << (e / 2);
}

// Fixed-point primitives of the end-point detector: the Q22 natural logarithm and the Q14 square
// root, on 32-bit integers. Pure functions; their tables are built once, on first use.
#pragma once

#include <algorithm>
#include <cstdint>

constexpr int32_t VAD_LN2_Q22 = 2907270;  // ln 2 in Q22

// Natural logarithm of (x + 1) / 2^q in Q22 (ln 2 is VAD_LN2_Q22).
int32_t ln_q22(uint32_t x, int q);
// sqrt(x) * 16384 for x >= 0 (negative input gives 0).
int32_t sqrt_q14(int32_t x);
// Entry i of the logarithm table: round(ln(1 + i / 1024) * 32768), i in 0..1023.
int32_t ln_table_entry(int i);
// Clamps a wide intermediate to the 16-bit range.
inline int16_t saturate16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// Fixed-point transform of the detector's feature front ends: an N-point complex radix-2
// transform (N a power of two up to 1024) of real input, in block floating point, and the power
// and magnitude spectra built on it. Twiddles are Q15, built once on first use.
// Threads: any; the tables are built under a call_once. Locking: none.
#pragma once

#include <cstdint>

constexpr int VAD_FFT_MAX = 1024;

// Transforms `count` samples (the rest zero) into bins 0..n/2 of power: |X[k]|^2 scaled by
// 2^-(2 * *shift), i.e. X = out * 2^shift. re/im are scratch of n values each. 0, or 2 for a bad n.
int vad_fft_power(const int32_t *x, int count, int n, int32_t *re, int32_t *im, int64_t *power, int *shift);

// Integer square root of a 64-bit value.
uint32_t vad_isqrt64(uint64_t value);

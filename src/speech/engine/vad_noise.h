// The end-point detector's noise suppressor: the energy of a 256-sample frame after a per-bin
// gain has removed the estimated stationary background (minima-controlled noise tracking, speech
// presence probability, log-spectral amplitude gain), so that steady fan or line noise does not
// look like speech. Integer code; the state lives in the detector's pool (no heap).
// Threads: one state per detector, used by one thread at a time; no locks.
#pragma once

#include <cstddef>
#include <cstdint>

enum { VAD_NOISE_FRAME = 256, VAD_NOISE_BINS = 129, VAD_NOISE_SUBWINDOWS = 5 };

// One minimum-tracking stage: its smoothed power, the running minimum of the current sub-window,
// the reference minimum and the stored sub-window minima.
struct vad_noise_tracker {
  int64_t smoothed[VAD_NOISE_BINS];
  int64_t window_min[VAD_NOISE_BINS];
  int64_t minimum[VAD_NOISE_BINS];
  int64_t stored[VAD_NOISE_SUBWINDOWS][VAD_NOISE_BINS];
};

struct vad_noise_state {
  uint16_t noise_factor;  // Q15 scale of the noise estimate into the gain's noise power (50000)
  int low_hz, high_hz;    // kept band, in 32 Hz bins: 64 and 2560
  int first_bin, last_bin;
  int16_t samples[VAD_NOISE_FRAME];
  const int16_t *window;  // 128 values, mirrored
  int16_t re[VAD_NOISE_FRAME], im[VAD_NOISE_FRAME];
  int exponent;                         // the spectrum's common exponent: true value = stored << exponent
  int64_t periodogram[VAD_NOISE_BINS];  // |Y|^2, absolute
  vad_noise_tracker stage1, stage2;
  int64_t noise[VAD_NOISE_BINS];          // smoothed noise estimate
  int64_t floor_power[VAD_NOISE_BINS];    // periodogram smoothed 0.8 / 0.2, for the gain floor
  int32_t prior[VAD_NOISE_BINS];          // a priori ratio xi (Q10)
  int32_t posterior[VAD_NOISE_BINS];      // a posteriori ratio gamma (Q10)
  int32_t prior_average[VAD_NOISE_BINS];  // xi averaged over time (Q10)
  int32_t presence[VAD_NOISE_BINS];       // speech presence probability (Q15)
  int32_t gain[VAD_NOISE_BINS];           // Q10
  int32_t directed[VAD_NOISE_BINS];       // G_H1^2 * gamma of the last frame (Q10)
  int32_t previous_frame_prior;           // mean xi of the last frame (Q10)
  int subwindow_frame;                    // 0..9
  int subwindows_done;
  int first_frame;
  int frames;
};

// Size query: with a null state 1 and the size needed; a too-small size 2; no size 3; otherwise
// initialises the state and returns 0.
int vad_noise_size(vad_noise_state *state, size_t *size);
// Starts over: frame and sub-window counts cleared, next frame is a first frame. 6 with no state.
int vad_noise_reset(vad_noise_state *state);
// Suppressed energy of one frame: 0; 3 when a count is not 256 (energy 0) or a pointer is missing;
// 6 with no state.
int vad_noise_energy(vad_noise_state *state, const int16_t *samples, int count, int32_t *energy, int size);

// The 256-point real transform of x into bins 0..128 of re/im (block floating point); returns the
// common exponent. Exposed for tests.
int vad_noise_transform(const int16_t *x, int16_t *re, int16_t *im);
// Entry i (0..127) of the analysis window (Q15).
int16_t vad_noise_window_entry(int i);

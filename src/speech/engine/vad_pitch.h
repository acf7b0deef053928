// The detector's pitch front end: per 10 ms frame, a harmonic-summation pitch estimate over 26
// bands of 15.625 Hz (70 to about 474 Hz) and a voicing value; a dynamic-programming track over
// the bands, made final 50 frames behind the newest; median and 5-tap smoothing; and per frame
// the pitch relative to the surrounding voiced frames, once 50 smoothed frames follow it.
// Memory comes from the detector's pool.
// Threads: owned by one detector; no locks.
#pragma once

#include "speech/engine/vad_pool.h"

#include <cstdint>

struct vad_pitch;

struct vad_pitch_value {
  int32_t pitch;    // relative pitch, as the feature record carries it
  int32_t voicing;  // as the feature record carries it
  int frame;
  int32_t hz_q4;  // the frame's smoothed pitch in Hz, Q4
  int32_t voicing_q28;
};

int vad_pitch_create(vad_pitch **out, vad_pool *pool, int rate);  // 0, 2 or 4
void vad_pitch_destroy(vad_pitch *state, vad_pool *pool);
void vad_pitch_reset(vad_pitch *state);
// Analyses the window's first analysis-length samples (800 at 16 kHz, 400 at 8 kHz).
int vad_pitch_analyse(vad_pitch *state, const int16_t *window);
// The next frame's values: 0; 7 when more frames are needed; 6 when, closing, every frame is out.
int vad_pitch_next(vad_pitch *state, int closing, vad_pitch_value *out);

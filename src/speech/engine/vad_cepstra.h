// The detector's cepstral front end: per 10 ms frame, 12 mel cepstra, an energy term and the
// frame's log energy, in fixed point; the records' running cepstral mean normalisation; and the
// quantiser of the 16-byte feature records. Memory comes from the detector's pool.
// Threads: owned by one detector; no locks.
#pragma once

#include "speech/engine/vad_pool.h"

#include <cstdint>

constexpr int VAD_CEP_DIMS = 13;       // c1..c12 and c0
constexpr int VAD_RECORD_WORDS = 16;   // c1..c12, c0, pitch, voicing, log energy
constexpr int VAD_CEP_RING = 1024;     // feature records kept
constexpr int VAD_CEP_VECTORS = 2048;  // raw cepstral vectors kept for the model check

struct vad_cepstra;

// 0, 2 (bad rate or arguments) or 4 (pool exhausted).
int vad_cepstra_create(vad_cepstra **out, vad_pool *pool, int rate);
void vad_cepstra_destroy(vad_cepstra *state, vad_pool *pool);
// Folds the observed mean into the prior (after more than 80 frames) and starts over.
void vad_cepstra_reset(vad_cepstra *state);
// Analyses one frame from the window's first frame-length samples; its log energy (Q22) out.
int vad_cepstra_analyse(vad_cepstra *state, const int16_t *window, int32_t *log_energy);
// Normalises every record not yet normalised with the current mean (the input has closed).
void vad_cepstra_close(vad_cepstra *state);
// The record of a frame: 0, or 7 when it is not produced (or normalised) yet or no longer kept.
int vad_cepstra_record(const vad_cepstra *state, int frame, int32_t *words);
int vad_cepstra_set_word15(vad_cepstra *state, int frame, int32_t value);
int vad_cepstra_frames(const vad_cepstra *state);
// The newest raw 13-value cepstral vector (c1..c12, c0), or null before the first frame.
const int32_t *vad_cepstra_newest(const vad_cepstra *state);

// The 16 bytes of a mode-2 record from its 16 words.
void vad_record_quantise(const int32_t *words, int8_t *out);

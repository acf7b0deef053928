// The detector's speech-model check: the detector's own running cepstral mean, a ring of
// mean-normalised cepstral vectors, and the score of a loud burst under a speech and a noise
// Gaussian mixture (16 diagonal components over 13 dimensions each), which confirms or rejects
// the burst before the detector declares a begin of speech (parameter 6). Fixed point and
// table-driven; the tables are built once on first use. Memory comes from the detector's pool.
// Threads: owned by one detector; no locks.
#pragma once

#include "speech/engine/vad_pool.h"

#include <cstdint>

struct vad_model;

int vad_model_create(vad_model **out, vad_pool *pool);  // 0, 2 or 4
void vad_model_destroy(vad_model *model, vad_pool *pool);
// Folds the observed mean into the prior (after more than 200 frames); clears the score cache.
void vad_model_reset(vad_model *model);
// Takes frame's raw 13-value cepstral vector (c1..c12, c0) into the mean and the ring.
void vad_model_add(vad_model *model, int frame, const int32_t *cepstra);
// Log-likelihood ratio (speech minus noise) of one ring frame, in the mixture's score units.
int32_t vad_model_score(vad_model *model, int frame);
// Whether the burst of `length` frames from `start` sounds like speech.
bool vad_model_accepts(vad_model *model, int start, int length);

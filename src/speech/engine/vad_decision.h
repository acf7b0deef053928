// The end-point detector's per-frame decision: frame energy, its log in decibels, and the
// classifier that finds the begin and end of speech from thresholds set on the first 50 frames.
// Threads: owned by one detector; no locks.
#pragma once

#include "speech/engine/vad_noise.h"
#include "speech/engine/vad_pool.h"

#include <cstdint>

// Frame decision results.
enum {
  VAD_FRAME_NONE = 0,
  VAD_FRAME_SHORT = 1,          // window too short
  VAD_FRAME_BEGIN = 5,          // a begin of speech was found
  VAD_FRAME_SEGMENT_END = 6,    // silence closed a speech segment
  VAD_FRAME_SEGMENT_BEGIN = 7,  // a segment ended and a new begin was found
  VAD_FRAME_END = 8,            // the utterance ended
  VAD_FRAME_END_AND_BEGIN = 9,  // the utterance ended while a begin was found
  VAD_FRAME_NO_SPEECH = 10,     // begin time-out
  VAD_FRAME_SILENCE = 11,       // silence after speech is being counted
  VAD_FRAME_TOO_LONG = 12,      // maximum speech time passed
};

enum { VAD_RING_FRAMES = 1024, VAD_ENERGY_SAMPLES = 160, VAD_WINDOW_COPY = 256 };

struct vad_result_record {
  int begin_frame;
  int reached_frame;
  int begin_now;
  int first_begin;
  int end_frame;
  int silence_count;
};

// Where the utterance stands: nothing found yet, speech under way, or an end declared.
enum { VAD_PHASE_BEFORE_SPEECH = 0, VAD_PHASE_IN_SPEECH = 1, VAD_PHASE_ENDED = 2 };
// The energy level of the newest frames against the thresholds (a zeroed classifier is unset;
// its reset makes it silent).
enum { VAD_LEVEL_SILENCE = 1, VAD_LEVEL_RISING = 2, VAD_LEVEL_SPEECH = 3, VAD_LEVEL_FALLING = 4 };

struct vad_classifier {
  int phase;  // a VAD_PHASE_ value
  int state;  // a VAD_LEVEL_ value
  int loud;
  int32_t thresholds[4];
  int thresholds_set;
  int rise_mark, speech_start_mark, fall_mark, silence_mark;
  int pending, pending_begin, pending_end;
  int burst_start, burst_end;
};

struct vad_model;

struct vad_decision {
  const uint32_t *params;   // the detector's seven parameters
  vad_model *model;         // the speech-model check (parameter 6), owned by the detector
  const int32_t *features;  // the newest cepstral vector, set before each frame while parameter 6 is on
  int32_t *energy;          // VAD_RING_FRAMES log energies (Q11 dB)
  int base, written, next;
  int16_t *window_copy;
  vad_noise_state *noise;  // energy method 1
  int frames_seen, quiet_frames, frames_without_speech;
  uint32_t frames_since_speech;
  int speech_seen;
  int32_t hp_w1, hp_w2, hp_y1;
  vad_result_record result;
  vad_classifier cls;
  int32_t last_energy;
};

// Allocates the energy ring, window copy and noise suppressor from the pool: 0, or 10 when it is exhausted.
int vad_decision_init(vad_decision *dec, vad_pool *pool, const uint32_t *params);
void vad_decision_release(vad_decision *dec, vad_pool *pool);
void vad_decision_reset(vad_decision *dec);
// One analysis window (at least 256 samples): one of the VAD_FRAME_ results.
int vad_decision_frame(vad_decision *dec, const int16_t *window, int count);
// End of input: declares the end when the classifier is in speech.
int vad_decision_flush(vad_decision *dec);

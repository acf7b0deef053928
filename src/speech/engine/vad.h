// End-point detector: finds where speech begins and ends in a recognition session's audio and
// hands back the audio from the begin onward. Integer code only: no heap, no I/O, no locks; all
// memory comes from one block the caller supplies.
// Threads: one detector is used by one thread at a time (the recognizer's writer).
#pragma once

#include <cstddef>
#include <cstdint>

struct vad_block {
  void *base;
  size_t size;
};

struct vad_detector;

enum {
  VAD_PARAM_ENABLE = 0,
  VAD_PARAM_BEGIN_TIMEOUT = 1,
  VAD_PARAM_SEGMENT_GAP = 2,
  VAD_PARAM_END_TAIL = 3,
  VAD_PARAM_ENERGY_METHOD = 4,
  VAD_PARAM_MAX_SPEECH = 5,
  VAD_PARAM_MODEL_CHECK = 6,
};

// Status values of vad_process (the caller presets -1).
enum { VAD_STATUS_BEGIN = 0, VAD_STATUS_END = 1, VAD_STATUS_NO_SPEECH = 2, VAD_STATUS_TOO_LONG = 3 };

enum { VAD_RING_SAMPLES = 32768 };

// The block size the recognizer hands in; it covers the detector at either rate.
constexpr size_t VAD_BLOCK_SIZE = 1 << 20;

int vad_create(vad_detector **out, const vad_block *block, int sample_rate);
int vad_set_param(vad_detector *vad, int id, uint32_t value);
int vad_reset(vad_detector *vad);
int vad_append_audio(vad_detector *vad, const int16_t *samples, int count, int *level);
int vad_end_input(vad_detector *vad);
// mode 0 delivers audio (bytes of 16-bit samples); modes 1 and 2 deliver feature records.
int vad_process(vad_detector *vad, int mode, const void **data, int *length, int *status);
int vad_destroy(vad_detector *vad);

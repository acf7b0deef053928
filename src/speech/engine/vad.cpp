// End-point detector: the audio ring, the frame loop over analysis windows and the delivery of
// the speech audio. Positions in the ring wrap at VAD_RING_SAMPLES; the delivery also keeps
// absolute sample counts so that it never hands out audio it already delivered.
#include "speech/engine/vad.h"

#include "speech/engine/vad_cepstra.h"
#include "speech/engine/vad_decision.h"
#include "speech/engine/vad_fixed.h"
#include "speech/engine/vad_model.h"
#include "speech/engine/vad_pitch.h"
#include "speech/engine/vad_pool.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

enum { kSpeechOutBytes = 65536, kFeatureOutBytes = 32768, kParamCount = 7 };

}  // namespace

struct vad_detector {
  vad_pool pool;
  vad_decision decision;
  vad_cepstra *cepstra;  // feature modes
  vad_pitch *pitch;      // feature modes
  vad_model *model;      // parameter 6
  uint32_t params[kParamCount];
  int16_t *ring;
  // Equal positions mean an empty ring, so one slot stays free and at most 32767 samples wait for
  // analysis.
  int read_pos, write_pos;
  int16_t *window;
  int16_t *speech_out;
  unsigned char *feature_out;
  int feature_length;
  int sample_rate, window_length, frame_shift, last_append;
  int begin_frame, end_frame;
  bool begin_pending, in_speech, ended, input_closed;
  int frames_analysed, features_delivered;
  int64_t written_total;  // samples appended since the reset
  int64_t output_total;   // samples delivered (or passed over) since the reset
};

namespace {

int buffered(const vad_detector *vad) { return (vad->write_pos - vad->read_pos + VAD_RING_SAMPLES) % VAD_RING_SAMPLES; }

// Splits the copy where the ring wraps: 400 samples from position 32700 are 68 from its end and
// 332 from its start. count must not exceed the ring size.
void copy_from_ring(const vad_detector *vad, int from, int count, int16_t *to) {
  const int first = std::min(count, VAD_RING_SAMPLES - from);
  std::memcpy(to, vad->ring + from, first * sizeof(int16_t));
  std::memcpy(to + first, vad->ring, (count - first) * sizeof(int16_t));
}

// At most 9, from the mean square after dropping two bits per sample. A steady 255 becomes 63 and
// gives a mean of 248, so level 0; a steady 256 gives 256 and goes on to the logarithm. count must
// not be 0, as the mean divides by it.
int level_of(const int16_t *samples, int count) {
  uint64_t sum = 0;  // 64 bits: a loud append of many samples overflows 32
  for (int i = 0; i < count; ++i) {
    const int64_t s = samples[i] >> 2;
    sum += static_cast<uint64_t>((s * s + 8) >> 4);
  }
  const uint64_t mean = sum / static_cast<uint64_t>(count);
  if (mean < 256) return 0;
  return std::min(9, ln_q22(static_cast<uint32_t>(std::min<uint64_t>(mean, UINT32_MAX - 1)), 6) >> 22);
}

// Copies the samples from absolute position `from` to `to` into the speech output buffer.
void deliver_span(vad_detector *vad, int64_t from, int64_t to, const void **data, int *length) {
  // Audio older than the ring's capacity has been overwritten: deliver only what is still held.
  from = std::max(from, to - (VAD_RING_SAMPLES - 1));
  if (to <= from) return;
  const int count = static_cast<int>(to - from);
  copy_from_ring(vad, static_cast<int>(from % VAD_RING_SAMPLES), count, vad->speech_out);
  *data = vad->speech_out;
  *length = count * 2;
}

// Picks the span by state: all new audio with detection off, back to the begin frame on the first
// delivery after a begin, then what was appended since, and at the end the rest up to the end
// frame.
void deliver_audio(vad_detector *vad, const void **data, int *length) {
  const int64_t write_abs = vad->written_total;
  if (vad->params[VAD_PARAM_ENABLE] == 0) {
    // Detection off: the appended samples pass through.
    deliver_span(vad, vad->output_total, write_abs, data, length);
    vad->output_total = write_abs;
    return;
  }
  if (vad->begin_frame == 0) return;
  int64_t from = vad->output_total;
  int64_t to = 0;
  if (vad->begin_pending) {
    // Reaches back to samples already analysed, which stay in the ring until new ones overwrite
    // them: at 16000 Hz, begin frame 50 starts at sample 8000.
    from = static_cast<int64_t>(vad->frame_shift) * vad->begin_frame;
    to = write_abs;
    vad->begin_pending = false;
  } else if (vad->in_speech) {
    to = write_abs;
  } else if (vad->ended && vad->end_frame != 0) {
    // May lie before output_total, since audio went out while the end was still undecided;
    // deliver_span then hands out nothing.
    to = static_cast<int64_t>(vad->frame_shift) * vad->end_frame;
  } else {
    return;
  }
  deliver_span(vad, from, to, data, length);
  // Moves past the audio behind the end frame as well. With output_total 48000, end frame 310 at
  // 160 samples and 52000 written, samples 48000 to 49600 go out and the next call finds nothing
  // left.
  vad->output_total = std::max(vad->output_total, write_abs);
}

// The records of the frames whose cepstra are normalised and whose pitch is known: 64 bytes each
// (mode 1) or 16 (mode 2). 0 with data, 7 with none, 4 when the output is full.
int deliver_features(vad_detector *vad, int mode, const void **data, int *length) {
  const int record_bytes = mode == 1 ? VAD_RECORD_WORDS * 4 : VAD_RECORD_WORDS;
  int32_t words[VAD_RECORD_WORDS];
  while (vad_cepstra_record(vad->cepstra, vad->features_delivered, words) == 0) {
    // Checked before the pitch is fetched, since vad_pitch_next gets no frame number and the
    // pairing with features_delivered rests on one successful fetch per record.
    if (vad->feature_length + record_bytes > kFeatureOutBytes) return 4;
    vad_pitch_value pitch{};
    if (vad_pitch_next(vad->pitch, vad->input_closed ? 1 : 0, &pitch) != 0) break;
    // Cepstra go from Q22 to Q15. c0 is stored at a quarter of their scale, so it shifts by two
    // bits less to reach Q15 as well.
    for (int d = 0; d < 12; ++d) words[d] >>= 7;
    words[12] >>= 5;
    words[13] = pitch.pitch;
    words[14] = pitch.voicing;
    unsigned char *out = vad->feature_out + vad->feature_length;
    if (mode == 1) {
      std::memcpy(out, words, sizeof words);
    } else {
      vad_record_quantise(words, reinterpret_cast<int8_t *>(out));
    }
    vad->feature_length += record_bytes;
    ++vad->features_delivered;
  }
  if (vad->feature_length == 0) return 7;
  *data = vad->feature_out;
  *length = vad->feature_length;
  return 0;
}

// Turns one frame's decision into detector state and caller status. Other results leave *status as
// it was, so the caller's preset survives; a later frame in the same call can overwrite an earlier
// status.
void act_on_frame(vad_detector *vad, int result, int *status, bool *leave) {
  const vad_result_record &res = vad->decision.result;
  switch (result) {
    case VAD_FRAME_END:
      // Closing the input makes vad_append_audio answer 6 until vad_reset; leave stops the frame
      // loop with the remaining samples unread.
      vad->input_closed = true;
      vad->ended = true;
      vad->in_speech = false;
      vad->end_frame = res.end_frame;
      *status = VAD_STATUS_END;
      *leave = true;
      break;
    case VAD_FRAME_END_AND_BEGIN:
      // Refuses further audio but leaves status and speech state alone, and the loop goes on
      // through the windows already buffered.
      vad->input_closed = true;
      break;
    case VAD_FRAME_BEGIN:
      if (!vad->in_speech) {
        vad->begin_frame = res.first_begin;
        vad->begin_pending = true;
        vad->in_speech = true;
        *status = VAD_STATUS_BEGIN;
      }
      break;
    case VAD_FRAME_NO_SPEECH:
      *status = VAD_STATUS_NO_SPEECH;
      break;
    case VAD_FRAME_TOO_LONG:
      *status = VAD_STATUS_TOO_LONG;
      break;
    default:
      break;
  }
}

}  // namespace

// Builds the detector inside the caller's block. Returns 1 for a null block, 2 for other bad
// arguments and 10 when the memory does not suffice; a failure unwinds nothing, as all of it lies
// in the block.
int vad_create(vad_detector **out, const vad_block *block, int sample_rate) {
  if (out == nullptr) return 2;
  *out = nullptr;
  if (sample_rate != 8000 && sample_rate != 16000) return 2;
  if (block == nullptr) return 1;
  if (block->base == nullptr) return 2;
  const uintptr_t raw = reinterpret_cast<uintptr_t>(block->base);
  const uintptr_t aligned = (raw + alignof(vad_detector) - 1) & ~(uintptr_t{alignof(vad_detector)} - 1);
  const size_t skipped = aligned - raw;
  // Must precede the pool size below, an unsigned subtraction that would wrap for a smaller block.
  if (block->size < skipped + sizeof(vad_detector)) return 10;

  auto *vad = new (reinterpret_cast<void *>(aligned)) vad_detector{};
  char *pool_start = reinterpret_cast<char *>(aligned) + sizeof(vad_detector);
  vad_pool_init(&vad->pool, pool_start, block->size - skipped - sizeof(vad_detector));
  vad->sample_rate = sample_rate;
  vad->frame_shift = sample_rate / 100;
  // A frame is 10 ms and a window five frames: 160 and 800 samples at 16000 Hz, 80 and 400 at 8000
  // Hz.
  vad->window_length = vad->frame_shift * 5;
  vad->params[VAD_PARAM_BEGIN_TIMEOUT] = 10000;
  vad->params[VAD_PARAM_SEGMENT_GAP] = 400;
  vad->params[VAD_PARAM_END_TAIL] = 1800;
  vad->params[VAD_PARAM_ENERGY_METHOD] = 0;
  vad->params[VAD_PARAM_MAX_SPEECH] = UINT32_MAX;
  // With the check on by default, vad_process refuses mode 0 while detection is enabled; a caller
  // that wants audio with detection has to set the parameter to 0.
  vad->params[VAD_PARAM_MODEL_CHECK] = 1;
  if (vad_decision_init(&vad->decision, &vad->pool, vad->params) != 0) return 10;
  if (vad_cepstra_create(&vad->cepstra, &vad->pool, sample_rate) != 0 ||
      vad_pitch_create(&vad->pitch, &vad->pool, sample_rate) != 0 || vad_model_create(&vad->model, &vad->pool) != 0) {
    return 10;
  }
  vad->decision.model = vad->model;
  vad->ring = static_cast<int16_t *>(vad_pool_alloc_bytes(&vad->pool, VAD_RING_SAMPLES * sizeof(int16_t)));
  vad->speech_out = static_cast<int16_t *>(vad_pool_alloc_bytes(&vad->pool, kSpeechOutBytes));
  vad->window = static_cast<int16_t *>(vad_pool_alloc_bytes(&vad->pool, vad->window_length * sizeof(int16_t)));
  vad->feature_out = static_cast<unsigned char *>(vad_pool_alloc_bytes(&vad->pool, kFeatureOutBytes));
  if (vad->ring == nullptr || vad->speech_out == nullptr || vad->window == nullptr || vad->feature_out == nullptr)
    return 10;
  vad->params[VAD_PARAM_ENABLE] = 1;
  vad_reset(vad);
  *out = vad;
  return 0;
}

int vad_set_param(vad_detector *vad, int id, uint32_t value) {
  if (vad == nullptr) return 2;
  if (id < 0 || id >= kParamCount) return 9;
  vad->params[id] = value;
  return 0;
}

// Prepares for new input without giving memory back. Ring contents are left in place, as equal
// positions already mean empty; parameters stay, and the cepstral prior learned so far carries
// over through vad_cepstra_reset.
int vad_reset(vad_detector *vad) {
  if (vad == nullptr) return 2;
  vad->frames_analysed = vad->features_delivered = 0;
  vad->input_closed = vad->begin_pending = vad->in_speech = vad->ended = false;
  vad->read_pos = vad->write_pos = 0;
  vad->begin_frame = vad->end_frame = 0;
  vad->written_total = vad->output_total = 0;
  vad->last_append = 0;
  vad->feature_length = 0;
  vad_decision_reset(&vad->decision);
  if (vad->params[VAD_PARAM_MODEL_CHECK] != 0) vad_model_reset(vad->model);
  vad_cepstra_reset(vad->cepstra);
  vad_pitch_reset(vad->pitch);
  return 0;
}

// Takes all samples or none: 6 once the input is closed, 5 when they do not fit, so with 32000
// buffered 767 more go in and 768 do not. A single sample is stored without a level, and *level
// stays 0.
int vad_append_audio(vad_detector *vad, const int16_t *samples, int count, int *level) {
  if (level != nullptr) *level = 0;
  if (vad == nullptr || level == nullptr || (samples == nullptr && count != 0) || count < 0) return 2;
  if (vad->input_closed) return 6;
  if (count == 0) return 0;
  if (count == 1) {
    const int next = (vad->write_pos + 1) % VAD_RING_SAMPLES;
    if (next == vad->read_pos) return 5;
    vad->ring[vad->write_pos] = samples[0];
    vad->write_pos = next;
    ++vad->written_total;
    return 0;
  }
  if (count + buffered(vad) >= VAD_RING_SAMPLES) return 5;
  const int first = std::min(count, VAD_RING_SAMPLES - vad->write_pos);
  std::memcpy(vad->ring + vad->write_pos, samples, first * sizeof(int16_t));
  std::memcpy(vad->ring, samples + first, (count - first) * sizeof(int16_t));
  vad->write_pos = (vad->write_pos + count) % VAD_RING_SAMPLES;
  vad->written_total += count;
  vad->last_append = count;
  *level = level_of(samples, count);
  return 0;
}

int vad_end_input(vad_detector *vad) {
  if (vad == nullptr) return 2;
  if (vad->input_closed) return 6;
  vad->input_closed = true;
  return 0;
}

int vad_process(vad_detector *vad, int mode, const void **data, int *length, int *status) {
  if (vad == nullptr || data == nullptr || length == nullptr || status == nullptr || mode < 0 || mode > 2) return 2;
  const bool detect = vad->params[VAD_PARAM_ENABLE] != 0;
  // Mode 0 computes no cepstra, so the model check would get null features.
  if (mode == 0 && detect && vad->params[VAD_PARAM_MODEL_CHECK] != 0) return 2;
  *data = nullptr;
  *length = 0;
  vad->feature_length = 0;

  bool leave = false;
  // A window needs five frames of audio but consumes one, so neighbours overlap by four: 1600
  // samples at 16000 Hz give 6 frames and leave 640 for the next append.
  while (!leave && buffered(vad) >= vad->window_length) {
    copy_from_ring(vad, vad->read_pos, vad->window_length, vad->window);
    vad->read_pos = (vad->read_pos + vad->frame_shift) % VAD_RING_SAMPLES;
    int32_t log_energy = 0;
    if (mode != 0) {
      vad_cepstra_analyse(vad->cepstra, vad->window, &log_energy);
      vad_pitch_analyse(vad->pitch, vad->window);
    }
    if (detect) {
      vad->decision.features = mode != 0 ? vad_cepstra_newest(vad->cepstra) : nullptr;
      act_on_frame(vad, vad_decision_frame(&vad->decision, vad->window, vad->window_length), status, &leave);
    }
    if (mode != 0) vad_cepstra_set_word15(vad->cepstra, vad_cepstra_frames(vad->cepstra) - 1, log_energy);
    ++vad->frames_analysed;
  }
  // Runs on each call after closing. vad_cepstra_close releases the records still waiting for a
  // mean, and an end frame of 0 after the flush keeps the one found earlier.
  if (vad->input_closed) {
    if (mode != 0) vad_cepstra_close(vad->cepstra);
    if (detect) {
      vad_decision_flush(&vad->decision);
      if (vad->decision.result.end_frame != 0) vad->end_frame = vad->decision.result.end_frame;
    }
  }
  if (mode != 0) return deliver_features(vad, mode, data, length);
  deliver_audio(vad, data, length);
  return 0;
}

// Frees in the reverse order of vad_create, after which an empty pool gives 0 and leftover
// allocations give 2. The block itself stays with the caller.
int vad_destroy(vad_detector *vad) {
  if (vad == nullptr) return 2;
  vad_pool_free(&vad->pool, vad->feature_out);
  vad_pool_free(&vad->pool, vad->window);
  vad_pool_free(&vad->pool, vad->speech_out);
  vad_pool_free(&vad->pool, vad->ring);
  vad_model_destroy(vad->model, &vad->pool);
  vad_pitch_destroy(vad->pitch, &vad->pool);
  vad_cepstra_destroy(vad->cepstra, &vad->pool);
  vad_decision_release(&vad->decision, &vad->pool);
  const int result = vad->pool.top == nullptr ? 0 : 2;
  vad->~vad_detector();
  return result;
}

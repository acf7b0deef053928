// Frame decision and classifier of the end-point detector. All values are 32-bit fixed point;
// log energies are decibels in Q11 (2048 per dB). Frame numbers count analysed frames from the
// last reset; the energy ring holds the newest VAD_RING_FRAMES of them.
#include "speech/engine/vad_decision.h"

#include "speech/engine/vad_fixed.h"
#include "speech/engine/vad_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Turns each audio window into a log energy, keeps it in a ring and finds where speech begins and
// ends. Once 50 frames are in, their spread sets four thresholds, and the stored frames then run
// through a four-level state machine whose moves open, close and accept bursts. Three frame
// numbers link the steps: written is the next frame to store, next the one to classify, and base
// the point from which kept history and silence are measured. The per-frame call compares the
// running silence count with the parameters and picks one result code. Init must come first; a
// reset restarts the numbering.
enum { kStatFrames = 50, kKeepBack = 30 };

// A frame's move between energy levels, named by the level it left and the one it reached (the
// two digits of the value are the two VAD_LEVEL_ values).
enum level_move {
  kStaysSilent = 11,       // under the lowest threshold
  kStartsRising = 12,      // crossed the lowest threshold
  kRiseFadedOut = 21,      // fell back under the lowest threshold before speech
  kKeepsRising = 22,       // between the lowest and the speech threshold
  kRiseBecameSpeech = 23,  // crossed the speech threshold
  kStaysSpeech = 33,
  kSpeechFalls = 34,  // fell under the speech threshold
  kFallEndedInSilence = 41,
  kFallRoseToSpeech = 43,
  kKeepsFalling = 44,  // between the falling and the speech threshold
};

int32_t &ring_at(vad_decision *dec, int frame) { return dec->energy[frame % VAD_RING_FRAMES]; }

// The shifts keep the sum in 32 bits: a full-scale sample adds 8192 * 8192 / 16 = 4194304, and 160
// of them reach 671088640, which still fits when vad_decision_frame doubles it.
int32_t plain_energy(const int16_t *x) {
  int32_t sum = 0;
  for (int i = 0; i < VAD_ENERGY_SAMPLES; ++i) {
    const int32_t s = x[i] >> 2;
    sum += (s * s + 8) >> 4;
  }
  return sum;
}

int32_t mul_q15(int32_t value, int32_t constant) {
  return static_cast<int32_t>((static_cast<int64_t>(value) * constant) >> 15);
}

// The filter memory lives in dec, so each frame continues from the last sample of the one before
// and the result depends on call order.
int32_t high_pass_energy(vad_decision *dec, const int16_t *x) {
  int32_t sum = 0;
  for (int i = 0; i < VAD_ENERGY_SAMPLES; ++i) {
    const int32_t w = mul_q15(x[i], 16866) + mul_q15(dec->hp_w1, 2 * 31200) - mul_q15(dec->hp_w2, 30097);
    const int32_t u = w - mul_q15(dec->hp_w1, 2 * 32743) + dec->hp_w2;
    const int32_t y = 4 * mul_q15(u, 14116) + mul_q15(dec->hp_y1, 14015);
    // Needs the previous y, so it must run before hp_y1 is overwritten. The clamp and shift hold z
    // to the same range as a sample in plain_energy.
    const int32_t z = std::clamp((y - dec->hp_y1) >> 2, -32768, 32767) >> 2;
    dec->hp_w2 = dec->hp_w1;
    dec->hp_w1 = w;
    dec->hp_y1 = y;
    sum += (z * z + 8) >> 4;
  }
  return sum;
}

int32_t suppressed_energy(vad_decision *dec, const int16_t *x) {
  int32_t energy = 0;
  vad_noise_energy(dec->noise, x, VAD_WINDOW_COPY, &energy, VAD_WINDOW_COPY);
  return energy;
}

int32_t frame_energy(vad_decision *dec, const int16_t *x) {
  switch (dec->params[4]) {
    case 1:
      return suppressed_energy(dec, x);
    case 2:
      return high_pass_energy(dec, x);
    default:
      return plain_energy(x);
  }
}

// Leaves 30 frames of history before `from` and never moves the base backwards: from = 100 gives
// 70, but a base of 80 stays at 80.
void keep_back(vad_decision *dec, int from) { dec->base = std::max(from - kKeepBack, dec->base); }

void reset_state_machine(vad_classifier *cls) {
  cls->state = VAD_LEVEL_SILENCE;
  cls->loud = 0;
}

// Compares how far the 50 energies lie from their mean with how far they lie from the nearer of
// two cluster centres; a large drop means that two distinct levels are present.
void set_thresholds(vad_decision *dec) {
  vad_classifier *cls = &dec->cls;
  int32_t values[kStatFrames];
  int64_t total = 0;
  for (int i = 0; i < kStatFrames; ++i) {
    values[i] = ring_at(dec, dec->base + i);
    total += values[i];
  }
  const int32_t mean = static_cast<int32_t>(total / kStatFrames);
  int64_t s1 = 0;
  int64_t q = 0;
  for (int32_t l : values) {
    s1 += std::abs(l - mean);
    const int64_t d = (l - mean) >> 3;
    q += (d * d) >> 4;
  }
  // Identical energies (digital silence, a constant tone) give a zero spread: divide by at least 1.
  const int32_t r =
      std::max<int32_t>(1, sqrt_q14(static_cast<int32_t>(std::min<int64_t>(q / kStatFrames, INT32_MAX))) >> 5);
  // r is 16 times the standard deviation, which makes a and b below Q11 ratios of mean distance to
  // deviation. If all 50 values lie 160 from the mean, r = 2560, k = 8388, s1 = 8000 and a = 2047,
  // about 1.0.
  const int64_t k = (int64_t{1} << 30) / (static_cast<int64_t>(r) * kStatFrames);

  int32_t c0 = mean - 205, c1 = mean + 205;
  int64_t s2 = 0;
  for (int pass = 0; pass < 11; ++pass) {
    int64_t sum0 = 0, sum1 = 0;
    int n0 = 0, n1 = 0;
    s2 = 0;
    for (int32_t l : values) {
      const int32_t d0 = std::abs(l - c0), d1 = std::abs(l - c1);
      if (d0 >= d1) {
        sum1 += l, ++n1, s2 += d1;
      } else {
        sum0 += l, ++n0, s2 += d0;
      }
    }
    // A cluster that attracted no frame falls back to the mean, which also avoids a division by
    // zero.
    const int32_t n_c0 = n0 > 0 ? static_cast<int32_t>(sum0 / n0) : mean;
    const int32_t n_c1 = n1 > 0 ? static_cast<int32_t>(sum1 / n1) : mean;
    const bool unchanged = n_c0 == c0 && n_c1 == c1;
    c0 = n_c0;
    c1 = n_c1;
    if (unchanged) break;
  }
  const int64_t a = (k * s1) >> 15;
  const int64_t b = (k * s2) >> 15;
  const int32_t d = c1 - c0;
  int32_t *t = cls->thresholds;
  auto set = [t](int32_t origin, int32_t t0, int32_t t1, int32_t t2, int32_t t3) {
    t[0] = origin + t0, t[1] = origin + t1, t[2] = origin + t2, t[3] = origin + t3;
  };
  // The margin 819 is 0.4 in Q11; 14336 and 24576 are 7 and 12 dB. With two clear levels the
  // thresholds sit at about 10, 50, 20 and 90 percent of the gap above c0, so a 15 dB gap puts
  // them 1.5, 7.5, 3 and 13.5 dB up. The other cases use fixed offsets. In each case t[0] < t[2] <
  // t[1] < t[3], an order that transition relies on.
  if (a < b + 819 && d < 14336) {
    set(mean, 7168, 14336, 9216, 28672);
  } else if (b + 819 < a && d > 24576) {
    set(c0, (d * 205) >> 11, (d * 1025) >> 11, (d * 410) >> 11, (d * 1844) >> 11);
  } else if (c0 + ((d * 410) >> 11) < mean) {
    set(c0, 1638, 9216, 3686, 22528);
  } else {
    set(mean, 1638, 9216, 3072, 22528);
  }
  cls->thresholds_set = 1;
}

// Moves at most one level per frame, so even a very loud frame after silence is first a rise, and
// speech needs a second one. Leaving a fall uses t[2], below the speech threshold t[1], so small
// dips do not close a burst.
level_move transition(vad_classifier *cls, int32_t l) {
  const int32_t *t = cls->thresholds;
  switch (cls->state) {
    case VAD_LEVEL_SILENCE:
      if (l < t[0]) return kStaysSilent;
      cls->state = VAD_LEVEL_RISING;
      return kStartsRising;
    case VAD_LEVEL_RISING:
      if (l >= t[1]) return cls->state = VAD_LEVEL_SPEECH, kRiseBecameSpeech;
      if (l >= t[0]) return kKeepsRising;
      return cls->state = VAD_LEVEL_SILENCE, kRiseFadedOut;
    case VAD_LEVEL_SPEECH:
      if (l >= t[1]) return kStaysSpeech;
      return cls->state = VAD_LEVEL_FALLING, kSpeechFalls;
    default:
      if (l >= t[1]) return cls->state = VAD_LEVEL_SPEECH, kFallRoseToSpeech;
      if (l >= t[2]) return kKeepsFalling;
      return cls->state = VAD_LEVEL_SILENCE, kFallEndedInSilence;
  }
}

void begin_at(vad_decision *dec, int b) {
  vad_result_record *res = &dec->result;
  res->begin_frame = std::max(b - kKeepBack, dec->base);
  // Zero means that no begin was found, so a begin at frame 0 is reported as 1.
  if (res->begin_frame == 0) res->begin_frame = 1;
  // first_begin stays set until a segment or utterance end is reported, so speech that resumes
  // before then raises no second begin.
  if (res->first_begin == 0) {
    res->first_begin = res->begin_frame;
    res->begin_now = 1;
  }
  res->reached_frame = std::min(dec->base + kKeepBack, dec->written);
  res->silence_count = 0;
  res->end_frame = 0;
  dec->cls.phase = VAD_PHASE_IN_SPEECH;
}

void end_now(vad_decision *dec) {
  const int e = std::min(dec->base + kKeepBack, dec->written);
  dec->result.reached_frame = e;
  dec->result.end_frame = e;
  // Must be computed before base moves. With base 200 and written 241 the count starts at 42,
  // while base and next go to 230, so frames 230 to 240 are classified again from silence.
  dec->result.silence_count = dec->written - dec->base + 1;
  dec->next = dec->base = e;
  dec->cls.phase = VAD_PHASE_ENDED;
  reset_state_machine(&dec->cls);
}

void drop_stale_candidate(vad_decision *dec, int f) {
  vad_classifier *cls = &dec->cls;
  if (cls->pending && (cls->pending_begin < dec->base || f - cls->pending_end >= 40)) cls->pending = 0;
}

// The speech-model check of the burst from `start` to f (parameter 6): off, every burst passes;
// on, a burst must be ten frames long and loud, and sound like speech.
bool burst_accepted(vad_decision *dec, int f, int start) {
  if (dec->params[6] == 0 || dec->model == nullptr) return true;
  // The ten frames count from `start`, which may be the begin of an earlier pending burst, while
  // the model scores just the current burst.
  if (f - start < 10 || !dec->cls.loud) return false;
  return vad_model_accepts(dec->model, dec->cls.burst_start, f - dec->cls.burst_start + 1);
}

// A frame under the speech threshold: before speech it moves the kept history on (holding back a
// pending short burst); in speech, 40 such frames end it. True when the frame ended speech.
bool on_quiet_frame(vad_decision *dec, int f) {
  vad_classifier *cls = &dec->cls;
  if (cls->phase != VAD_PHASE_IN_SPEECH) {
    if (cls->pending && f - cls->pending_end >= 40) cls->pending = 0;
    keep_back(dec, cls->pending ? cls->pending_begin : f);
    return false;
  }
  // In speech, base follows the latest speech frame or the end of the latest fall, so this
  // difference is the length of the silence so far.
  if (f - dec->base < 40) return false;
  cls->pending = 0;
  end_now(dec);
  return true;
}

// A frame that stays over the speech threshold: in speech it moves the base on; before speech a
// loud burst of 15 frames (or a pending burst that grew to 15) begins speech.
void on_speech_frame(vad_decision *dec, int f) {
  vad_classifier *cls = &dec->cls;
  if (cls->phase == VAD_PHASE_IN_SPEECH) {
    dec->base = f;
    dec->result.reached_frame = f;
    return;
  }
  if (!burst_accepted(dec, f, cls->pending ? cls->pending_begin : cls->burst_start)) {
    // After more than 40 rejected frames the level is forced back to silence, so energy that stays
    // high has to rise again and gets a new burst_start.
    if (f - cls->burst_start > 40) {
      cls->state = VAD_LEVEL_SILENCE;
      cls->loud = 0;
    }
    drop_stale_candidate(dec, f);
    return;
  }
  if (!cls->pending) {
    if (f - cls->burst_start >= 15 && cls->loud) {
      // begin_at limits the begin by the old base, so base may move to f only afterwards.
      begin_at(dec, cls->burst_start);
      dec->base = f;
      dec->result.reached_frame = f;
    }
  } else if (f - cls->pending_begin >= 15 && cls->loud) {
    begin_at(dec, cls->pending_begin);
    cls->pending = 0;
    dec->base = f;
    dec->result.reached_frame = f;
  } else {
    drop_stale_candidate(dec, f);
  }
}

// A fall that reached silence closes a burst: in speech it moves the base past the fall; before
// speech a long loud burst begins speech, and a shorter or quieter one is kept pending.
void on_burst_closed(vad_decision *dec, int f) {
  vad_classifier *cls = &dec->cls;
  cls->silence_mark = f;
  // A fall shorter than 11 frames counts as part of the burst: with fall_mark 120, closing at 128
  // ends the burst at 128, closing at 135 ends it at 120.
  cls->burst_end = f - cls->fall_mark < 11 ? f : cls->fall_mark;
  if (cls->phase == VAD_PHASE_IN_SPEECH) {
    dec->base = (cls->silence_mark - cls->fall_mark < 3 ? cls->silence_mark : cls->fall_mark) + 1;
    dec->result.reached_frame = dec->base;
    return;
  }
  const int length = cls->burst_end - cls->burst_start;
  if (length < 10 || !burst_accepted(dec, f, cls->burst_start)) {
    keep_back(dec, f);
  } else if (length < 15 || !cls->loud) {
    cls->pending = 1;
    cls->pending_begin = cls->burst_start;
    cls->pending_end = cls->burst_end;
  } else {
    cls->pending = 0;
    begin_at(dec, cls->burst_start);
    dec->base = f;
    dec->result.reached_frame = f;
  }
  // Also catches a burst made pending just above if its fall lasted 40 frames or more, and an
  // older one that keep_back has left before the base.
  drop_stale_candidate(dec, f);
}

// Returns true when the frame ended speech (the classifier then restarts from the new base).
bool act(vad_decision *dec, level_move move, int f) {
  vad_classifier *cls = &dec->cls;
  switch (move) {
    case kStartsRising:
      cls->rise_mark = f;
      return on_quiet_frame(dec, f);
    case kStaysSilent:
    case kRiseFadedOut:
    case kKeepsRising:
      return on_quiet_frame(dec, f);
    case kRiseBecameSpeech:
      cls->speech_start_mark = f;
      // A quick rise belongs to the burst: with rise_mark 50, reaching speech at 52 starts it at
      // 50, but reaching it at 54 starts it at 54.
      cls->burst_start = f - cls->rise_mark < 3 ? cls->rise_mark : f;
      return false;
    case kStaysSpeech:
      on_speech_frame(dec, f);
      return false;
    case kSpeechFalls:
      cls->fall_mark = f;
      return false;
    case kFallEndedInSilence:
      on_burst_closed(dec, f);
      return false;
    case kFallRoseToSpeech:
    case kKeepsFalling:
      return false;
  }
  return false;
}

void classify(vad_decision *dec) {
  vad_classifier *cls = &dec->cls;
  if (!cls->thresholds_set) {
    // Nothing is decided until 50 frames are stored; the loop below then works through all of them
    // in a single call.
    if (dec->written - dec->base < kStatFrames) return;
    set_thresholds(dec);
  }
  while (dec->next < dec->written) {
    const int f = dec->next;
    const int32_t l = ring_at(dec, f);
    // The flag outlasts the burst that set it; an end of speech, a long rejection or a reset
    // clears it.
    if (l >= cls->thresholds[3]) cls->loud = 1;
    // When act returns true, end_now has already set next back, and advancing it here would skip
    // the frames to be classified again.
    if (!act(dec, transition(cls, l), f)) dec->next = f + 1;
  }
  dec->result.end_frame = dec->result.reached_frame;
}

int after_speech_counts(vad_decision *dec) {
  if (dec->result.silence_count != 0) return VAD_FRAME_SILENCE;
  if (dec->frames_since_speech > dec->params[5] / 10) return VAD_FRAME_TOO_LONG;
  return VAD_FRAME_NONE;
}

}  // namespace

int vad_decision_init(vad_decision *dec, vad_pool *pool, const uint32_t *params) {
  // This also clears model and features, so the owner has to set them after this call.
  std::memset(dec, 0, sizeof *dec);
  dec->params = params;
  dec->window_copy = static_cast<int16_t *>(vad_pool_alloc_bytes(pool, VAD_WINDOW_COPY * sizeof(int16_t)));
  dec->energy = static_cast<int32_t *>(vad_pool_alloc_bytes(pool, VAD_RING_FRAMES * sizeof(int32_t)));
  if (dec->window_copy == nullptr || dec->energy == nullptr) return 10;
  size_t noise_size = 0;
  // The null call yields the size to allocate; the second call gets the block itself and can still
  // fail the init.
  vad_noise_size(nullptr, &noise_size);
  dec->noise = static_cast<vad_noise_state *>(vad_pool_alloc_bytes(pool, noise_size));
  if (dec->noise == nullptr || vad_noise_size(dec->noise, &noise_size) != 0) return 10;
  vad_decision_reset(dec);
  return 0;
}

void vad_decision_release(vad_decision *dec, vad_pool *pool) {
  vad_pool_free(pool, dec->noise);
  vad_pool_free(pool, dec->energy);
  vad_pool_free(pool, dec->window_copy);
}

// Clears the thresholds too, so another 50 frames must arrive before any decision. The ring keeps
// its old contents, which are not read because reads stay below written.
void vad_decision_reset(vad_decision *dec) {
  dec->base = dec->written = dec->next = 0;
  dec->frames_seen = dec->quiet_frames = dec->frames_without_speech = 0;
  dec->frames_since_speech = 0;
  dec->speech_seen = 0;
  dec->hp_w1 = dec->hp_w2 = dec->hp_y1 = 0;
  dec->result = vad_result_record{};
  dec->cls = vad_classifier{};
  dec->cls.pending_begin = dec->cls.pending_end = -1;
  dec->cls.state = VAD_LEVEL_SILENCE;
  dec->last_energy = 0;
  vad_noise_reset(dec->noise);
}

int vad_decision_frame(vad_decision *dec, const int16_t *window, int count) {
  if (count < VAD_WINDOW_COPY) return VAD_FRAME_SHORT;
  const bool model_check = dec->params[6] != 0 && dec->model != nullptr;
  if (model_check && dec->features == nullptr) return VAD_FRAME_SHORT;
  // Checked before any work, so once the limit is passed each further call gives the same answer
  // until a reset.
  if (dec->frames_without_speech > static_cast<int>(dec->params[1] / 10)) return VAD_FRAME_NO_SPEECH;

  int32_t sum = 0;
  for (int i = 0; i < VAD_WINDOW_COPY; ++i) sum += window[i];
  const int32_t dc = sum / VAD_WINDOW_COPY;
  for (int i = 0; i < VAD_WINDOW_COPY; ++i) dec->window_copy[i] = static_cast<int16_t>(window[i] - dc);
  // Must come before written advances and before classify, which may ask the model to score this
  // very frame.
  if (model_check) vad_model_add(dec->model, dec->written, dec->features);

  int32_t energy = frame_energy(dec, dec->window_copy);
  // Whole nats of the mean energy over 64: 40000 gives ln(251 / 64) = 1.37, level 1 and quiet;
  // 80000 gives ln(501 / 64) = 2.06, level 2 and not quiet.
  const int level = energy < 40000 ? 0 : std::min(9, ln_q22(static_cast<uint32_t>(energy / 160), 6) >> 22);
  if (level < 2) ++dec->quiet_frames;
  dec->last_energy = energy;
  // When at least four fifths of the input has been quiet, doubling lifts the log energy by about
  // 3 dB; last_energy keeps the plain value.
  if (dec->frames_seen >= 40 && dec->quiet_frames >= (4 * dec->frames_seen) / 5) energy = 2 * energy;

  // Natural log rounded to Q7, then times 10 / ln 10 in Q15, rounded to Q11. The added 2400 gives
  // silence a steady floor: energy 0 becomes 118545, about 57.9 dB.
  const int32_t log_energy = static_cast<int32_t>(
      ((static_cast<int64_t>((ln_q22(static_cast<uint32_t>(energy) + 2400, -8) + 16384) >> 15) * 142310) + 1024) >> 11);
  ring_at(dec, dec->written) = log_energy;
  ++dec->written;
  vad_result_record *res = &dec->result;
  if (res->silence_count != 0) ++res->silence_count;
  res->begin_frame = res->reached_frame = res->begin_now = 0;
  classify(dec);
  ++dec->frames_seen;

  // Tested before the segment limit because it closes the whole utterance. The count starts near
  // 42, so a limit of 300, or 30 frames, is passed as soon as the end is found.
  if (res->silence_count > static_cast<int>(dec->params[3] / 10)) {
    res->first_begin = res->silence_count = 0;
    if (res->begin_now) return res->begin_now = 0, dec->speech_seen = 1, VAD_FRAME_END_AND_BEGIN;
    return VAD_FRAME_END;
  }
  // Clearing first_begin reports the segment end once, while silence_count runs on towards the
  // utterance limit.
  if (res->silence_count > static_cast<int>(dec->params[2] / 10) && res->first_begin != 0) {
    res->first_begin = 0;
    if (res->begin_now) return res->begin_now = 0, dec->speech_seen = 1, VAD_FRAME_SEGMENT_BEGIN;
    return VAD_FRAME_SEGMENT_END;
  }
  if (res->begin_now) return res->begin_now = 0, dec->speech_seen = 1, VAD_FRAME_BEGIN;
  if (dec->speech_seen) {
    ++dec->frames_since_speech;
  } else {
    ++dec->frames_without_speech;
  }
  return after_speech_counts(dec);
}

int vad_decision_flush(vad_decision *dec) {
  vad_result_record *res = &dec->result;
  const int had_begin_now = res->begin_now;
  res->begin_frame = res->reached_frame = res->begin_now = 0;
  if (dec->cls.phase == VAD_PHASE_IN_SPEECH) {
    end_now(dec);
    // The count is 1 when base has already reached written, so no silent frame follows the speech;
    // the call then falls through to the plain silence code.
    if (res->silence_count > 1) {
      res->first_begin = res->silence_count = 0;
      return had_begin_now ? VAD_FRAME_END_AND_BEGIN : VAD_FRAME_END;
    }
  }
  return after_speech_counts(dec);
}

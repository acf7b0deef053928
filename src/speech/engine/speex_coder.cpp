// Speex coder: packets of one length byte and one frame, with fixed per-frame buffers.
// Threads: none. Locking: none.
#include "speech/engine/speex_coder.h"

#include "speech/engine/msc_errors.h"

#include <speex/speex.h>

#include <cstring>
#include <new>

// Turns PCM into length-prefixed Speex packets and back, holding one encoder or decoder and its
// bit buffer in a state object. coder_init builds the state for one direction, AuEncode or
// AuDecode then works through its input frame by frame, and the matching Fini call frees it. Speex
// carries signal history from frame to frame, so the pieces of one stream must pass through the
// same state in order.
struct speex_coder_state {
  SpeexBits bits;
  void *coder;  // encoder or decoder state of Speex
  uint32_t frame_bytes;
  bool encoder;
};

namespace {

int coder_init(speex_coder_state **state, int16_t wideband, bool encoder) {
  if (state == nullptr) return MSC_ERR_INVALID_ARG;
  *state = nullptr;
  auto *made = new (std::nothrow) speex_coder_state{};
  if (made == nullptr) return MSC_ERR_NO_MEMORY;
  // The coder pointer is untyped, so this flag is what lets later calls refuse a state made for
  // the other direction.
  made->encoder = encoder;
  speex_bits_init(&made->bits);
  const SpeexMode *mode = wideband != 0 ? &speex_wb_mode : &speex_nb_mode;
  made->coder = encoder ? speex_encoder_init(mode) : speex_decoder_init(mode);
  if (made->coder == nullptr) {
    speex_bits_destroy(&made->bits);
    delete made;
    return -1;
  }
  spx_int32_t samples = 0;
  int result = encoder ? speex_encoder_ctl(made->coder, SPEEX_GET_FRAME_SIZE, &samples)
                       : speex_decoder_ctl(made->coder, SPEEX_GET_FRAME_SIZE, &samples);
  // Speex reports samples of two bytes each: 160 give 320 bytes and 320 give 640. The upper bound
  // is what lets the fixed frame arrays in AuEncode and AuDecode hold a whole frame.
  if (result == 0 && (samples <= 0 || static_cast<uint32_t>(samples) * 2 > SPEEX_MAX_FRAME_BYTES)) result = -1;
  if (result != 0) {
    encoder ? speex_encoder_destroy(made->coder) : speex_decoder_destroy(made->coder);
    speex_bits_destroy(&made->bits);
    delete made;
    return result;
  }
  made->frame_bytes = static_cast<uint32_t>(samples) * 2;
  *state = made;
  return MSC_OK;
}

// On a direction mismatch nothing is freed and the state stays usable; after success the caller's
// pointer is dead.
int coder_fini(speex_coder_state *state, bool encoder) {
  if (state == nullptr) return MSC_ERR_INVALID_ARG;
  if (state->coder == nullptr || state->encoder != encoder) return MSC_ERR_NOT_INIT;
  speex_bits_destroy(&state->bits);
  encoder ? speex_encoder_destroy(state->coder) : speex_decoder_destroy(state->coder);
  delete state;
  return MSC_OK;
}

// Speex takes qualities from 0 to 10; values outside are pulled to the nearer end, so -3 becomes 0
// and 15 becomes 10.
int16_t clamp_quality(int16_t quality) {
  if (quality < 0) return 0;
  if (quality > 10) return 10;
  return quality;
}

}  // namespace

int AuEncodeInit(speex_coder_state **state, int16_t wideband) { return coder_init(state, wideband, true); }
int AuDecodeInit(speex_coder_state **state, int16_t wideband) { return coder_init(state, wideband, false); }
int AuEncodeFini(speex_coder_state *state) { return coder_fini(state, true); }
int AuDecodeFini(speex_coder_state *state) { return coder_fini(state, false); }

uint32_t speex_frame_bytes(const speex_coder_state *state) { return state == nullptr ? 0 : state->frame_bytes; }

int AuEncode(speex_coder_state *state, const void *pcm, uint32_t pcm_length, void *out, uint32_t *out_length,
             int16_t quality) {
  if (state == nullptr || out_length == nullptr) return MSC_ERR_INVALID_ARG;
  if (state->coder == nullptr || !state->encoder) return MSC_ERR_NOT_INIT;
  if (pcm == nullptr) pcm_length = 0;
  spx_int32_t level = clamp_quality(quality);
  // Set on each call, so the quality may change between calls on one stream.
  int result = speex_encoder_ctl(state->coder, SPEEX_SET_QUALITY, &level);
  if (result != 0) return result;
  // A null output counts as no room, so the first packet ends the call with MSC_ERR_NO_BUFFER.
  const uint32_t capacity = out == nullptr ? 0 : *out_length;
  auto *written_to = static_cast<unsigned char *>(out);
  const auto *input = static_cast<const unsigned char *>(pcm);
  spx_int16_t frame[SPEEX_MAX_FRAME_BYTES / 2];
  char packet[SPEEX_PACKET_BUFFER_SIZE];
  uint32_t written = 0;
  // The offset never passes pcm_length, so the unsigned subtraction cannot wrap. With 320-byte
  // frames, 700 bytes give two packets and the last 60 bytes are left for the caller to keep.
  for (uint32_t at = 0; pcm_length - at >= state->frame_bytes; at += state->frame_bytes) {
    // Without the reset the packet would also contain the bits of earlier frames.
    speex_bits_reset(&state->bits);
    // Copied because the caller's bytes need not be aligned for 16-bit samples.
    std::memcpy(frame, input + at, state->frame_bytes);
    speex_encode_int(state->coder, frame, &state->bits);
    int n = speex_bits_write(&state->bits, packet, sizeof packet);
    // The length byte is signed; a frame longer than 127 bytes cannot travel in this stream.
    if (n < 1 || n > SPEEX_MAX_PACKET_LENGTH) {
      *out_length = written;
      return MSC_ERR_INVALID_DATA;
    }
    // The extra 1 is the length byte: a 38-byte frame needs 39 free bytes. Checking before writing
    // keeps partial packets out of the output.
    if (written + static_cast<uint32_t>(n) + 1 > capacity) {
      *out_length = written;
      return MSC_ERR_NO_BUFFER;
    }
    written_to[written] = static_cast<unsigned char>(n);
    std::memcpy(written_to + written + 1, packet, static_cast<size_t>(n));
    written += static_cast<uint32_t>(n) + 1;
  }
  *out_length = written;
  return MSC_OK;
}

int AuDecode(speex_coder_state *state, const void *coded, uint32_t coded_length, void *out, uint32_t *out_length) {
  if (state == nullptr || out_length == nullptr) return MSC_ERR_INVALID_ARG;
  if (state->coder == nullptr || state->encoder) return MSC_ERR_NOT_INIT;
  if (coded == nullptr) coded_length = 0;
  const uint32_t capacity = out == nullptr ? 0 : *out_length;
  const auto *input = static_cast<const unsigned char *>(coded);
  auto *pcm = static_cast<unsigned char *>(out);
  char packet[SPEEX_PACKET_BUFFER_SIZE];
  spx_int16_t frame[SPEEX_MAX_FRAME_BYTES / 2];
  uint32_t written = 0;
  int result = MSC_OK;
  for (uint32_t at = 0; at < coded_length;) {
    // Read as signed, so bytes from 0x80 up turn negative and are refused together with 0.
    int length = static_cast<signed char>(input[at]);
    // The loop condition leaves at least one byte, so subtracting 1 cannot wrap. With 10 bytes
    // left, a length of 9 just fits and 10 is a packet cut short.
    if (length < 1 || static_cast<uint32_t>(length) > coded_length - at - 1) {
      result = MSC_ERR_INVALID_DATA;
      break;
    }
    std::memcpy(packet, input + at + 1, static_cast<size_t>(length));
    at += static_cast<uint32_t>(length) + 1;
    speex_bits_read_from(&state->bits, packet, length);
    int decoded = speex_decode_int(state->coder, &state->bits, frame);
    if (decoded != 0) {
      // Speex returns -2 for a corrupt stream, which gets the engine's own code; other results
      // pass through unchanged. Frames decoded before the error stay in the output and are
      // counted.
      result = decoded == -2 ? MSC_ERR_INVALID_DATA : decoded;
      break;
    }
    // A caller's buffer too small for the audio is reported, never a silent loss of frames.
    if (written + state->frame_bytes > capacity) {
      result = MSC_ERR_NO_BUFFER;
      break;
    }
    std::memcpy(pcm + written, frame, state->frame_bytes);
    written += state->frame_bytes;
  }
  *out_length = written;
  return result;
}

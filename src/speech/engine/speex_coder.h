// Speex coder of the engine: 16-bit PCM to a stream of packets (one signed length byte of 1 to
// 127, then that many bytes of one Speex frame) and back, narrowband (8000 Hz, 320-byte frames)
// or wideband (16000 Hz, 640-byte frames).
// Threads: none; a state is used by one thread at a time (callers hold their own locks).
// Locking: none.
#pragma once

#include <cstdint>

constexpr uint32_t SPEEX_PACKET_BUFFER_SIZE = 200;  // one packed frame
constexpr uint32_t SPEEX_MAX_FRAME_BYTES = 640;     // one wideband frame of PCM
constexpr int SPEEX_MAX_PACKET_LENGTH = 127;        // the length byte is signed

struct speex_coder_state;

// Wideband when wideband is non-zero. 0; 10106 no out-pointer; 10101 no memory; -1 the coder
// cannot be made; or the frame-size query's code.
int AuEncodeInit(speex_coder_state **state, int16_t wideband);
int AuDecodeInit(speex_coder_state **state, int16_t wideband);
// Encodes every whole frame of pcm; a shorter tail is not encoded. out_length: capacity in,
// bytes written out. 0; 10106 no state; 10111 no encoder; 10117 output full (the whole packets
// written so far are reported).
int AuEncode(speex_coder_state *state, const void *pcm, uint32_t pcm_length, void *out, uint32_t *out_length,
             int16_t quality);
// Decodes a packet stream. out_length as above. 0; 10106; 10111; 10109 a length byte out of
// range, a packet cut short or a corrupt frame; 10117 the output cannot take the next frame
// (what fitted is reported); a negative Speex result as it came.
int AuDecode(speex_coder_state *state, const void *coded, uint32_t coded_length, void *out, uint32_t *out_length);
int AuEncodeFini(speex_coder_state *state);
int AuDecodeFini(speex_coder_state *state);
// Frame size in bytes of PCM (0 for no state).
uint32_t speex_frame_bytes(const speex_coder_state *state);

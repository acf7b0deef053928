// Audio coding front: picks a coder from the coding table by name and calls it through a
// coding handle. Only "speex" (narrowband) and "speex-wb" (wideband) have a coder; the AMR
// names make a handle without one. Also the list of audio encoding names that "aue" and
// audio_coding are looked up in.
// Threads: none; a handle is used by one thread at a time. Locking: none.
#pragma once

#include "speech/engine/speex_coder.h"

#include <cstdint>

enum audio_coding_id { CODING_AMR = 0, CODING_AMR_FX, CODING_AMR_WB, CODING_AMR_WB_FX, CODING_SPEEX, CODING_SPEEX_WB };

struct coding_table_entry {
  int id;
  const char *name;
  const char *library;  // carried, never opened: the coders are part of the engine
};
extern const coding_table_entry audio_coding_table[];  // ends with id -1 and no name

constexpr int AUDIO_ENCODING_COUNT = 8;
extern const char *const audio_encoding_names[AUDIO_ENCODING_COUNT];
// Position of name in the audio encoding names (any ASCII case), or -1.
int audio_encoding_index(const char *name);

struct coding_handle {
  int algorithm;
  speex_coder_state *encoder;
  speex_coder_state *decoder;
  int (*encode)(speex_coder_state *, const void *, uint32_t, void *, uint32_t *, int16_t);
  int (*decode)(speex_coder_state *, const void *, uint32_t, void *, uint32_t *);
  int (*encoder_fini)(speex_coder_state *);
  int (*decoder_fini)(speex_coder_state *);
};

// 0; 10106 no out-pointer or name; 10117 no memory; 10107 a name not in the table; a coder's
// set-up code.
int AudioCodingStart(coding_handle **handle, const char *algorithm_name, const char *params);
// params may carry "mode=<quality>". 10112 without an encoder; else AuEncode's code.
int AudioCodingEncode(coding_handle *handle, const void *pcm, uint32_t pcm_length, void *out, uint32_t *out_length,
                      const char *params);
int AudioCodingDecode(coding_handle *handle, const void *coded, uint32_t coded_length, void *out, uint32_t *out_length);
int AudioCodingFini(coding_handle *handle);  // 10112 for no handle; else the decoder release's code
// Library set-up and tear-down named by a configuration's coding_libs: nothing to load here.
int AudioCodingLoadLibs(const char *libraries, int reserved);
int AudioCodingUnloadLibs();

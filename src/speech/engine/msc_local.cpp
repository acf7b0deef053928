// Local engine interface: nothing behind it on this platform.
// Threads: any. Locking: none.
#include "speech/engine/msc_local.h"

int local_recog_init(const char *) { return 0; }
int local_recog_fini() { return 0; }
local_session local_recog_session_begin(const char *, const char *, int *) { return nullptr; }
int local_audio_write(local_session, const void *, unsigned int, int, int *, int *) { return 0; }
const char *local_get_result(local_session, int *, int, int *) { return nullptr; }
int local_recog_session_end(local_session, const char *) { return 0; }
int local_synth_init() { return 0; }
int local_synth_fini() { return 0; }
local_session local_synth_session_begin(const char *, int *, void *) { return nullptr; }
int local_text_put(local_session, const char *, unsigned int) { return 0; }
const void *local_audio_get(local_session, unsigned int *, int *, int *) { return nullptr; }
int local_synth_session_end(local_session) { return 0; }

// Local engine interface: the on-device recognizer and synthesizer that svc_mode 1 (when the
// server address did not resolve) and 2 (always) send work to. No on-device engine is present
// on this platform: init, fini and session end succeed and do nothing; every request for work
// (a session begin, a write, a fetch) is refused with MSC_ERR_NOT_ALLOWED, so a local session
// begin fails with that code instead of giving no session and no error.
// Threads: any. Locking: none.
#pragma once

using local_session = void *;

int local_recog_init(const char *params);
int local_recog_fini();
local_session local_recog_session_begin(const char *grammar_list, const char *params, int *error_code);
int local_audio_write(local_session session, const void *audio, unsigned int length, int audio_status, int *ep_status,
                      int *rec_status);
const char *local_get_result(local_session session, int *rslt_status, int wait_time, int *error_code);
int local_recog_session_end(local_session session, const char *hints);
int local_synth_init();
int local_synth_fini();
local_session local_synth_session_begin(const char *params, int *error_code, void *reserved);
int local_text_put(local_session session, const char *text, unsigned int length);
const void *local_audio_get(local_session session, unsigned int *length, int *synth_status, int *error_code);
int local_synth_session_end(local_session session);

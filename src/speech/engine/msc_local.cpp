// Local engine interface: nothing behind it on this platform.
// Threads: any. Locking: none.
#include "speech/engine/msc_local.h"

#include "speech/engine/msc_errors.h"

namespace {

// The absent engine answers every request for work with "not allowed in this mode", so that no
// caller sees a missing session or result reported with code 0.
void refuse(int *error_code) {
  if (error_code != nullptr) *error_code = MSC_ERR_NOT_ALLOWED;
}

}  // namespace

int local_recog_init(const char *) { return 0; }
int local_recog_fini() { return 0; }
local_session local_recog_session_begin(const char *, const char *, int *error_code) {
  refuse(error_code);
  return nullptr;
}
int local_audio_write(local_session, const void *, unsigned int, int, int *, int *) { return MSC_ERR_NOT_ALLOWED; }
const char *local_get_result(local_session, int *, int, int *error_code) {
  refuse(error_code);
  return nullptr;
}
int local_recog_session_end(local_session, const char *) { return 0; }
int local_synth_init() { return 0; }
int local_synth_fini() { return 0; }
local_session local_synth_session_begin(const char *, int *error_code, void *) {
  refuse(error_code);
  return nullptr;
}
int local_text_put(local_session, const char *, unsigned int) { return MSC_ERR_NOT_ALLOWED; }
const void *local_audio_get(local_session, unsigned int *length, int *, int *error_code) {
  if (length != nullptr) *length = 0;
  refuse(error_code);
  return nullptr;
}
int local_synth_session_end(local_session) { return 0; }

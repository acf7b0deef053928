// The synthesizer session object.
// Threads: the caller's. Locking: none.
#include "speech/engine/msc_synthesizer.h"

#include "speech/engine/audio_coding.h"
#include "speech/engine/http_message.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_resource.h"
#include "speech/engine/speech_buf.h"

#include <cstdlib>
#include <new>

// Creates a synthesizer session object with its starting values and frees it with everything it
// owns. The object is zeroed first, so texts, reply, coder and audio stay null until the session
// needs them, and the release can run at whatever stage the session ended.
synthesizer *new_synthesizer() {
  auto *object = new (std::nothrow) synthesizer{};
  if (object == nullptr) {
    log_error("new_synthesizer| malloc memory for synthesizer instance failed, the memory must be exhausted!");
    return nullptr;
  }
  object->resource = new_resource();
  if (object->resource == nullptr) {
    log_error("new_synthesizer| leave, create resource failed.");
    // Only the object itself exists at this point, so no full release is needed.
    delete object;
    return nullptr;
  }
  isp_strcpy(object->resource->subject, sizeof object->resource->subject, "tts");
  isp_strcpy(object->session_text_type, sizeof object->session_text_type, "binary/synth+text");
  isp_strcpy(object->text_type, sizeof object->text_type, "binary/synth+text");
  isp_strcpy(object->audio_info, sizeof object->audio_info, "ced=0");
  const common_conf *record = msc_conf_of(MSC_KIND_SYNTH);
  // The network counts as enabled only if the synthesis configuration exists and its server was
  // resolved. This is read once, so a server resolved later does not change the field here.
  object->net_enabled = record != nullptr && record->server_resolved != 0;
  object->first_audio = 1;
  return object;
}

void release_synthesizer(synthesizer *object) {
  if (object == nullptr) return;
  msc_params_release(&object->params);
  msc_params_release(&object->text_params);
  free(object->text);
  http_release_response_message(object->reply);
  if (object->coder != nullptr) AudioCodingFini(object->coder);
  speech_buf_free(object->audio);
  free(object->mark_info);
  if (object->local != nullptr) local_synth_session_end(object->local);
  // The resource goes after the other members, and its release also disconnects the link.
  release_resource(object->resource);
  delete object;
}

// The verifier session object.
// Threads: the caller's. Locking: none here.
#include "speech/engine/msc_verifier.h"

#include "speech/engine/audio_coding.h"
#include "speech/engine/http_message.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_resource.h"
#include "speech/engine/speech_buf.h"

#include <cstdlib>
#include <new>

// Creates a session object and takes it apart again. Value-initialisation zeroes the members, so
// creation sets only those that start otherwise, and release finds null pointers and zero counts
// where nothing was filled in. Release raises the stop flag, waits for busy to reach zero and only
// then frees, so a driver has to keep busy non-zero for as long as it uses the object.
verifier *new_verifier() {
  auto *object = new (std::nothrow) verifier{};
  if (object == nullptr) {
    log_error("new_verifier| leave, malloc memory for verifier instance failed, the memory must be exhausted!");
    return nullptr;
  }
  object->resource = new_resource();
  // Only the object itself exists here, so deleting it undoes everything; the lock and event come
  // later.
  if (object->resource == nullptr) {
    delete object;
    log_error("new_verifier| leave, create resource failed.");
    return nullptr;
  }
  isp_strcpy(object->resource->subject, sizeof object->resource->subject, "isv");
  object->lock = ispmutex_create();
  const verify_conf *config = msc_engine()->verify;
  // Absence is -1 because 0 is a valid position.
  object->coding_index = config == nullptr ? -1 : audio_encoding_index(config->audio_coding);
  object->coding_level = config == nullptr ? 0 : config->coding_level;
  isp_strcpy(object->audio_format, sizeof object->audio_format, "audio/L16;rate=8000");
  object->active = 1;
  object->event = ispevent_create();
  return object;
}

void release_verifier(verifier *object) {
  if (object == nullptr) return;
  object->stop = 1;
  while (object->busy != 0) isp_sleep_ms(50);
  if (object->coder != nullptr) AudioCodingFini(object->coder);
  ispevent_destroy(object->event);
  ispmutex_destroy(object->lock);
  for (unsigned char *buffer : object->work) free(buffer);
  for (speech_block *block : object->blocks) speech_buf_free(block);
  release_speech_mngr(object->speech);
  http_release_response_message(object->reply);
  // Just the first param_counts entries of each list are freed, so the count has to cover each
  // stored string, allocated with malloc or its kin.
  for (int list = 0; list < 2; ++list) {
    for (int i = 0; i < object->param_counts[list]; ++i) free(object->params[list][i]);
    object->param_counts[list] = 0;
  }
  release_resource(object->resource);
  delete object;
}

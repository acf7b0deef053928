// The recognizer session object: making it and freeing it with everything it holds.
// Threads: the caller's (the session manager's new and release). Locking: release stops both
// workers first, so nothing else touches the object while it is freed.
#include "speech/engine/msc_recognizer.h"

#include "speech/engine/audio_coding.h"
#include "speech/engine/http_message.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_resource.h"
#include "speech/engine/msc_transport.h"
#include "speech/engine/recog_result.h"
#include "speech/engine/recog_workers.h"
#include "speech/engine/speech_buf.h"
#include "speech/engine/vad.h"

#include <cstdlib>
#include <new>

namespace {

// Builds a recognizer session object and takes it apart again. Construction allocates the resource
// first, then the locks, events and lists, and checks those together, handing a partly built
// object to release_recognizer if one is missing. Release raises both stop flags, aborts the
// transport, waits for the two workers and only then frees what they shared.
constexpr uint32_t k_thread_poll_ms = 50;

// Polls until the worker clears its running flag, then destroys the thread object. There is no
// time limit, so a worker that does not end blocks the release for good.
void wait_until_gone(const std::atomic<int> &running, isp_thread **thread) {
  while (running.load() != 0) isp_sleep_ms(k_thread_poll_ms);
  isp_thread_destroy(*thread);
  *thread = nullptr;
}

// The requests still queued were never taken by a sender, so each is popped and released before
// the list itself goes.
void free_send_list(isp_list *list) {
  if (list == nullptr) return;
  while (isp_list_item item = isp_list_pop_front(list)) {
    http_release_request_message(reinterpret_cast<http_request_message *>(item));
  }
  isp_list_destroy(list);
}

}  // namespace

recognizer *new_recognizer() {
  auto *object = new (std::nothrow) recognizer{};
  if (object == nullptr) {
    log_error("new_recognizer| leave, malloc memory for recognizer instance failed, the memory must be exhausted!");
    return nullptr;
  }
  object->resource = new_resource();
  if (object->resource == nullptr) {
    log_error("new_recognizer| leave, create resource failed.");
    // A plain delete is enough here, since the object holds nothing else yet.
    delete object;
    return nullptr;
  }
  isp_strcpy(object->resource->subject, sizeof object->resource->subject, "asr");
  // new_resource leaves the mutex null. Once made here it belongs to the resource, and
  // release_resource destroys it.
  if (object->resource->mutex == nullptr) object->resource->mutex = ispmutex_create();
  object->lock = ispmutex_create();
  object->send_lock = ispmutex_create();
  object->results = new_recog_results();
  object->upload_event = ispevent_create();
  object->encode_done = ispevent_create();
  object->send_list = isp_list_create(nullptr, isp_list_block_size(RECOG_SEND_LIST_CAPACITY));
  if (object->resource->mutex == nullptr || object->lock == nullptr || object->send_lock == nullptr ||
      object->results == nullptr || object->upload_event == nullptr || object->encode_done == nullptr ||
      object->send_list == nullptr) {
    log_error("new_recognizer| leave, malloc memory for recognizer instance failed, the memory must be exhausted!");
    // The object was zeroed when allocated, so its running flags are 0 and the waits in the
    // release return at once.
    release_recognizer(object);
    return nullptr;
  }
  // These are the fields that must not start at zero; the rest keep the zeroes from the
  // allocation.
  object->utterance_closed = 1;
  object->speech_present = 1;
  object->completion_status = 10;
  object->coding_level = 7;
  object->session_mode = 1;
  isp_strcpy(object->audio_format, sizeof object->audio_format, "audio/L16;rate=8000");
  return object;
}

void release_recognizer(recognizer *object) {
  if (object == nullptr) return;
  // Both flags are raised before either wait, so the two workers can wind down at the same time.
  object->encode_stop = 1;
  object->send_stop = 1;
  // This has to come before the waits, which last as long as the workers do. The test covers an
  // object whose resource mutex could not be made.
  if (object->resource != nullptr && object->resource->mutex != nullptr) recog_abort_transport(object);
  wait_until_gone(object->encode_running, &object->encode_thread);
  wait_until_gone(object->send_running, &object->send_thread);
  // The encoding worker uses the coder, so it may be freed only after the wait above.
  if (object->coder != nullptr) AudioCodingFini(object->coder);
  if (object->encode_done != nullptr) ispevent_destroy(object->encode_done);
  free_send_list(object->send_list);
  msc_params_release(&object->params);
  for (int i = 0; i < object->grammar_count; ++i) free(object->grammars[i].text);
  if (object->lock != nullptr) ispmutex_destroy(object->lock);
  if (object->send_lock != nullptr) ispmutex_destroy(object->send_lock);
  speech_buf_free(object->raw_block);
  speech_buf_free(object->coded_block);
  release_speech_mngr(object->mngr);
  release_isr_result(object->current);
  release_recog_results(object->results);
  if (object->upload_event != nullptr) ispevent_destroy(object->upload_event);
  if (object->vad != nullptr) vad_destroy(object->vad);
  free(object->vad_memory);
  // object->config is not freed, because the engine state owns it.
  release_resource(object->resource);
  delete object;
}

// The recognizer session object.
// Threads: the caller's. Locking: none.
#include "speech/engine/msc_recognizer.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_resource.h"

#include <new>

recognizer *new_recognizer() {
  auto *object = new (std::nothrow) recognizer{};
  if (object == nullptr) {
    log_error("new_recognizer| leave, malloc memory for recognizer instance failed, the memory must be exhausted!");
    return nullptr;
  }
  object->resource = new_resource();
  if (object->resource == nullptr) {
    log_error("new_recognizer| leave, create resource failed.");
    delete object;
    return nullptr;
  }
  isp_strcpy(object->resource->subject, sizeof object->resource->subject, "asr");
  return object;
}

void release_recognizer(recognizer *object) {
  if (object == nullptr) return;
  release_resource(object->resource);
  delete object;
}

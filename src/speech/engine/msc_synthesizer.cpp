// The synthesizer session object.
// Threads: the caller's. Locking: none.
#include "speech/engine/msc_synthesizer.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_resource.h"

#include <new>

synthesizer *new_synthesizer() {
  auto *object = new (std::nothrow) synthesizer{};
  if (object == nullptr) {
    log_error("new_synthesizer| leave, malloc memory for synthesizer instance failed, the memory must be exhausted!");
    return nullptr;
  }
  object->resource = new_resource();
  if (object->resource == nullptr) {
    log_error("new_synthesizer| leave, create resource failed.");
    delete object;
    return nullptr;
  }
  isp_strcpy(object->resource->subject, sizeof object->resource->subject, "tts");
  return object;
}

void release_synthesizer(synthesizer *object) {
  if (object == nullptr) return;
  release_resource(object->resource);
  delete object;
}

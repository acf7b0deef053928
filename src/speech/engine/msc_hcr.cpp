// The handwriting instance.
// Threads: the caller's. Locking: none.
#include "speech/engine/msc_hcr.h"

#include "speech/engine/http_message.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/msc_engine.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_resource.h"
#include "speech/engine/speech_buf.h"

#include <cstdlib>
#include <new>

hcr_inst *new_hcr() {
  auto *instance = new (std::nothrow) hcr_inst{};
  if (instance == nullptr) {
    log_error("new_hcr| leave, malloc memory for hcr instance failed, the memory must be exhausted!");
    return nullptr;
  }
  instance->resource = new_resource();
  if (instance->resource == nullptr) {
    log_error("new_hcr| leave, create resource failed.");
    delete instance;
    return nullptr;
  }
  isp_strcpy(instance->resource->subject, sizeof instance->resource->subject, "hcr");
  if (common_conf *config = msc_conf_of(2); config != nullptr) mssp_copy_key_info(instance->resource->key, config->key);
  instance->created = 1;
  return instance;
}

void release_hcr(hcr_inst *instance) {
  if (instance == nullptr) return;
  http_release_response_message(instance->reply);
  speech_buf_free(instance->block);
  for (int i = 0; i < instance->param_count; ++i) msc_param_item_release(instance->params[i]);
  for (int i = 0; i < instance->text_count; ++i) free(instance->texts[i]);
  free(instance->buffer);
  release_resource(instance->resource);
  delete instance;
}

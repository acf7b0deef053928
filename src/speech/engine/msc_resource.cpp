// The engine resource every session object owns.
// Threads: the owner's. Locking: none here.
#include "speech/engine/msc_resource.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_transport.h"

#include <new>

// Makes and frees the resource that a session object owns, including its transport and key record.
// A failed allocation of either gives back null, with the partly built resource already released.
// The mutex stays null for the owner to create, yet is destroyed here.
msc_resource *new_resource() {
  auto *resource = new (std::nothrow) msc_resource{};
  if (resource != nullptr) {
    resource->link = new_transport(MSC_RESOURCE_TIMEOUT_MS);
    resource->key = mssp_new_key_info();
    if (resource->link == nullptr || resource->key == nullptr) {
      release_resource(resource);
      resource = nullptr;
    }
  }
  if (resource == nullptr) {
    log_error("new_resource| malloc session instances failed, the memory must be exhausted!");
    return nullptr;
  }
  isp_strcpy(resource->session_id, sizeof resource->session_id, MSC_SESSION_ID_PREFIX);
  return resource;
}

void release_resource(msc_resource *resource) {
  if (resource == nullptr) return;
  for (int i = 0; i < resource->item_count && i < MSC_RESOURCE_MAX_ITEMS; ++i) {
    msc_param_item_release(resource->items[i]);
  }
  mssp_release_key_info(resource->key);
  if (resource->link != nullptr) {
    // release_transport does not close the socket, so the disconnect must come first. It may spend
    // up to the link's timeout, 30000 ms, sending queued bytes.
    disconnect_server(resource->link);
    release_transport(resource->link);
  }
  if (resource->mutex != nullptr) ispmutex_destroy(resource->mutex);
  delete resource;
}

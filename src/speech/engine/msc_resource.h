// Engine resource: the part of every session object (and of the common and handwriting
// instances) that request builders read: subject, session id text, request counter, MSSP key
// record, transport, traffic counters and the event items sent at session end.
// Threads: owned by one session; its session threads and the caller's thread share it under
// the resource's mutex where the session says so. Locking: the owner's rule.
#pragma once

#include "speech/engine/isp_platform.h"
#include "speech/engine/msc_params.h"
#include "speech/engine/mssp_key.h"

#include <cstdint>

constexpr size_t MSC_RESOURCE_TEXT_SIZE = 256;
constexpr int MSC_RESOURCE_MAX_ITEMS = 256;

struct transport;  // the connection to one server, made by the transport module

struct msc_resource {
  char subject[MSC_RESOURCE_TEXT_SIZE];     // the MSSP "sub" of requests made from it
  char session_id[MSC_RESOURCE_TEXT_SIZE];  // "msc-resource" followed by the session digits
  int request_count;
  mssp_key_info *key;  // owned
  transport *link;     // owned
  int bytes_sent;
  int bytes_received;
  int audio_bytes;
  int volume;
  ispmutex mutex;                                 // owned when present
  msc_param_item *items[MSC_RESOURCE_MAX_ITEMS];  // event items (name, value), owned
  int item_count;
};

constexpr uint32_t MSC_RESOURCE_TIMEOUT_MS = 30000;
constexpr const char *MSC_SESSION_ID_PREFIX = "msc-resource";

// A zeroed resource with a transport of 30000 ms, session id "msc-resource" and an empty key
// record; null without memory (logged).
msc_resource *new_resource();
// Frees the items, the key record, the transport (disconnected first) and the mutex.
void release_resource(msc_resource *resource);

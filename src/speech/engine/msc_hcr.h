// The handwriting instance (kind 2): its resource (subject "hcr", key record copied from the
// handwriting configuration), a speech block, an HTTP reply, parameter tables and a buffer.
// No public call drives it in this system; it is made and released by the session manager.
// Threads: the caller's. Locking: none.
#pragma once

#include "speech/engine/msc_params.h"

struct msc_resource;
struct speech_block;
struct http_response_message;

struct hcr_inst {
  msc_resource *resource;
  speech_block *block;
  int created;
  http_response_message *reply;
  msc_param_item *params[MSC_MAX_PARAM_ITEMS];
  int param_count;
  char *texts[MSC_MAX_PARAM_ITEMS];
  int text_count;
  unsigned char *buffer;
};

hcr_inst *new_hcr();
void release_hcr(hcr_inst *instance);

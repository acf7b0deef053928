// The verifier session object (kind 3): the session table can hold one, but no public call
// drives it; it is specified by how it is made and released.
// Threads: the caller's; release waits (polling every 50 ms) until no work marks it busy.
// Locking: its own lock for whoever drives it.
#pragma once

#include "speech/engine/isp_platform.h"

#include <atomic>

struct msc_resource;
struct speech_block;
struct speech_mngr;
struct http_response_message;
struct coding_handle;

constexpr int VERIFIER_MAX_PARAMS = 256;

struct verifier {
  msc_resource *resource;  // subject "isv"
  ispmutex lock;
  speech_block *blocks[2];
  speech_mngr *speech;
  char *params[2][VERIFIER_MAX_PARAMS];
  int param_counts[2];
  int coding_index;  // position of the configuration's audio_coding, -1 when absent
  int coding_level;
  char audio_format[64];
  http_response_message *reply;
  unsigned char *work[2];
  std::atomic<int> busy;
  coding_handle *coder;
  int active;
  ispevent event;
  std::atomic<int> stop;
};

verifier *new_verifier();
void release_verifier(verifier *object);

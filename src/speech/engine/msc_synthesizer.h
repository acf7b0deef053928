// The synthesizer session object: one per synthesis session, made in the session manager's
// slot 0. It carries the engine resource (subject "tts"), the session and text parameters, the
// text being synthesized, the audio handed to the caller and what the session has learnt of the
// service's progress ("ced", mark information).
// Threads: the caller's; the session has no thread of its own. Locking: `resource->mutex`
// around the key record, the request counter and the traffic counters (the parameter queries
// read them from another thread).
#pragma once

#include "speech/engine/msc_local.h"
#include "speech/engine/msc_params.h"

#include <cstddef>
#include <cstdint>

struct msc_resource;
struct coding_handle;
struct speech_block;
struct http_response_message;

constexpr size_t SYNTH_TEXT_FIELD_SIZE = 256;
constexpr size_t SYNTH_FCN_SIZE = 16;  // 15 characters
constexpr uint32_t SYNTH_MARK_INFO_SIZE = 32768;
constexpr uint32_t SYNTH_REPLY_SIZE = 1049600;
constexpr const char *SYNTH_TEXT_TYPE_PREFIX = "binary/synth+";

enum synth_status { SYNTH_STATUS_MORE = 1, SYNTH_STATUS_DONE = 2 };

struct synthesizer {
  msc_resource *resource;  // owned
  int session_mode;        // "ssm": an explicit session with the service
  msc_param_list params;   // session parameters, sent with the session-level requests
  msc_param_list text_params;
  char mode[SYNTH_TEXT_FIELD_SIZE];               // "sym": "dis", "stn" or empty
  char session_text_type[SYNTH_TEXT_FIELD_SIZE];  // the part type "ttp" chose at begin
  char text_type[SYNTH_TEXT_FIELD_SIZE];          // the part type of the current text
  char *text;                                     // max_text_size bytes while the session is open
  uint32_t text_capacity;
  uint32_t text_length;
  int text_pending;
  uint32_t text_offset;  // how far the service has synthesized in "stn" mode
  char audio_info[SYNTH_TEXT_FIELD_SIZE];
  char fcn[SYNTH_FCN_SIZE];
  char *mark_info;  // null until an answer brings mark information
  uint32_t mark_capacity;
  http_response_message *reply;  // one reply buffer, reused for every answer
  coding_handle *coder;          // made when audio first needs decoding
  speech_block *audio;           // the audio handed to the caller
  local_session local;
  int net_enabled;
  uint32_t begin_time;
  uint32_t text_sent_time;
  int first_audio;
  int audio_received;  // coded audio bytes the answers carried (the effective download)
};

synthesizer *new_synthesizer();  // null on failure (logged)
void release_synthesizer(synthesizer *object);

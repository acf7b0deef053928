// The synthesizer's requests: the session-level messages ("ssb" with the login items and the
// stored session records, "fch", "sse") and the text message ("syn", and the one request of
// one-shot mode), each an MSSP request wrapped in HTTP with the next request number; and the
// service's relocation of a session begin (an HTTP 301 with a "Location").
// Threads: the caller's. Locking: the resource's mutex around the key record and the request
// counter; the configuration record's mutex around its address.
#pragma once

#include "speech/engine/msc_conf.h"
#include "speech/engine/msc_params.h"

struct synthesizer;
struct http_request_message;
struct http_response_message;

constexpr uint32_t SYNTH_HTTP_EXTRA = 1024;
constexpr uint32_t SYNTH_STN_PIECE = 256;  // "stn" mode sends the text in pieces of at most this

// A copy of the synthesizer configuration's common part, taken under its lock.
common_conf synth_net_config();

// "ssb" (begin set: with the login items and the session records), "fch", "sse". The "fcn" field
// goes with each one that has it. 0 or a code (logged).
int synth_create_http_msg_for_sess(synthesizer *object, http_request_message **out, msc_param_item *const *items,
                                   int count, int begin);
// The text request: the session parameters, the text parameters and the text (in "stn" one-shot
// mode, the next piece of it). 10118 with no text.
int synth_create_http_message(synthesizer *object, http_request_message **out, msc_param_item *const *items, int count);

// Follows a 301 answer: its "Location" is parsed as a URL and taken only when it names one of the
// configured service hosts (the server url's host or its resolved address); the port and path
// then change in the configuration. 0; 10116 no "Location"; 10109 unreadable or a host not allowed.
int synth_relocate(http_response_message *reply);

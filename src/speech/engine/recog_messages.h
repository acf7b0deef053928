// The recognizer's requests: the session-level messages ("ssb" with the login items, "grs",
// "sse") and the audio message ("auw", and the one request of one-shot mode), each an MSSP
// request wrapped in HTTP with the next sync id of the session.
// Threads: the send/receive worker builds audio and result requests, the caller's thread the
// session begin and end and the one-shot request. Locking: the resource's mutex around the key
// record and the message counter; the recognizer's lock around the speech blocks.
#pragma once

#include "speech/engine/msc_conf.h"
#include "speech/engine/msc_params.h"

struct recognizer;
struct mssp_message;
struct http_request_message;

constexpr uint32_t RECOG_HTTP_EXTRA = 1024;  // an HTTP body holds its content parts and this much

// The configuration the session sends with: a copy of the recognizer configuration's common
// part (taken under its lock) with the session's own net type.
common_conf recog_net_config(const recognizer *object);

// Resolves the configuration's server url when nobody has yet (net types with a gateway of
// their own need no address). 0, 10109 or 10214.
int recog_resolve_server(recognizer *object);

// A new MSSP request of the session with the items and the next sync id. 0 or a code.
int recog_new_request(recognizer *object, msc_param_item *const *items, int count, mssp_message **out);

// "ssb", "grs", "sse": the items, the grammars and (with_login) the login items and the packed
// session records. 0 or a code (logged).
int recog_create_http_msg_for_sess(recognizer *object, http_request_message **out, msc_param_item *const *items,
                                   int count, int with_login);
// The audio message: the items, the grammars and the buffered audio. 0 with *out null when there
// is nothing to send yet (session mode); 10118 with no audio in one-shot mode.
int recog_create_http_message(recognizer *object, http_request_message **out, msc_param_item *const *items, int count);

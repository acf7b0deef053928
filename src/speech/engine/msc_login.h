// Login and logout of a configuration instance that asked for one with "auth" (subject "auth",
// commands "lgi" and "lgo"), and the pieces the common instance's login shares with it: one
// request/reply exchange and the reading of the reply's "uid".
// Threads: the caller's, or the best-server worker. Locking: none of its own.
#pragma once

#include "speech/engine/msc_exchange.h"

struct common_conf;
struct mssp_message;
struct http_response_message;
struct transport;

constexpr uint32_t LOGIN_REQUEST_SIZE = 512;
constexpr uint32_t LOGIN_REPLY_SIZE = 17408;

// usr_login (record, params, count, link): link may be null (a transport is made for the login).
int usr_login(common_conf *record, msc_param_item *const *params, int count, transport *link);
int usr_logout(common_conf *record);

// Builds message into an HTTP request for config, sends it on link and receives the reply,
// counting the bytes in the engine's counters, then disconnects link and parses the reply into
// *parsed. 0 or the first failing step's code (a failed build logged under function).
int login_exchange(mssp_message *message, const common_conf *config, transport *link, http_response_message *reply,
                   mssp_message **parsed, const char *function);
// The reply's "uid" into record (and "usr.dat") when present. 10109 when it is longer than the
// record's field holds (nothing is stored then).
int take_login_uid(common_conf *record, mssp_message *reply);
// Sets each parameter on message; logs "<function>| leave, set mssp parameter ..." on failure.
int set_login_params(mssp_message *message, msc_param_item *const *params, int count, const char *function);

// Request/response exchange over a transport: sending an HTTP request (reconnecting when the
// server closed the connection), sending and receiving one whole reply within the transport's
// time-out (sending again when the connection closed under the reply), and checking a reply
// (HTTP status, "Connection: close", the MSSP "ret").
// Threads: the caller's; a transport sends and receives on one thread at a time. Locking: the
// transport's own lock around connecting; the caller's counter lock, when given, around the
// received-bytes counter.
#pragma once

#include "speech/engine/http_message.h"
#include "speech/engine/msc_conf.h"
#include "speech/engine/msc_transport.h"
#include "speech/engine/mssp_message.h"

constexpr int EXCHANGE_TRIES = 3;
constexpr size_t MSSP_INT_PARAM_DIGITS = 15;  // longest integer parameter text read

// Where an exchange adds the bytes it moved; either may be null.
struct traffic_counters {
  int *sent;
  int *received;
};

// Sends the request's front and body to the configuration's server (or its net type's gateway),
// after setting the transport's time-out from the configuration. Up to 3 tries while the server
// closes the connection. 0, the first error that is not a closed connection, 10212 after 3
// closed connections, or 10114 when stopped.
int send_http_message(const http_request_message *request, transport *link, const common_conf *config,
                      traffic_counters counters);
// Sends the request and receives one whole reply into response within the transport's time-out,
// sending again on a new connection (up to 3 rounds) when the connection closed. 0 with the
// reply, terminated, in response; 10114 when no whole reply came in time (the transport is then
// disconnected, so a late reply cannot pass for the next one's); else the failure. lock (may be
// null) guards the received-bytes counter.
int send_recv_http_message(const http_request_message *request, http_response_message *response, transport *link,
                           const common_conf *config, traffic_counters counters, ispmutex lock);
// Checks a reply and parses its MSSP body into *message (an earlier message there is freed).
// 0; 10118 no or empty reply; 12000 + status for a status other than 200; 10109 unreadable head
// or body or no "ret"; else the reply's non-zero "ret" (*message then null). A "Connection"
// value of "close" disconnects link (may be null).
int parse_http_response_msg(http_response_message *response, mssp_message **message, transport *link);
// The named head parameter read as a decimal number (at most 15 characters are read).
// 0; 10109 absent; 10106 a missing argument.
int get_mssp_int_param(mssp_message *message, const char *name, int *value);

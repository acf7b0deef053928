// HTTP layer of the speech wire: request objects (request line and headers in the thin or the
// full form, and an MSSP body), reply objects and what the engine reads from a reply (status,
// "Connection", the MSSP body, "Location"), and the request builders the sessions use.
// Threads: none of its own; a request or reply belongs to one session thread at a time.
// Locking: none (the net type table locks itself).
#pragma once

#include "speech/engine/msc_conf.h"
#include "speech/engine/msc_params.h"
#include "speech/engine/msc_resource.h"
#include "speech/engine/mssp_message.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t HTTP_FRONT_SIZE = 1024;  // front capacity of the request builders
constexpr size_t HTTP_CONNECTION_SIZE = 256;
constexpr size_t HTTP_LOCATION_SIZE = 256;
constexpr const char *MSC_CLIENT_VERSION = "3.0.0.1034";

struct http_request_message {
  char *front;  // request line and headers, terminated
  uint32_t front_length;
  uint32_t front_capacity;
  unsigned char *body;  // the built MSSP message
  uint32_t body_length;
  uint32_t body_capacity;
};

struct http_response_message {
  char *buffer;  // head and body of one reply, terminated after the last byte received
  uint32_t length;
  uint32_t capacity;
  int status;  // 200 after creation and reset
  char connection[HTTP_CONNECTION_SIZE];
};

http_request_message *http_new_request_message(uint32_t front_capacity, uint32_t body_capacity);
void http_reset_request_message(http_request_message *request);
void http_release_request_message(http_request_message *request);

// Writes the front for the server URL (host, port and path; path "index.htm" when none) in the
// form of the net type. 10112 no request, 10109 URL cannot be split or holds blanks or control
// characters, 10107 unknown net type, 10117 front too small.
int build_http_front(http_request_message *request, const char *server_url, const char *content_type, int net_type);
// Builds message into the body and appends "Content-Length:" and the blank line to the front.
int http_add_mssp_part(http_request_message *request, mssp_message *message);
// Rebuilds the front for net type 6 (standard set) or 0, keeping "Content-Length:" and the body.
int rebuild_http_front(http_request_message *request, const common_conf *config, const char *content_type,
                       int standard);
// Wraps message into *request (reused after a reset, or made with body_capacity). On failure a
// request made here is freed and *request is left as it was.
int build_http_message(mssp_message *message, http_request_message **request, uint32_t body_capacity,
                       const char *content_type, const common_conf *config);
int create_simple_mssp_request(const msc_resource *resource, mssp_message **message, msc_param_item *const *items,
                               int count, int drop_session);
int recog_create_event(const msc_resource *resource, http_request_message **request, const common_conf *config);

http_response_message *http_new_response_message(uint32_t size);
void http_reset_response_message(http_response_message *response);
void http_release_response_message(http_response_message *response);
// Status and "Connection" value. 10112 no response; 10109 when the first line is 256
// characters or longer, has no blank or no status digits, or the head is malformed.
int http_parse_response_front(http_response_message *response);
// The MSSP message of the reply's body, or null (no content type or length header, or a body
// shorter than its length header says).
mssp_message *http_parse_mssp_part(http_response_message *response);
// The "LC" (else "Location") value. 10112 no response or buffer, 10116 absent, 10109 malformed
// or longer than out_size - 1.
int http_parse_location(http_response_message *response, char *out, size_t out_size);

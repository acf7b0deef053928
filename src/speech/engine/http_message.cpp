// HTTP requests and replies of the speech wire.
// Threads: none. Locking: none.
#include "speech/engine/http_message.h"

#include "speech/engine/http_parser.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/isp_utils.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_net_type.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Builds POST requests around a packed MSSP message and gets status, location and message back out
// of replies. A request keeps its head (the front) and its body in two buffers of fixed capacity:
// build_http_front empties both and writes the first header lines, then http_add_mssp_part packs
// the body and closes the head with its length, so that order must hold. build_http_message runs
// both steps, and recog_create_event feeds it a message made from a resource. The reply functions
// share no parser: each parses the receive buffer afresh and releases its parser before returning.
constexpr const char *k_multipart = "multipart/mixed";
// Written by http_add_mssp_part and searched for by rebuild_http_front, so both must use the same
// spelling.
constexpr const char *k_length_header = "Content-Length:";

// Once overflow is set, further adds do nothing, so a caller can append a whole head and test the
// flag once at the end.
struct front_writer {
  http_request_message *request;
  bool overflow;
};

void add(front_writer &w, const char *text) {
  if (w.overflow) return;
  http_request_message *r = w.request;
  size_t n = isp_strlen(text);
  // One byte is kept for the terminator: with capacity 10 and 4 used, 5 characters fit and 6 do
  // not. As front_length thus stays below the capacity, the subtraction cannot wrap.
  if (r->front == nullptr || n + 1 > r->front_capacity - r->front_length) {
    w.overflow = true;
    return;
  }
  isp_memcpy(r->front + r->front_length, text, n + 1);
  r->front_length += static_cast<uint32_t>(n);
}

// The text goes unescaped into the request line and headers, where a blank would split the request
// line and a line break would start another header. Bytes above 127 pass, and so does an empty
// string.
bool url_is_clean(const char *url) {
  for (const char *p = url; *p != '\0'; ++p) {
    auto ch = static_cast<unsigned char>(*p);
    if (ch <= 32 || ch == 127) return false;
  }
  return true;
}

void add_full_form(front_writer &w, const char *url, const char *host, const char *path, const char *content_type,
                   int net_type) {
  // These types send the URL as configured in the request line; the others send only its path.
  bool whole_url = net_type == 1 || net_type == 4 || net_type == 5;
  add(w, "POST ");
  if (whole_url) {
    add(w, url);
  } else {
    add(w, "/");
    add(w, path);
  }
  add(w, " HTTP/1.1\r\n");
  // For these types the Host line below may name a gateway, so the real server is given separately
  // here.
  if (net_type == 2 || net_type == 3) {
    add(w, "X-Online-Host:");
    add(w, host);
    add(w, "\r\n");
  }
  add(w, "User-Agent:OpenWave\r\nAccept:*/*\r\nContent-Type:");
  add(w, content_type);
  if (isp_strcmp(content_type, k_multipart) == 0) add(w, ";boundary=--");
  add(w, "\r\nHost:");
  char gateway[MSC_GATEWAY_SIZE] = "";
  // Types 1 and 4 skip the lookup and keep the server's own host. For the others, an empty gateway
  // also falls back to that host.
  if (!(net_type == 1 || net_type == 4)) net_type_gateway(net_type, gateway, sizeof gateway, nullptr);
  add(w, gateway[0] != '\0' ? gateway : host);
  // No blank line follows: the head stays open for the length line that http_add_mssp_part
  // appends.
  add(w, net_type == 2 ? "\r\nConnection: Close\r\n" : "\r\nConnection: Keep-Alive\r\n");
}

}  // namespace

// A capacity of 0 leaves that buffer null, and later writes to it then fail with
// MSC_ERR_NO_BUFFER.
http_request_message *http_new_request_message(uint32_t front_capacity, uint32_t body_capacity) {
  auto *request = new (std::nothrow) http_request_message{};
  if (request != nullptr) {
    if (front_capacity > 0) request->front = static_cast<char *>(malloc(front_capacity));
    if (body_capacity > 0) request->body = static_cast<unsigned char *>(malloc(body_capacity));
    // The struct starts zeroed, so the release function can take it with one buffer missing.
    if ((front_capacity > 0 && request->front == nullptr) || (body_capacity > 0 && request->body == nullptr)) {
      http_release_request_message(request);
      request = nullptr;
    }
  }
  if (request == nullptr) {
    log_error("http_new_request_message| leave, malloc memory for http request failed!");
    return nullptr;
  }
  request->front_capacity = front_capacity;
  request->body_capacity = body_capacity;
  http_reset_request_message(request);
  return request;
}

// Empties the request for reuse and keeps its buffers and capacities.
void http_reset_request_message(http_request_message *request) {
  if (request == nullptr) return;
  request->front_length = 0;
  request->body_length = 0;
  if (request->front != nullptr) request->front[0] = '\0';
}

// The buffers come from malloc and the struct from new, so each goes back its own way.
void http_release_request_message(http_request_message *request) {
  if (request == nullptr) return;
  free(request->front);
  free(request->body);
  delete request;
}

// All arguments are checked before the request is touched, so a refused URL or type leaves the
// earlier front in place. From the reset on, that front is gone, and body_length is zeroed with
// it.
int build_http_front(http_request_message *request, const char *server_url, const char *content_type, int net_type) {
  if (request == nullptr) return MSC_ERR_INVALID_HANDLE;
  if (server_url == nullptr || content_type == nullptr || !url_is_clean(server_url) || !url_is_clean(content_type)) {
    return MSC_ERR_INVALID_DATA;
  }
  if (net_type < 0 || net_type >= MSC_NET_TYPE_COUNT) return MSC_ERR_INVALID_VALUE;
  char host[MSC_TEXT_SIZE] = "";
  char path[MSC_TEXT_SIZE] = "";
  int port = 0;
  if (parse_url(server_url, host, sizeof host, &port, path, sizeof path) != MSC_OK) return MSC_ERR_INVALID_DATA;
  // Held without a leading slash, because the request line writes the "/" itself.
  if (path[0] == '\0') isp_strcpy(path, sizeof path, "index.htm");
  http_reset_request_message(request);
  front_writer w{request, false};
  // Short form without Host or User-Agent: for multipart content and an empty path it reads "POST
  // /index.htm HTTP/1.1", then "CT:mp;b=--".
  if (net_type == MSC_NET_TYPE_NONE) {
    add(w, "POST /");
    add(w, path);
    add(w, " HTTP/1.1\r\nCT:");
    add(w, isp_strcmp(content_type, k_multipart) == 0 ? "mp;b=--" : content_type);
    add(w, "\r\n");
  } else {
    add_full_form(w, server_url, host, path, content_type, net_type);
  }
  // A cut-off head must not be sent, so overflow empties the front instead of leaving a partial
  // one.
  if (w.overflow) {
    http_reset_request_message(request);
    return MSC_ERR_NO_BUFFER;
  }
  return MSC_OK;
}

// Needs a front from build_http_front, since the length line and the blank line ending the head
// are appended to it. A second call on the same front would add a second length line.
int http_add_mssp_part(http_request_message *request, mssp_message *message) {
  if (request == nullptr || message == nullptr) return MSC_ERR_INVALID_HANDLE;
  // Goes in as the room available and comes back as the size of the packed message.
  uint32_t length = request->body_capacity;
  int result = request->body == nullptr ? MSC_ERR_NO_BUFFER : mssp_packet_build(message, request->body, &length);
  if (result != MSC_OK) {
    request->body_length = 0;
    return result;
  }
  request->body_length = length;
  // Roomy enough: 15 characters of header name, at most 10 digits, 4 of line ends and the
  // terminator make 30.
  char line[48];
  snprintf(line, sizeof line, "%s%u\r\n\r\n", k_length_header, length);
  uint32_t before = request->front_length;
  front_writer w{request, false};
  add(w, line);
  if (w.overflow) {
    request->body_length = 0;
    request->front_length = before;
    if (request->front != nullptr) request->front[before] = '\0';
    return MSC_ERR_NO_BUFFER;
  }
  return MSC_OK;
}

// Swaps the header lines for the other form while keeping the packed body. For a body of 120
// bytes, the tail from "Content-Length:120" through the blank line is saved and put behind the new
// front.
int rebuild_http_front(http_request_message *request, const common_conf *config, const char *content_type,
                       int standard) {
  if (request == nullptr || config == nullptr || request->front == nullptr) return MSC_ERR_INVALID_HANDLE;
  const char *kept = isp_strstr(request->front, k_length_header);
  if (kept == nullptr) return MSC_ERR_INVALID_DATA;
  // Must be a copy: kept points into the front buffer that build_http_front is about to overwrite.
  char *tail = isp_strdup(kept);
  if (tail == nullptr) return MSC_ERR_NO_BUFFER;
  // Saved because the reset inside build_http_front zeroes it.
  uint32_t body_length = request->body_length;
  int result =
      build_http_front(request, config->server_url, content_type, standard ? MSC_NET_TYPE_STANDARD : MSC_NET_TYPE_NONE);
  if (result == MSC_OK) {
    front_writer w{request, false};
    add(w, tail);
    if (w.overflow) result = MSC_ERR_NO_BUFFER;
  }
  request->body_length = body_length;  // the body is not touched by a new front
  free(tail);
  return result;
}

// A null *request gets a new request of body_capacity, handed to the caller on success. An
// existing one is reused with its own capacity and body_capacity is ignored. On failure a new one
// is freed and *request stays null, while the caller's own is kept but its old content is lost.
int build_http_message(mssp_message *message, http_request_message **request, uint32_t body_capacity,
                       const char *content_type, const common_conf *config) {
  if (request == nullptr) return MSC_ERR_INVALID_HANDLE;
  if (message == nullptr || config == nullptr) return MSC_ERR_INVALID_HANDLE;
  http_request_message *target = *request;
  bool made_here = target == nullptr;
  if (made_here) {
    target = http_new_request_message(HTTP_FRONT_SIZE, body_capacity);
    if (target == nullptr) return MSC_ERR_NO_BUFFER;
  } else {
    http_reset_request_message(target);
  }
  int result = MSC_OK;
  // Parameters have to be set before http_add_mssp_part packs the message, or they would not be in
  // the body.
  if (config->net_type_id == MSC_NET_TYPE_NONE) result = mssp_set_param(message, "use_short", "1", 1, nullptr);
  // The 10 is the length of the version text, so the two must change together.
  if (result == MSC_OK) result = mssp_set_param(message, "cver", MSC_CLIENT_VERSION, 10, nullptr);
  if (result == MSC_OK) result = build_http_front(target, config->server_url, content_type, config->net_type_id);
  if (result == MSC_OK) result = http_add_mssp_part(target, message);
  if (result != MSC_OK) {
    if (made_here) http_release_request_message(target);
    log_error("build_http_message| leave, build http request failed, code is %d.", result);
    return result;
  }
  *request = target;
  // The body may carry credentials (a login sends "pwd"): only the front and the masked
  // parameters are logged.
  char params[LOG_LINE_SIZE];
  mssp_params_for_log(message, params, sizeof params);
  log_verbose("build_http_message| leave ok, http request message:\n%s%s\n", target->front, params);
  return MSC_OK;
}

// On success the caller owns *message; on failure it is left unset and the partly filled message
// is released.
int create_simple_mssp_request(const msc_resource *resource, mssp_message **message, msc_param_item *const *items,
                               int count, int drop_session) {
  if (resource == nullptr || message == nullptr || (items == nullptr && count > 0)) return MSC_ERR_INVALID_HANDLE;
  mssp_message *made = mssp_new_message(resource->subject, resource->key, drop_session);
  if (made == nullptr) return MSC_ERR_NO_MEMORY;
  for (int i = 0; i < count; ++i) {
    const msc_param_item *item = items[i];
    if (item == nullptr) continue;
    // A null value is sent as an empty parameter, whereas recog_create_event leaves such an item
    // out.
    const char *value = item->value == nullptr ? "" : item->value;
    int result = mssp_set_param(made, item->name, value, static_cast<uint32_t>(isp_strlen(value)), nullptr);
    if (result != MSC_OK) {
      mssp_release_message(made);
      return result;
    }
  }
  *message = made;
  return MSC_OK;
}

int recog_create_event(const msc_resource *resource, http_request_message **request, const common_conf *config) {
  if (resource == nullptr || request == nullptr || config == nullptr) return MSC_ERR_INVALID_HANDLE;
  mssp_message *message = nullptr;
  int result = create_simple_mssp_request(resource, &message, nullptr, 0, 0);
  if (result != MSC_OK) return result;
  result = mssp_set_param(message, "cmd", "lge", 3, nullptr);
  mssp_content *part = nullptr;
  uint32_t values_length = 0;
  for (int i = 0; result == MSC_OK && i < resource->item_count; ++i) {
    const msc_param_item *item = resource->items[i];
    if (item == nullptr || item->value == nullptr) continue;
    // The event part is made when the first item with a value turns up, so a resource without
    // values sends no empty part.
    if (part == nullptr &&
        (part = mssp_new_content(message, mssp_content_types[MSSP_CT_TEXT_EVENT], nullptr)) == nullptr) {
      result = MSC_ERR_NO_BUFFER;
      break;
    }
    auto length = static_cast<uint32_t>(isp_strlen(item->value));
    values_length += length;
    result = mssp_set_param(message, item->name, item->value, length, part);
  }
  if (result == MSC_OK) {
    // Percent-encoding can make the body longer than the values: never size it below the build.
    uint32_t needed = mssp_packet_size(message);
    // Takes the larger size plus 1024: values of 300 bytes that pack to 520 give 1544. The margin
    // also has to hold the parameters build_http_message adds after this measurement.
    uint32_t capacity = 1024 + (needed > values_length ? needed : values_length);
    result = build_http_message(message, request, capacity, k_multipart, config);
  }
  // Released on success too, since the request carries the packed bytes in its own body.
  mssp_release_message(message);
  return result;
}

// ---------------------------------------------------------------- replies

http_response_message *http_new_response_message(uint32_t size) {
  auto *response = new (std::nothrow) http_response_message{};
  if (response != nullptr && size > 0) {
    response->buffer = static_cast<char *>(malloc(size));
    if (response->buffer == nullptr) {
      delete response;
      response = nullptr;
    }
  }
  if (response == nullptr) {
    log_error("http_new_response_message| leave, malloc memory for http response failed!");
    return nullptr;
  }
  response->capacity = size;
  http_reset_response_message(response);
  return response;
}

// Status reads 200 until a reply has been parsed. Old bytes stay in the buffer, but with length 0
// parse_reply does not look at them.
void http_reset_response_message(http_response_message *response) {
  if (response == nullptr) return;
  response->length = 0;
  if (response->buffer != nullptr) response->buffer[0] = '\0';
  response->status = 200;
  response->connection[0] = '\0';
}

void http_release_response_message(http_response_message *response) {
  if (response == nullptr) return;
  free(response->buffer);
  delete response;
}

namespace {

// Parses the reply's head (and counts its body) from the receive buffer.
http_parser *parse_reply(const http_response_message *response) {
  // The caller must release the parser. Feeding errors are not returned here; callers ask the
  // parser for its progress or error.
  http_parser *parser = http_parser_new(HTTP_KIND_RESPONSE, UINT32_MAX, 0);
  if (parser == nullptr) return nullptr;
  uint32_t length = response->buffer == nullptr ? 0 : response->length;
  // A length beyond the capacity would make the parser read past the buffer.
  if (length > response->capacity) length = response->capacity;
  http_parser_feed(parser, response->buffer, length, nullptr);
  return parser;
}

}  // namespace

// A complete start line is enough, so status can be read before all headers have arrived.
int http_parse_response_front(http_response_message *response) {
  if (response == nullptr) return MSC_ERR_INVALID_HANDLE;
  http_parser *parser = parse_reply(response);
  if (parser == nullptr) return MSC_ERR_NO_BUFFER;
  int result = MSC_OK;
  if (!http_parser_start_done(parser) || http_parser_error(parser) != MSC_OK) {
    result = MSC_ERR_INVALID_DATA;
  } else {
    response->status = http_parser_status(parser);
    const char *connection = http_parser_header(parser, "Connection");
    // Without the header the field keeps its earlier content. A value too long for it fails the
    // call, though status is already set by then.
    if (connection != nullptr && isp_strcpy(response->connection, sizeof response->connection, connection) != MSC_OK) {
      result = MSC_ERR_INVALID_DATA;
    }
  }
  http_parser_release(parser);
  return result;
}

// Null covers every failure alike: no reply, no memory, an unfinished head or a body that yields
// no message.
mssp_message *http_parse_mssp_part(http_response_message *response) {
  if (response == nullptr) return nullptr;
  http_parser *parser = parse_reply(response);
  if (parser == nullptr) return nullptr;
  mssp_message *message = nullptr;
  if (http_parser_head_done(parser)) {
    uint32_t head = http_parser_head_size(parser);
    // Same limit as in parse_reply. The head was found within that many bytes, so length - head
    // cannot wrap.
    uint32_t length = response->length > response->capacity ? response->capacity : response->length;
    message = http_parser_mssp(parser, response->buffer + head, length - head);
  }
  http_parser_release(parser);
  return message;
}

int http_parse_location(http_response_message *response, char *out, size_t out_size) {
  if (response == nullptr || out == nullptr || out_size == 0) return MSC_ERR_INVALID_HANDLE;
  http_parser *parser = parse_reply(response);
  if (parser == nullptr) return MSC_ERR_NO_BUFFER;
  int result = MSC_OK;
  // The short name is tried first, and the standard header only when it is absent.
  const char *location = http_parser_header(parser, "LC");
  if (location == nullptr) location = http_parser_header(parser, "Location");
  if (location == nullptr) {
    // Tells a broken reply from a sound one that simply names no location.
    result = http_parser_error(parser) != MSC_OK ? MSC_ERR_INVALID_DATA : MSC_ERR_NOT_FOUND;
  } else if (location[0] == '\0' || isp_strcpy(out, out_size, location) != MSC_OK) {
    result = MSC_ERR_INVALID_DATA;
  }
  http_parser_release(parser);
  return result;
}

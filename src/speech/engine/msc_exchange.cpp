// Request/response exchange over a transport.
// Threads: the caller's. Locking: the counter lock a caller passes, around the received counter.
#include "speech/engine/msc_exchange.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"
#include "speech/engine/msc_net_type.h"
#include "speech/engine/msc_wire.h"

namespace {

// Carries one HTTP request to the server or a gateway and brings back one checked reply.
// send_http_message picks the destination, sets the transport's time-out and retries on closed
// connections; send_recv_http_message wraps it in rounds of its own and collects the reply into
// the caller's buffer; parse_http_response_msg then turns that buffer into a message. The send has
// to come first in each round because the receive loop uses the time-out it set.
struct destination {
  char address[MSC_GATEWAY_SIZE];
  int port;
};

// The server itself, or the gateway of the configuration's net type when it has one.
destination destination_of(const common_conf *config) {
  destination to{};
  char gateway[MSC_GATEWAY_SIZE] = "";
  int gateway_port = 0;
  if (net_type_gateway(config->net_type_id, gateway, sizeof gateway, &gateway_port) && gateway[0] != '\0') {
    char address[MSC_IPV4_TEXT_SIZE];
    // When the gateway's name cannot be resolved, the name itself is passed on as the address.
    isp_strcpy(to.address, sizeof to.address, msp_dns(gateway, address) == 0 ? address : gateway);
    to.port = gateway_port;
  } else {
    isp_strcpy(to.address, sizeof to.address, config->server_addr);
    to.port = config->server_port;
  }
  return to;
}

void add_to(int *counter, uint32_t bytes) {
  if (counter != nullptr) *counter += static_cast<int>(bytes);
}

// Sends one piece and counts it.
int send_counted(transport *link, const void *bytes, uint32_t length, int *counter) {
  if (length == 0) return MSC_OK;
  int result = send_message(link, bytes, length);
  if (result == MSC_OK) add_to(counter, length);
  return result;
}

bool stopped(const transport *link) { return link->stop.load() != 0; }

// Receives one whole reply into response until the transport's time-out since start.
int receive_reply(transport *link, http_response_message *response, uint32_t start) {
  int result = MSC_ERR_TIMEOUT;
  while (isp_tick_ms() - start < link->timeout && !stopped(link)) {
    uint32_t got = 0;
    // One byte of the capacity is held back for the terminator that send_recv_http_message writes.
    result = recv_message(link, response->buffer, response->length, response->capacity - 1, &got);
    response->length += got;
    if (result != MSC_ERR_TIMEOUT) break;
  }
  return result;
}

void count_received(int *counter, uint32_t bytes, ispmutex lock) {
  if (counter == nullptr) return;
  if (lock == nullptr) {
    add_to(counter, bytes);
    return;
  }
  // Without the lock the bytes go uncounted; the exchange itself still succeeds.
  if (ispmutex_acquire(lock, ISP_LOCK_TIMEOUT_MS) != MSC_OK) return;
  add_to(counter, bytes);
  ispmutex_release(lock);
}

}  // namespace

int send_http_message(const http_request_message *request, transport *link, const common_conf *config,
                      traffic_counters counters) {
  if (request == nullptr || link == nullptr || config == nullptr) return MSC_ERR_INVALID_HANDLE;
  destination to = destination_of(config);
  link->timeout = static_cast<uint32_t>(config->timeout);
  int result = MSC_ERR_TIMEOUT;  // what a stop before the first try answers
  // Only a closed connection while sending leads to another try; a failed connect returns at once.
  // Each try sends the front again, and the counter includes repeats: a front of 300 bytes sent,
  // the body of 1000 refused, then both sent makes 1600.
  for (int tries = 0; tries < EXCHANGE_TRIES && !stopped(link); ++tries) {
    result = connect_server(link, to.address, to.port);
    if (result != MSC_OK) return result;
    result = send_counted(link, request->front, request->front_length, counters.sent);
    if (result == MSC_OK) result = send_counted(link, request->body, request->body_length, counters.sent);
    if (result != MSC_ERR_NET_CLOSED) return result;
    log_warning("send_http_message| socket closed, it will be reconnected by sending the message another time");
  }
  return result;
}

// start is taken once, so all rounds share one time-out: with 15000 ms and a connection closed
// after 10000, the next round has 5000 left. Each round may itself send up to three times, so the
// server can see the same request more than once.
int send_recv_http_message(const http_request_message *request, http_response_message *response, transport *link,
                           const common_conf *config, traffic_counters counters, ispmutex lock) {
  if (request == nullptr || response == nullptr || link == nullptr || config == nullptr) return MSC_ERR_INVALID_HANDLE;
  // Two bytes are the least that hold one byte of reply and the terminator.
  if (response->buffer == nullptr || response->capacity < 2) return MSC_ERR_NO_BUFFER;
  uint32_t start = isp_tick_ms();
  int result = MSC_ERR_NET_CLOSED;
  for (int round = 0; round < EXCHANGE_TRIES; ++round) {
    result = send_http_message(request, link, config, counters);
    if (result != MSC_OK) return result;
    // Drops what a closed connection had delivered, so the new reply does not get appended to part
    // of the old one.
    http_reset_response_message(response);
    result = receive_reply(link, response, start);
    if (result != MSC_ERR_NET_CLOSED) break;
    log_warning("send_recv_http_message| socket closed, it will be reconnected by sending the message another time");
  }
  if (result == MSC_ERR_TIMEOUT) {
    // The reply may still come; on this connection it would be taken for the next request's.
    log_error("send_recv_http_message| leave, no whole reply within %u ms.", link->timeout.load());
    disconnect_server(link);
  }
  if (result != MSC_OK) return result;
  response->buffer[response->length] = '\0';
  count_received(counters.received, response->length, lock);
  log_perf("send_recv_http_message| server response time:\t%d.", static_cast<int>(isp_tick_ms() - start));
  log_debug("send_recv_http_message| response message:\n%s", response->buffer);
  return MSC_OK;
}

// A failure up to and including the status check leaves *message as it was. Later the old message
// is freed, and *message ends up as the new one on success or null on failure.
int parse_http_response_msg(http_response_message *response, mssp_message **message, transport *link) {
  if (response == nullptr || message == nullptr || response->length == 0) return MSC_ERR_NO_DATA;
  int result = http_parse_response_front(response);
  if (result != MSC_OK) return result;
  if (response->status != 200) {
    log_error("parse_http_response_msg| leave, the server answered with status %d.", response->status);
    return MSC_ERR_HTTP_BASE + response->status;
  }
  if (link != nullptr && isp_strcmp(response->connection, "close") == 0) {
    log_info("parse_http_response_msg| the connection was closed by server.");
    // The whole reply is already in the response buffer, so the body can still be parsed after the
    // disconnect.
    disconnect_server(link);
  }
  mssp_release_message(*message);
  *message = http_parse_mssp_part(response);
  if (*message == nullptr) {
    log_error("parse_http_response_msg| leave, the reply carries no MSSP message.");
    return MSC_ERR_INVALID_DATA;
  }
  int ret = 0;
  // A reply without ret counts as a failure, with the code from get_mssp_int_param; a non-zero ret
  // becomes the result unchanged.
  result = get_mssp_int_param(*message, "ret", &ret);
  if (result == MSC_OK && ret != 0) {
    log_error("parse_http_response_msg| current request failed, code is %d!", ret);
    result = ret;
  }
  if (result != MSC_OK) {
    mssp_release_message(*message);
    *message = nullptr;
  }
  return result;
}

int get_mssp_int_param(mssp_message *message, const char *name, int *value) {
  if (message == nullptr || name == nullptr || value == nullptr) return MSC_ERR_INVALID_ARG;
  uint32_t length = 0;
  const char *text = mssp_get_param(message, name, &length, nullptr);
  if (text == nullptr) return MSC_ERR_INVALID_DATA;
  // The parameter's text comes with a length, so it is copied into a local buffer first to keep
  // isp_strtol from reading on into what follows it.
  char digits[MSSP_INT_PARAM_DIGITS + 1];
  isp_strncpy(digits, text, length < MSSP_INT_PARAM_DIGITS ? length : MSSP_INT_PARAM_DIGITS);
  *value = isp_strtol(digits, nullptr, 10);
  return MSC_OK;
}

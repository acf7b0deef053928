// Transport: connecting (staggered attempts, or one polled attempt), disconnecting, sending and
// receiving one reply in slices.
// Threads: the callers'. Locking: link->lock around every read and write of the fields but stop;
// no socket I/O or drain is done under it except the connects, which it serialises.
#include "speech/engine/msc_transport.h"

#include "speech/engine/http_parser.h"
#include "speech/engine/isp_socket.h"
#include "speech/engine/isp_string.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace {

class transport_lock {
 public:
  explicit transport_lock(transport *link)
      : link_(link), held_(ispmutex_acquire(link->lock, ISP_LOCK_TIMEOUT_MS) == MSC_OK) {}
  ~transport_lock() {
    if (held_) ispmutex_release(link_->lock);
  }
  transport_lock(const transport_lock &) = delete;
  transport_lock &operator=(const transport_lock &) = delete;
  bool held() const { return held_; }

 private:
  transport *link_;
  bool held_;
};

// Socket-layer results that mean the server closed the connection. EPIPE is what this platform
// reports for a send after the peer closed.
// ENOTSOCK: another thread disconnected the transport and its socket is gone.
bool connection_closed(int result) {
  return result == ENETRESET || result == ECONNRESET || result == ENOTCONN || result == ESHUTDOWN || result == EPIPE ||
         result == ENOTSOCK;
}

void forget_reply(transport *link) {
  link->expecting_head = 1;
  link->content_left = 0;
  link->carried.clear();
}

// Takes the socket out of the transport and forgets any partly received reply; the caller holds
// the lock, and closes the handle returned once it has let go of the lock.
int detach_locked(transport *link) {
  int handle = link->socket;
  link->socket = TRANSPORT_NO_SOCKET;
  link->connected = 0;
  forget_reply(link);
  ++link->connection;
  return handle;
}

// Sends what is still queued (up to limit_ms) and closes.
void close_detached(int handle, uint32_t limit_ms) {
  if (handle != TRANSPORT_NO_SOCKET) _isp_sock_close(handle, limit_ms);
}

// A connect replaces a polled attempt that did not finish: nothing of it is worth waiting for.
void drop_leftover_locked(transport *link) { close_detached(detach_locked(link), 0); }

// Disconnects only while the transport still holds the connection that was counted, so a late
// failure on an ended connection cannot end the next one.
void disconnect_if_current(transport *link, uint32_t connection) {
  int handle = TRANSPORT_NO_SOCKET;
  uint32_t limit = 0;
  {
    transport_lock lock(link);
    if (!lock.held() || link->connection != connection) return;
    handle = detach_locked(link);
    limit = link->timeout;
  }
  close_detached(handle, limit);
}

// What a receive works on, taken under the lock at its start.
struct receive_state {
  int socket;
  uint32_t connection;
  int expecting_head;
  uint32_t content_left;
  std::string carried;      // bytes an earlier read took past its reply
  size_t carried_used = 0;  // how many of them this receive has taken
};

void take_winner(transport *link, int handle) {
  isp_sock_linger_reset(handle);
  link->socket = handle;
  link->connected = 1;
}

struct connect_attempt {
  int handle;
  bool failed;
};

// Opens a socket and starts its connect. 0, 10201 or 10202.
int start_attempt(const char *ipv4, int port, int *handle) {
  *handle = isp_sock_open(ISP_SOCK_STREAM);
  if (*handle < 0) return MSC_ERR_NET_SOCKET;
  int started = _isp_socket_connect(*handle, ipv4, port, ISP_WAIT_FOREVER);
  if (started != MSC_OK) {
    isp_sock_close(*handle);
    *handle = TRANSPORT_NO_SOCKET;
    return MSC_ERR_NET_CONNECT;
  }
  return MSC_OK;
}

// Waits briefly on every attempt still in progress, in the order they were started. The index
// of the first that connected, else -1; in_progress tells whether any is still connecting.
int check_attempts(connect_attempt *attempts, int opened, bool *in_progress) {
  *in_progress = false;
  for (int i = 0; i < opened; ++i) {
    if (attempts[i].failed) continue;
    int result = isp_sock_wait(attempts[i].handle, ISP_SOCK_WAIT_CONNECT, 10);
    if (result == MSC_OK) return i;
    if (result == MSC_ERR_TIMEOUT) {
      *in_progress = true;
    } else {
      log_debug("connect_server| attempt %d failed, err = %d.", i + 1, result);
      attempts[i].failed = true;
    }
  }
  return -1;
}

int connect_locked(transport *link, const char *ipv4, int port) {
  uint32_t start = isp_tick_ms();
  uint32_t last_start = start - link->connect_spacing;  // so the first attempt starts at once
  connect_attempt attempts[TRANSPORT_CONNECT_ATTEMPTS] = {};
  int opened = 0;
  int winner = -1;
  int result = MSC_OK;
  for (;;) {
    if (link->stop.load() != 0) {
      result = MSC_ERR_TIMEOUT;
      break;
    }
    bool in_progress = false;
    winner = check_attempts(attempts, opened, &in_progress);
    if (winner >= 0) {
      take_winner(link, attempts[winner].handle);
      break;
    }
    if (isp_tick_ms() - start >= link->timeout) break;
    if (isp_tick_ms() - last_start < link->connect_spacing) {
      if (!in_progress) isp_sleep_ms(10);  // nothing was waited on: do not spin
      continue;
    }
    if (opened < TRANSPORT_CONNECT_ATTEMPTS) {
      last_start = isp_tick_ms();
      result = start_attempt(ipv4, port, &attempts[opened].handle);
      if (result != MSC_OK) break;
      ++opened;
      log_debug("connect_server| attempt %d to %s:%d started after %u ms.", opened, ipv4, port, last_start - start);
    } else if (!in_progress) {
      result = MSC_ERR_NET_CONNECT;
      break;
    }
  }
  if (winner < 0 && result == MSC_OK) result = MSC_ERR_TIMEOUT;
  for (int i = 0; i < opened; ++i) {
    if (i != winner) isp_sock_close(attempts[i].handle);
  }
  return result;
}

// Reads the length header of the head that ends at `end`; 0, 10109, or 10117 for a length
// beyond 32 bits.
int take_head(receive_state *state, const char *buffer, uint32_t end) {
  http_parser *parser = http_parser_new(HTTP_KIND_RESPONSE, UINT32_MAX, 0);
  if (parser == nullptr) return MSC_ERR_NO_BUFFER;
  int result = http_parser_feed(parser, buffer, end, nullptr);
  if (result == MSC_ERR_NO_BUFFER) {
    log_error("recv_message| leave, the reply announces a body larger than any buffer.");
  } else if (!http_parser_head_done(parser) || !http_parser_has_length(parser)) {
    log_error(
        "recv_message| leave, the front part of the message received does not contain the \"Content-Length\" "
        "head:\n%.*s!",
        static_cast<int>(end), buffer);
    result = MSC_ERR_INVALID_DATA;
  } else {
    state->content_left = http_parser_content_length(parser);
    state->expecting_head = 0;
  }
  http_parser_release(parser);
  return result;
}

// Where the head ends (just past its blank line) if it ends within buffer[0, at); the bytes
// before `searched` were looked at already. 0 when it does not end there yet.
uint32_t head_end(const char *buffer, uint32_t searched, uint32_t at) {
  const uint32_t from = searched > 3 ? searched - 3 : 0;  // the blank line may straddle the two reads
  const std::string_view unread(buffer + from, at - from);
  const size_t found = unread.find("\r\n\r\n");
  return found == std::string_view::npos ? 0 : from + static_cast<uint32_t>(found) + 4;
}

uint32_t slice_left(uint32_t start) {
  uint32_t elapsed = isp_tick_ms() - start;
  return elapsed >= TRANSPORT_RECEIVE_SLICE_MS ? 0 : TRANSPORT_RECEIVE_SLICE_MS - elapsed;
}

// A failure that leaves the stream unusable ends the connection, so that no later exchange
// reads the rest of this reply as its own.
int fail_receive(transport *link, const receive_state &state, int code) {
  disconnect_if_current(link, state.connection);
  return code;
}

int read_failure(transport *link, const receive_state &state, int result) {
  if (result == MSC_ERR_TIMEOUT) return MSC_ERR_TIMEOUT;
  if (connection_closed(result)) return fail_receive(link, state, MSC_ERR_NET_CLOSED);
  log_error("recv_message| leave, receive failed with error %d.", result);
  return fail_receive(link, state, MSC_ERR_NET_SEND);
}

// Copies up to `room` carried bytes to `into`; how many.
uint32_t take_carried(receive_state *state, char *into, uint32_t room) {
  const size_t left = state->carried.size() - state->carried_used;
  const auto n = static_cast<uint32_t>(std::min<size_t>(left, room));
  if (n > 0) std::memcpy(into, state->carried.data() + state->carried_used, n);
  state->carried_used += n;
  return n;
}

// One read of what the socket has, up to `room` bytes, waiting up to timeout_ms for the first
// byte: 0 with got > 0, 10114 when nothing came in time, or the socket layer's failure.
int receive_available(int socket, char *into, uint32_t room, uint32_t timeout_ms, uint32_t *got) {
  const uint32_t start = isp_tick_ms();
  for (;;) {
    int result = _isp_sock_recv(socket, into, room, 0, got);
    if (result != MSC_OK || *got > 0) return result;
    uint32_t elapsed = isp_tick_ms() - start;
    if (timeout_ms == 0 || elapsed > timeout_ms) return MSC_ERR_TIMEOUT;
    int waited = isp_sock_wait(socket, ISP_SOCK_WAIT_RECV, timeout_ms - elapsed);
    if (waited != MSC_OK) return waited;
  }
}

// The bytes after the head that the read took: the body's first bytes, and past the end of the
// body the start of the next reply, which is kept for the next receive. `from_carried`: they were
// taken from the carried bytes, where they still are.
void split_after_head(receive_state *state, const char *buffer, uint32_t end, uint32_t *at, bool from_carried) {
  uint32_t after = *at - end;
  if (after > state->content_left) {
    const uint32_t beyond = after - state->content_left;
    if (from_carried) {
      state->carried_used -= beyond;
    } else {
      state->carried.assign(buffer + *at - beyond, beyond);
      state->carried_used = 0;
    }
    *at -= beyond;
    after = state->content_left;
  }
  state->content_left -= after;
}

// Reads the head in blocks, the carried bytes first; what a block holds past the head is handed
// on (split_after_head).
int receive_head(transport *link, receive_state *state, char *buffer, uint32_t *at, uint32_t limit, uint32_t start) {
  while (state->expecting_head) {
    if (link->stop.load() != 0) return MSC_ERR_TIMEOUT;
    if (*at >= limit) {
      log_error("recv_message| leave, the head of the reply does not fit the buffer of %u bytes.", limit);
      return fail_receive(link, *state, MSC_ERR_NO_BUFFER);
    }
    uint32_t got = take_carried(state, buffer + *at, limit - *at);
    const bool from_carried = got > 0;
    int result = MSC_OK;
    if (!from_carried) result = receive_available(state->socket, buffer + *at, limit - *at, slice_left(start), &got);
    if (got > limit - *at) return fail_receive(link, *state, MSC_ERR_NET_RECV);
    const uint32_t searched = *at;
    *at += got;
    if (uint32_t end = got > 0 ? head_end(buffer, searched, *at) : 0) {
      int taken = take_head(state, buffer, end);
      if (taken != MSC_OK) return fail_receive(link, *state, taken);
      split_after_head(state, buffer, end, at, from_carried);
    }
    if (result != MSC_OK && (state->expecting_head || state->content_left > 0))
      return read_failure(link, *state, result);
  }
  return MSC_OK;
}

int receive_body(transport *link, receive_state *state, char *buffer, uint32_t *at, uint32_t limit, uint32_t start) {
  if (limit - *at < state->content_left) {
    log_error("recv_message| leave, the reply body of %u bytes does not fit the %u bytes left.", state->content_left,
              limit - *at);
    return fail_receive(link, *state, MSC_ERR_NO_BUFFER);
  }
  const uint32_t carried = take_carried(state, buffer + *at, state->content_left);
  *at += carried;
  state->content_left -= carried;
  while (state->content_left > 0) {
    if (link->stop.load() != 0) return MSC_ERR_TIMEOUT;
    uint32_t got = 0;
    int result = isp_sock_recv(state->socket, buffer + *at, state->content_left, slice_left(start), &got);
    if (got > state->content_left) return fail_receive(link, *state, MSC_ERR_NET_RECV);
    *at += got;
    state->content_left -= got;
    if (result != MSC_OK && state->content_left > 0) return read_failure(link, *state, result);
  }
  return MSC_OK;
}

// Reads what a receive works on. 0, 10112 no socket, 10212 not connected, -1 no lock.
int begin_receive(transport *link, receive_state *state) {
  transport_lock lock(link);
  if (!lock.held()) return MSC_ERR_THREAD;
  if (link->socket == TRANSPORT_NO_SOCKET) return MSC_ERR_INVALID_HANDLE;
  if (!link->connected) return MSC_ERR_NET_CLOSED;
  *state =
      receive_state{link->socket, link->connection, link->expecting_head, link->content_left, std::move(link->carried)};
  link->carried.clear();
  return MSC_OK;
}

// Keeps the reply state for the next call, unless the connection was ended meanwhile.
void end_receive(transport *link, receive_state &state) {
  transport_lock lock(link);
  if (!lock.held() || link->connection != state.connection) return;
  link->expecting_head = state.expecting_head;
  link->content_left = state.content_left;
  state.carried.erase(0, state.carried_used);
  link->carried = std::move(state.carried);
}

}  // namespace

transport *new_transport(uint32_t timeout_ms) {
  auto *link = new (std::nothrow) transport{};
  if (link == nullptr) return nullptr;
  link->lock = ispmutex_create();
  if (link->lock == nullptr) {
    delete link;
    return nullptr;
  }
  link->socket = TRANSPORT_NO_SOCKET;
  link->timeout = timeout_ms;
  link->expecting_head = 1;
  link->connect_spacing = TRANSPORT_CONNECT_SPACING_MS;
  return link;
}

void release_transport(transport *link) {
  if (link == nullptr) return;
  ispmutex_destroy(link->lock);
  delete link;
}

int connect_server(transport *link, const char *ipv4, int port) {
  if (link == nullptr) return MSC_ERR_INVALID_HANDLE;
  transport_lock lock(link);
  if (!lock.held()) return MSC_ERR_THREAD;
  if (link->connected) return MSC_OK;
  if (link->socket != TRANSPORT_NO_SOCKET) drop_leftover_locked(link);  // a polled attempt left behind
  int result = connect_locked(link, ipv4, port);
  if (result != MSC_OK) log_error("connect_server| leave, connecting to %s:%d failed, code is %d.", ipv4, port, result);
  return result;
}

int connect_server_async(transport *link, const char *ipv4, int port) {
  if (link == nullptr) return MSC_ERR_INVALID_HANDLE;
  transport_lock lock(link);
  if (!lock.held()) return MSC_ERR_THREAD;
  if (link->connected) return MSC_OK;
  if (link->socket != TRANSPORT_NO_SOCKET) drop_leftover_locked(link);
  int handle = isp_sock_open(ISP_SOCK_STREAM);
  if (handle < 0) return MSC_ERR_NET_SOCKET;
  if (_isp_socket_connect(handle, ipv4, port, link->timeout) != MSC_OK) {
    isp_sock_close(handle);
    return MSC_ERR_NET_CONNECT;
  }
  link->socket = handle;
  link->connect_started = isp_tick_ms();
  int result = isp_sock_wait(handle, ISP_SOCK_WAIT_CONNECT, 0);
  if (result == MSC_OK) {
    take_winner(link, handle);
    return MSC_OK;
  }
  if (result == MSC_ERR_TIMEOUT) return MSC_ERR_TIMEOUT;
  drop_leftover_locked(link);
  return MSC_ERR_NET_CONNECT;
}

int connect_server_check(transport *link, uint32_t wait_ms) {
  if (link == nullptr) return MSC_ERR_INVALID_HANDLE;
  transport_lock lock(link);
  if (!lock.held()) return MSC_ERR_THREAD;
  if (link->connected) return MSC_OK;
  if (link->socket == TRANSPORT_NO_SOCKET) return MSC_ERR_INVALID_HANDLE;
  int result = isp_sock_wait(link->socket, ISP_SOCK_WAIT_CONNECT, wait_ms);
  if (result == MSC_OK) take_winner(link, link->socket);
  return result;
}

void disconnect_server(transport *link) {
  if (link == nullptr) return;
  int handle = TRANSPORT_NO_SOCKET;
  uint32_t limit = 0;
  {
    transport_lock lock(link);
    if (!lock.held()) {
      log_error("disconnect_server| leave, the transport lock cannot be had.");
      return;
    }
    handle = detach_locked(link);
    limit = link->timeout;
  }
  close_detached(handle, limit);
}

int send_message(transport *link, const void *bytes, uint32_t length) {
  if (link == nullptr) return MSC_ERR_INVALID_HANDLE;
  int handle = TRANSPORT_NO_SOCKET;
  uint32_t connection = 0;
  {
    transport_lock lock(link);
    if (!lock.held()) return MSC_ERR_THREAD;
    handle = link->socket;
    connection = link->connection;
  }
  if (handle == TRANSPORT_NO_SOCKET) return MSC_ERR_INVALID_HANDLE;
  uint32_t sent = 0;
  int result = isp_sock_send(handle, bytes, length, 0, &sent);
  if (connection_closed(result)) {
    disconnect_if_current(link, connection);
    return MSC_ERR_NET_CLOSED;
  }
  if (result == MSC_ERR_TIMEOUT) return MSC_ERR_TIMEOUT;
  if (result != MSC_OK || sent != length) {
    log_error("send_message| leave, only %d of %d bytes data has been sent!", static_cast<int>(sent),
              static_cast<int>(length));
    return MSC_ERR_NET_SEND;
  }
  return MSC_OK;
}

int recv_message(transport *link, char *buffer, uint32_t offset, uint32_t limit, uint32_t *received) {
  if (received != nullptr) *received = 0;
  if (link == nullptr || buffer == nullptr) return MSC_ERR_INVALID_HANDLE;
  receive_state state{};
  int result = begin_receive(link, &state);
  if (result != MSC_OK) return result;
  // A stop ends the call as a slice that ran out: the reply is not whole, and the caller's loop
  // sees the stop itself.
  if (link->stop.load() != 0) {
    end_receive(link, state);  // hands the carried bytes back
    return MSC_ERR_TIMEOUT;
  }
  uint32_t start = isp_tick_ms();
  uint32_t at = offset;
  result = receive_head(link, &state, buffer, &at, limit, start);
  if (result == MSC_OK) result = receive_body(link, &state, buffer, &at, limit, start);
  if (received != nullptr) *received = at - offset;
  if (result == MSC_OK) {
    buffer[at] = '\0';
    state.expecting_head = 1;  // the next reply starts with its head
    state.content_left = 0;
  }
  end_receive(link, state);
  return result;
}

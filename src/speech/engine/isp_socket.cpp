// Socket layer: units, rings, events and the socket thread.
// Threads: socket_thread (one per process) and the callers' threads. Locking: g_layer.mutex
// guards the unit list, the handle counter and every unit's user count; g_layer.wake_mutex
// guards the socket thread's record and the wake descriptor against isp_sock_fini; see
// isp_socket.h for what is shared without a lock.
// Lifetime: a unit counts its users. The list holds one use; every call holds one from its
// lookup to its return (waits included). The socket thread unlinks a closed unit and wakes its
// waiters; whoever lets go last closes the descriptor and frees the unit, so a thread that still
// waits on a unit another thread closed wakes on a live event and then finds no socket.
#include "speech/engine/isp_socket.h"

#include "speech/engine/isp_string.h"
#include "speech/engine/msc_errors.h"
#include "speech/engine/msc_log.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int k_poll_interval_ms = 10;

struct sock_unit {
  int handle;  // what callers hold: unique while the unit lives, never a descriptor number
  int fd;
  int users;                  // under g_layer.mutex
  std::atomic<bool> removed;  // unlinked: every wait answers ENOTSOCK
  std::atomic<int> state;
  std::atomic<int> error;
  unsigned char *ring;
  std::atomic<uint32_t> pending;
  uint32_t write_index;  // the producer's
  uint32_t read_index;   // the socket thread's
  uint32_t connect_timeout;
  uint32_t connect_start;
  isp_sock_callback on_connect;
  isp_sock_callback on_readable;
  isp_sock_callback on_writable;
  isp_sock_callback on_error;
  void *context;
  int has_events;
  std::atomic<int> read_pending;
  std::atomic<int> discard;  // a close gave up waiting: the thread drops what is queued
  ispevent connect_event;
  ispevent send_event;
  ispevent receive_event;
  sock_unit *next;
};

struct layer_state {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  std::atomic<isp_thread *> thread{nullptr};
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  std::atomic<sock_unit *> head{nullptr};
  int last_handle = 0;  // under mutex
  // Held while the thread record or the wake descriptor is used from another thread, so that
  // isp_sock_fini cannot destroy them under a waker.
  pthread_mutex_t wake_mutex = PTHREAD_MUTEX_INITIALIZER;
  // Counts resumes, so a resume that comes while the thread decides to sleep is not lost.
  std::atomic<unsigned> wake_count{0};
  // Written to interrupt the thread's poll when a caller needs it to look again at once.
  std::atomic<int> wake_fd{-1};
};

layer_state g_layer;

class layer_lock {
 public:
  layer_lock() { pthread_mutex_lock(&g_layer.mutex); }
  ~layer_lock() { pthread_mutex_unlock(&g_layer.mutex); }
  layer_lock(const layer_lock &) = delete;
  layer_lock &operator=(const layer_lock &) = delete;
};

unsigned hex_of(int handle) { return static_cast<unsigned>(handle); }

void free_unit(sock_unit *unit);

// One use of a unit, from the handle's lookup to the end of the call.
class unit_ref {
 public:
  explicit unit_ref(int handle) {
    layer_lock lock;
    for (sock_unit *at = g_layer.head.load(std::memory_order_acquire); at != nullptr; at = at->next) {
      if (at->handle == handle) {
        ++at->users;
        unit_ = at;
        break;
      }
    }
  }
  ~unit_ref() {
    if (unit_ != nullptr) let_go(unit_);
  }
  unit_ref(const unit_ref &) = delete;
  unit_ref &operator=(const unit_ref &) = delete;
  sock_unit *operator->() const { return unit_; }
  sock_unit *get() const { return unit_; }
  explicit operator bool() const { return unit_ != nullptr; }

  // Drops one use; the last one frees the unit.
  static void let_go(sock_unit *unit) {
    bool last = false;
    {
      layer_lock lock;
      last = --unit->users == 0;
    }
    if (last) free_unit(unit);
  }

 private:
  sock_unit *unit_ = nullptr;
};

// A handle no unit in the list has; the list lock is held.
int next_handle_locked() {
  for (;;) {
    g_layer.last_handle = g_layer.last_handle == INT_MAX ? 1 : g_layer.last_handle + 1;
    bool taken = false;
    for (sock_unit *at = g_layer.head.load(std::memory_order_acquire); at != nullptr && !taken; at = at->next) {
      taken = at->handle == g_layer.last_handle;
    }
    if (!taken) return g_layer.last_handle;
  }
}

// Wakes the socket thread: opens its gate and interrupts its poll.
void wake_thread() {
  g_layer.wake_count.fetch_add(1, std::memory_order_seq_cst);
  pthread_mutex_lock(&g_layer.wake_mutex);
  isp_thread *thread = g_layer.thread.load(std::memory_order_acquire);
  if (thread != nullptr) isp_thread_resume(thread);
  int fd = g_layer.wake_fd.load(std::memory_order_acquire);
  if (fd >= 0) {
    uint64_t one = 1;
    ssize_t ignored = write(fd, &one, sizeof one);
    (void)ignored;
  }
  pthread_mutex_unlock(&g_layer.wake_mutex);
}

void notify(sock_unit *unit, int kind) {
  if (!unit->has_events) return;
  if (kind == ISP_SOCK_WAIT_CONNECT) {
    ispevent_set(unit->connect_event);
  } else if (kind == ISP_SOCK_WAIT_SEND) {
    ispevent_set(unit->send_event);
  } else {
    unit->read_pending.store(1);
    ispevent_set(unit->receive_event);
  }
}

// The thread watches the socket for reading again; wakes it when it had stopped doing so.
void clear_read_pending(sock_unit *unit) {
  if (unit->read_pending.exchange(0) != 0) wake_thread();
}

void call(isp_sock_callback callback, const sock_unit *unit) {
  if (callback != nullptr) callback(unit->handle, unit->context);
}

void free_unit(sock_unit *unit) {
  if (unit->fd >= 0) close(unit->fd);
  if (unit->has_events) {
    ispevent_destroy(unit->connect_event);
    ispevent_destroy(unit->send_event);
    ispevent_destroy(unit->receive_event);
  }
  free(unit->ring);
  delete unit;
}

void log_units() {
  log_debug("list all");
  for (sock_unit *unit = g_layer.head.load(std::memory_order_acquire); unit != nullptr; unit = unit->next) {
    log_debug("unit 0x%x, hd = 0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(unit)), hex_of(unit->handle));
  }
}

// Unlinks, wakes whoever might still wait on the unit and drops the list's use: the descriptor
// is closed and the unit freed now, or by the last caller still inside a call on it. Runs under
// the layer mutex.
void remove_unit_locked(sock_unit *unit) {
  sock_unit *first = g_layer.head.load(std::memory_order_acquire);
  if (first == unit) {
    g_layer.head.store(unit->next, std::memory_order_release);
  } else {
    for (sock_unit *at = first; at != nullptr; at = at->next) {
      if (at->next == unit) {
        at->next = unit->next;
        break;
      }
    }
  }
  unit->removed.store(true);
  if (unit->has_events) {
    ispevent_set(unit->connect_event);
    ispevent_set(unit->send_event);
    ispevent_set(unit->receive_event);
  }
  if (--unit->users == 0) free_unit(unit);
}

void remove_unit(sock_unit *unit) {
  log_debug("close sock 0x%x", hex_of(unit->handle));
  layer_lock lock;
  log_units();
  remove_unit_locked(unit);
  log_units();
}

// Drops everything queued; the subtraction keeps the count right against a concurrent send.
void drop_pending(sock_unit *unit) {
  uint32_t pending = unit->pending.load(std::memory_order_acquire);
  unit->read_index = (unit->read_index + pending) % ISP_SOCK_RING_SIZE;
  unit->pending.fetch_sub(pending, std::memory_order_acq_rel);
}

// Sends what the ring holds without blocking. true when the socket could take no more, so the
// thread must watch it for writing.
bool flush_ring(sock_unit *unit) {
  for (;;) {
    uint32_t pending = unit->pending.load(std::memory_order_acquire);
    if (pending < 1) return false;
    uint32_t to_end = ISP_SOCK_RING_SIZE - unit->read_index;
    uint32_t piece = pending < to_end ? pending : to_end;
    ssize_t sent = send(unit->fd, unit->ring + unit->read_index, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
    log_debug("socket_thread| hd 0x%x send out %d bytes.", hex_of(unit->handle), static_cast<int>(piece));
    if (sent < 0) {
      int failure = errno;
      if (failure == EINTR) continue;
      if (failure == EAGAIN || failure == EWOULDBLOCK || failure == ENOBUFS) return true;
      unit->error.store(failure);
      drop_pending(unit);
      call(unit->on_error, unit);
      notify(unit, ISP_SOCK_WAIT_RECV);
      return false;
    }
    auto count = static_cast<uint32_t>(sent);
    unit->read_index = (unit->read_index + count) % ISP_SOCK_RING_SIZE;
    unit->pending.fetch_sub(count, std::memory_order_acq_rel);
    notify(unit, ISP_SOCK_WAIT_SEND);
    if (count < piece) return true;
  }
}

struct watch_entry {
  sock_unit *unit;
};

// One pass over the list: removes closed units, flushes rings and says what to poll for.
// Returns the number of watched units (those connecting, connected or closing).
int prepare_pass(std::vector<pollfd> &fds, std::vector<sock_unit *> &units) {
  fds.clear();
  units.clear();
  int watched = 0;
  sock_unit *unit = g_layer.head.load(std::memory_order_acquire);
  while (unit != nullptr) {
    sock_unit *next = unit->next;  // only this thread unlinks, so next stays valid
    int state = unit->state.load();
    if (state == ISP_SOCK_CLOSING && (unit->pending.load() == 0 || unit->discard.load() != 0)) {
      remove_unit(unit);
      unit = next;
      continue;
    }
    short events = 0;
    if (state == ISP_SOCK_CONNECTING) {
      events |= POLLOUT;
    } else if (state == ISP_SOCK_CONNECTED || state == ISP_SOCK_CLOSING) {
      if (unit->pending.load() > 0 && flush_ring(unit)) events |= POLLOUT;
    } else {
      unit = next;
      continue;
    }
    // A closing unit is not read: nobody will, and a readable report would spin the thread.
    if (state != ISP_SOCK_CLOSING && unit->read_pending.load() == 0) events |= POLLIN | POLLPRI;
    ++watched;
    // A socket with nothing to watch stays out of the poll: its hang-up would be reported
    // again and again while the reader has not drained it.
    if (events != 0) {
      fds.push_back(pollfd{unit->fd, events, 0});
      units.push_back(unit);
    }
    unit = next;
  }
  return watched;
}

void finish_connect(sock_unit *unit, int failure) {
  int expected = ISP_SOCK_CONNECTING;
  if (failure == 0) {
    if (!unit->state.compare_exchange_strong(expected, ISP_SOCK_CONNECTED)) return;  // closed meanwhile
    unit->error.store(0);
    log_debug("conn ok");
  } else {
    unit->error.store(failure);
    if (!unit->state.compare_exchange_strong(expected, ISP_SOCK_FAILED)) return;
    log_debug("conn err %d", failure);
  }
  call(unit->on_connect, unit);
  notify(unit, ISP_SOCK_WAIT_CONNECT);
}

int pending_socket_error(int handle) {
  int failure = 0;
  socklen_t length = sizeof failure;
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) return -1;
  return failure;
}

void act_on_connecting(sock_unit *unit, short revents) {
  if (revents != 0) {
    log_debug("conn got");
    // A refused or failed connect shows as readable with a pending error; a connection that
    // is up may already be readable too when the peer spoke first, so the error decides.
    int failure = pending_socket_error(unit->fd);
    if (failure != 0) {
      finish_connect(unit, failure);
    } else if ((revents & POLLOUT) != 0) {
      finish_connect(unit, 0);
    }
    return;
  }
  if (unit->connect_timeout != ISP_WAIT_FOREVER && isp_tick_ms() - unit->connect_start > unit->connect_timeout) {
    log_debug("conn timeout");
    finish_connect(unit, MSC_ERR_TIMEOUT);
  }
}

void act_on_connected(sock_unit *unit, short revents) {
  if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    log_debug("snd rcv got recv");
    call(unit->on_readable, unit);
    notify(unit, ISP_SOCK_WAIT_RECV);
  }
  if ((revents & (POLLOUT | POLLERR)) != 0) {
    log_debug("snd rcv got send");
    call(unit->on_writable, unit);
    notify(unit, ISP_SOCK_WAIT_SEND);
  }
  if ((revents & POLLPRI) != 0) {
    log_debug("snd rcv got exception");
    call(unit->on_error, unit);
    notify(unit, ISP_SOCK_WAIT_RECV);
  }
}

void act_on_results(const std::vector<pollfd> &fds, const std::vector<sock_unit *> &units) {
  for (size_t i = 0; i < units.size(); ++i) {
    sock_unit *unit = units[i];
    int state = unit->state.load();
    if (state == ISP_SOCK_CONNECTING) {
      act_on_connecting(unit, fds[i].revents);
    } else if (state == ISP_SOCK_CONNECTED && fds[i].revents != 0) {
      act_on_connected(unit, fds[i].revents);
    }
  }
}

// Sleeps at the thread's gate until a resume; a resume since `generation` was read keeps it
// awake.
void sleep_at_gate(isp_thread *thread, unsigned generation) {
  log_verbose("sock thread suspend...");
  isp_thread_suspend(thread);
  if (g_layer.wake_count.load(std::memory_order_seq_cst) != generation) isp_thread_resume(thread);
  isp_thread_check_suspend(thread);
}

void drain_wake_fd(int fd) {
  uint64_t count = 0;
  ssize_t ignored = read(fd, &count, sizeof count);
  (void)ignored;
}

void remove_all_units() {
  layer_lock lock;
  while (sock_unit *unit = g_layer.head.load(std::memory_order_acquire)) remove_unit_locked(unit);
}

void *socket_thread(void *) {
  isp_thread *self = g_layer.thread.load(std::memory_order_acquire);
  int wake_fd = g_layer.wake_fd.load(std::memory_order_acquire);
  std::vector<pollfd> fds;
  std::vector<sock_unit *> units;
  while (!g_layer.stop.load()) {
    unsigned generation = g_layer.wake_count.load(std::memory_order_seq_cst);
    int watched = prepare_pass(fds, units);
    if (watched == 0) {
      sleep_at_gate(self, generation);
      continue;
    }
    fds.push_back(pollfd{wake_fd, POLLIN, 0});
    int ready = poll(fds.data(), static_cast<nfds_t>(fds.size()), k_poll_interval_ms);
    if ((fds.back().revents & POLLIN) != 0) drain_wake_fd(wake_fd);
    fds.pop_back();
    if (ready >= 0) act_on_results(fds, units);
  }
  remove_all_units();
  g_layer.finished.store(true);
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- start and stop

int isp_sock_init() {
  layer_lock lock;
  if (g_layer.thread.load() != nullptr) return MSC_OK;
  int wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd < 0) return MSC_ERR_THREAD;
  g_layer.stop.store(false);
  g_layer.finished.store(false);
  g_layer.wake_fd.store(wake_fd);
  // The thread reads its own record from g_layer, so the record is published before it runs:
  // isp_thread_create starts the thread, which first takes the layer mutex held here.
  isp_thread *thread = isp_thread_create(
      [](void *arg) -> void * {
        { layer_lock wait_for_start; }
        return socket_thread(arg);
      },
      nullptr);
  if (thread == nullptr) {
    close(wake_fd);
    g_layer.wake_fd.store(-1);
    return MSC_ERR_THREAD;
  }
  pthread_mutex_lock(&g_layer.wake_mutex);
  g_layer.thread.store(thread);
  pthread_mutex_unlock(&g_layer.wake_mutex);
  return MSC_OK;
}

int isp_sock_fini() {
  isp_thread *thread = g_layer.thread.load();
  if (thread == nullptr) return MSC_OK;
  g_layer.stop.store(true);
  log_verbose("sock thread resume...");
  wake_thread();
  while (!g_layer.finished.load()) {
    for (int waited = 0; waited < 50 && !g_layer.finished.load(); ++waited) isp_sleep_ms(1);
    wake_thread();
  }
  layer_lock lock;
  pthread_mutex_lock(&g_layer.wake_mutex);
  isp_thread_destroy(thread);
  g_layer.thread.store(nullptr);
  close(g_layer.wake_fd.exchange(-1));
  pthread_mutex_unlock(&g_layer.wake_mutex);
  return MSC_OK;
}

// ---------------------------------------------------------------- opening and connecting

int _isp_socket_open(int type, isp_sock_callback on_connect, isp_sock_callback on_readable,
                     isp_sock_callback on_writable, isp_sock_callback on_error, void *context, int with_events) {
  log_debug("_isp_socket_open | enter.");
  auto *unit = new (std::nothrow) sock_unit{};
  unsigned char *ring = static_cast<unsigned char *>(malloc(ISP_SOCK_RING_SIZE));
  if (unit == nullptr || ring == nullptr) {
    delete unit;
    free(ring);
    log_error("isp_socket_open | leave, no memory for the socket unit.");
    return -1;
  }
  unit->ring = ring;
  unit->fd = -1;
  unit->connect_timeout = ISP_WAIT_FOREVER;
  unit->on_connect = on_connect;
  unit->on_readable = on_readable;
  unit->on_writable = on_writable;
  unit->on_error = on_error;
  unit->context = context;
  unit->has_events = with_events != 0 ? 1 : 0;
  if (unit->has_events) {
    unit->connect_event = ispevent_create();
    unit->send_event = ispevent_create();
    unit->receive_event = ispevent_create();
  }
  log_debug("_isp_socket_open | call socket");
  unit->fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  bool events_ok = !unit->has_events ||
                   (unit->connect_event != nullptr && unit->send_event != nullptr && unit->receive_event != nullptr);
  if (unit->fd < 0 || !events_ok) {
    log_error("isp_socket_open | leave, socket() failed, err = %d.", unit->fd < 0 ? errno : ENOMEM);
    free_unit(unit);
    return -1;
  }
  unit->state.store(ISP_SOCK_OPEN);
  int size = ISP_SOCK_SEND_BUFFER;
  setsockopt(unit->fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  socklen_t length = sizeof size;
  getsockopt(unit->fd, SOL_SOCKET, SO_SNDBUF, &size, &length);
  log_debug("_isp_socket_open | get sendbuf size = %d.", size);
  int on = 1;
  ioctl(unit->fd, FIONBIO, &on);
  // A request leaves the send ring in pieces: with Nagle's algorithm a later piece waits for the
  // server's delayed acknowledgement of the first, some 40 ms an exchange.
  if (type == SOCK_STREAM) setsockopt(unit->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  int handle = 0;
  {
    layer_lock lock;
    handle = next_handle_locked();
    unit->handle = handle;
    unit->users = 1;  // the list's
    unit->next = g_layer.head.load(std::memory_order_acquire);
    g_layer.head.store(unit, std::memory_order_release);
  }
  log_debug("_isp_socket_open | leave ok, hd = %d.", handle);
  return handle;
}

int isp_sock_open(int type) { return _isp_socket_open(type, nullptr, nullptr, nullptr, nullptr, nullptr, 1); }

int _isp_socket_connect(int handle, const char *ipv4, int port, uint32_t connect_timeout_ms) {
  log_debug("_isp_socket_connect| enter.");
  unit_ref unit(handle);
  if (!unit) {
    log_error("_isp_socket_connect| leave, invalid sock handle 0x%x.", hex_of(handle));
    return ENOTSOCK;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  int failure = 0;
  if (ipv4 == nullptr || port <= 0 || port > 65535 || inet_pton(AF_INET, ipv4, &address.sin_addr) != 1) {
    failure = EINVAL;
  } else if (connect(unit->fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 &&
             errno != EINPROGRESS && errno != EAGAIN) {
    failure = errno;
  }
  if (failure != 0) {
    unit->error.store(failure);
    unit->state.store(ISP_SOCK_FAILED);
    log_error("_isp_socket_connect| leave, connect failed with error %d.", failure);
  } else {
    unit->error.store(0);
    unit->connect_timeout = connect_timeout_ms;
    unit->connect_start = isp_tick_ms();
    unit->state.store(ISP_SOCK_CONNECTING);  // publishes the time-out fields to the thread
  }
  log_verbose("sock thread resume...");
  wake_thread();
  int result = unit->error.load();
  log_debug("_isp_socket_connect| leave, err = %d.", result);
  return result;
}

int isp_sock_linger_reset(int handle) {
  unit_ref unit(handle);
  if (!unit) return ENOTSOCK;
  linger option{1, 0};
  return setsockopt(unit->fd, SOL_SOCKET, SO_LINGER, &option, sizeof option) == 0 ? MSC_OK : errno;
}

int isp_sock_connect(int handle, const char *ipv4, int port, uint32_t timeout_ms) {
  unit_ref unit(handle);
  if (!unit) {
    log_error("isp_sock_connect| leave, invalid sock handle 0x%x.", hex_of(handle));
    return ENOTSOCK;
  }
  int state = unit->state.load();
  if (state == ISP_SOCK_OPEN) {
    int started = _isp_socket_connect(handle, ipv4, port, ISP_WAIT_FOREVER);
    if (started != 0) return started;
  } else if (state != ISP_SOCK_CONNECTING) {
    log_debug("isp_sock_connect | hd 0x%x connected already.", hex_of(handle));
    return unit->error.load();
  }
  int result = isp_sock_wait(handle, ISP_SOCK_WAIT_CONNECT, timeout_ms);
  if (result == MSC_OK) isp_sock_linger_reset(handle);
  return result;
}

int isp_sock_wait(int handle, int kind, uint32_t timeout_ms) {
  unit_ref unit(handle);
  if (!unit || unit->removed.load()) return ENOTSOCK;
  if (kind < ISP_SOCK_WAIT_CONNECT || kind > ISP_SOCK_WAIT_RECV || !unit->has_events) return -1;
  if (kind == ISP_SOCK_WAIT_CONNECT) {
    int state = unit->state.load();
    if (state == ISP_SOCK_CONNECTED) return MSC_OK;
    // The connect event fires once; a failed socket keeps answering with its failure.
    if (state == ISP_SOCK_FAILED && unit->error.load() != 0) return unit->error.load();
  }
  ispevent event = kind == ISP_SOCK_WAIT_CONNECT ? unit->connect_event
                   : kind == ISP_SOCK_WAIT_SEND  ? unit->send_event
                                                 : unit->receive_event;
  int waited = ispevent_wait(event, timeout_ms);
  // Closed meanwhile, perhaps by another thread: the unit lives until this call lets go of it.
  if (unit->removed.load()) return ENOTSOCK;
  if (waited != MSC_OK) {
    if (kind == ISP_SOCK_WAIT_RECV) clear_read_pending(unit.get());
    return waited;
  }
  return unit->error.load();
}

// ---------------------------------------------------------------- sending and receiving

int _isp_sock_send(int handle, const void *data, uint32_t length, uint32_t, uint32_t *sent) {
  if (sent != nullptr) *sent = 0;
  log_debug("_isp_sock_send| enter.");
  unit_ref unit(handle);
  if (!unit) {
    log_error("_isp_sock_send| leave, invalid sock handle 0x%x.", hex_of(handle));
    return ENOTSOCK;
  }
  int state = unit->state.load();
  if (state != ISP_SOCK_CONNECTING && state != ISP_SOCK_CONNECTED) {
    log_error("_isp_sock_send| leave, not connected.");
    return ENOTCONN;
  }
  uint32_t room = ISP_SOCK_RING_SIZE - unit->pending.load(std::memory_order_acquire);
  if (length > room) {
    log_error("_isp_sock_send| leave, not enough send buffer, need %d, left %d.", static_cast<int>(length),
              static_cast<int>(room));
    return ENOBUFS;
  }
  if (length > 0 && data == nullptr) return EINVAL;
  const auto *bytes = static_cast<const unsigned char *>(data);
  uint32_t to_end = ISP_SOCK_RING_SIZE - unit->write_index;
  uint32_t first = length < to_end ? length : to_end;
  isp_memcpy(unit->ring + unit->write_index, bytes, first);
  isp_memcpy(unit->ring, bytes + first, length - first);
  unit->write_index = (unit->write_index + length) % ISP_SOCK_RING_SIZE;
  unit->pending.fetch_add(length, std::memory_order_acq_rel);
  if (sent != nullptr) *sent = length;
  if (length > 0) wake_thread();
  log_debug("_isp_sock_send| leave ok.");
  return MSC_OK;
}

int isp_sock_send(int handle, const void *data, uint32_t length, uint32_t timeout_ms, uint32_t *sent) {
  return _isp_sock_send(handle, data, length, timeout_ms, sent);
}

int _isp_sock_recv(int handle, void *buffer, uint32_t length, uint32_t, uint32_t *received) {
  if (received != nullptr) *received = 0;
  unit_ref unit(handle);
  if (!unit) {
    log_error("_isp_sock_recv| leave, invalid sock handle 0x%x.", hex_of(handle));
    return ENOTSOCK;
  }
  if (unit->removed.load()) return ENOTSOCK;  // closed by another thread during this caller's receive
  if (length == 0) return MSC_OK;             // a zero-byte receive would look like a closed peer
  ssize_t got = recv(unit->fd, buffer, length, MSG_DONTWAIT);
  if (got == 0) {
    int expected = ISP_SOCK_CONNECTED;
    unit->state.compare_exchange_strong(expected, ISP_SOCK_FAILED);
    unit->error.store(ESHUTDOWN);
    log_warning("_isp_sock_recv| leave for socket closed.");
    return ESHUTDOWN;
  }
  if (got > 0) {
    // A full read may leave more waiting: report the socket readable again at once.
    if (static_cast<uint32_t>(got) == length) {
      notify(unit.get(), ISP_SOCK_WAIT_RECV);
    } else {
      clear_read_pending(unit.get());
    }
    if (received != nullptr) *received = static_cast<uint32_t>(got);
    return MSC_OK;
  }
  int failure = errno;
  if (failure == EINTR || failure == EAGAIN || failure == EWOULDBLOCK || failure == ENOBUFS) {
    log_debug("_isp_sock_recv| leave with block, ret = %d.", failure);
    clear_read_pending(unit.get());
    return MSC_OK;
  }
  unit->error.store(failure);
  log_error("_isp_sock_recv| leave for error %d.", failure);
  return failure;
}

int isp_sock_recv(int handle, void *buffer, uint32_t length, uint32_t timeout_ms, uint32_t *received) {
  uint32_t start = isp_tick_ms();
  if (received != nullptr) *received = 0;
  log_debug("isp_sock_recv enter, len = %d", static_cast<int>(length));
  auto *bytes = static_cast<unsigned char *>(buffer);
  uint32_t offset = 0;
  for (;;) {
    if (offset >= length) return MSC_OK;
    uint32_t got = 0;
    int result = _isp_sock_recv(handle, bytes + offset, length - offset, 0, &got);
    if (got > 0) {
      log_debug("_isp_sock_recv | ret = %d, len = %d[%c]", result, static_cast<int>(got), bytes[offset]);
      offset += got;
      if (received != nullptr) *received = offset;
    }
    if (result != MSC_OK) return result;
    uint32_t elapsed = isp_tick_ms() - start;
    if (timeout_ms == 0 || (timeout_ms != ISP_WAIT_FOREVER && elapsed > timeout_ms)) return MSC_ERR_TIMEOUT;
    if (offset >= length) return MSC_OK;
    uint32_t left = timeout_ms == ISP_WAIT_FOREVER ? ISP_WAIT_FOREVER : timeout_ms - elapsed;
    int waited = isp_sock_wait(handle, ISP_SOCK_WAIT_RECV, left);
    if (waited != MSC_OK) return waited;
  }
}

// ---------------------------------------------------------------- closing

int _isp_sock_close(int handle, uint32_t limit_ms) {
  log_debug("isp_sock_close| enter.");
  unit_ref unit(handle);
  if (!unit) {
    log_error("isp_sock_close| leave, invalid sock handle 0x%x.", hex_of(handle));
    return ENOTSOCK;
  }
  int result = MSC_OK;
  uint32_t start = isp_tick_ms();
  while (unit->pending.load() > 0 && unit->error.load() == 0) {
    uint32_t elapsed = isp_tick_ms() - start;
    if (limit_ms != ISP_WAIT_FOREVER && elapsed >= limit_ms) {
      log_warning("isp_sock_close| leave, %u bytes not sent within %u ms are dropped.", unit->pending.load(), limit_ms);
      unit->discard.store(1);
      result = MSC_ERR_TIMEOUT;
      break;
    }
    uint32_t step = limit_ms == ISP_WAIT_FOREVER || limit_ms - elapsed > 100 ? 100 : limit_ms - elapsed;
    isp_sock_wait(handle, ISP_SOCK_WAIT_SEND, step);
  }
  unit->state.store(ISP_SOCK_CLOSING);
  wake_thread();
  if (result == MSC_OK) log_debug("isp_sock_close| leave ok.");
  return result;
}

int isp_sock_close(int handle) { return _isp_sock_close(handle, ISP_SOCK_CLOSE_LIMIT_MS); }

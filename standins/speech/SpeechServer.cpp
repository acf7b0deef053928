/*
 * Serves HTTP over loopback TCP. start binds the listener and launches acceptLoop, which gives
 * each accepted connection a thread running serve; serve feeds the received bytes to the parser
 * and passes each completed request to answer. There the request is logged, a misbehaviour is
 * taken for it, and the reply is built and sent, cut short, held back or left out. The mutex
 * guards the connection list and the state of a hold on new connections, and methods ending in
 * Locked expect the caller to have it. stop ends the acceptor first, so that no connection can be
 * added while the others are shut down and joined.
 */
#include "speech/SpeechServer.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "speech/engine/http_parser.h"

namespace standins::speech {

namespace {

constexpr int kBacklog = 64;
constexpr size_t kReadSize = 65536;
// A hanging request gives up after this long even when nobody releases it, so that a forgotten
// switch cannot keep a test process alive.
constexpr std::chrono::seconds kHangLimit{60};
constexpr int kHeldReplyMs = 300;  // how long a reordered reply waits for the next request

// Tells which port the kernel chose, both for a listener bound to port 0 and for the filler's
// outgoing end.
int localPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  return ntohs(address.sin_port);
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// send may take only part of the data, so the loop advances until all of it is handed over.
// MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE could end
// the process.
bool sendAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t sent = send(fd, data, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

// Lingering switched on with a time of zero makes the following close abort the connection with a
// TCP reset and discard unsent data. It has no effect unless it is set before close.
void resetOnClose(int fd) {
  linger option{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
}

}  // namespace

// Named, not anonymous: the server's state holds these.
namespace detail {

// Owned through a unique_ptr in the list, so its address stays the same while its thread works on
// it by reference. Once fd is -1 the socket is closed; done is set last and tells reapLocked that
// the thread can be joined.
struct ServerConnection {
  int number = 0;
  int fd = -1;
  bool reset = false;  // close with a reset instead of an orderly end
  std::string held;    // a reply held back to follow the next one (Fault::Reorder)
  std::thread thread;
  std::atomic<bool> done{false};
};

}  // namespace detail

struct SpeechServer::Impl {
  Impl(Responder r, SpeechLog& l, Misbehaviours& f) : responder(std::move(r)), log(l), faults(f) {}

  Responder responder;
  SpeechLog& log;
  Misbehaviours& faults;
  int listenFd = -1;
  int port = -1;
  // Writing a byte to this pipe gets the acceptor out of poll, which may otherwise wait without a
  // time limit.
  int wakePipe[2] = {-1, -1};
  std::thread acceptor;
  std::atomic<bool> stopping{false};
  std::atomic<int> accepted{0};

  std::mutex mutex;  // guards connections and the hold below
  std::list<std::unique_ptr<detail::ServerConnection>> connections;
  bool holding = false;
  std::chrono::steady_clock::time_point holdUntil;
  int fillerFd = -1;  // our own connection that keeps the listening queue full
  int fillerPort = 0;

  void wake() {
    char byte = 1;
    ssize_t ignored = write(wakePipe[1], &byte, 1);
    (void)ignored;
  }

  void acceptLoop();
  void acceptOneLocked();
  void startHoldLocked();
  void endHoldLocked();
  void reapLocked();
  void serve(detail::ServerConnection& connection);
  bool answer(detail::ServerConnection& connection, const SpeechRequest& request);
  bool sendHeld(detail::ServerConnection& connection);
  bool releaseHeldWhenIdle(detail::ServerConnection& connection);
  SpeechReply respond(const SpeechRequest& request);
};

void SpeechServer::Impl::startHoldLocked() {
  // With a backlog of 0 one queued connection fills the queue; the kernel then drops new
  // handshakes, and the clients' connects stay in progress.
  listen(listenFd, 0);
  // This connect succeeds without an accept, because the kernel completes the handshake for a
  // queued connection. If it fails, the normal backlog is restored and holding stays false, so the
  // server goes on accepting.
  fillerFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(port);
  if (fillerFd < 0 || connect(fillerFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fillerFd >= 0) close(fillerFd);
    fillerFd = -1;
    listen(listenFd, kBacklog);
    return;
  }
  fillerPort = localPort(fillerFd);
  holding = true;
}

// fillerFd has to stay open and set until acceptOneLocked has run, since the filler is recognised
// only while fillerFd is valid and the peer's port equals fillerPort.
void SpeechServer::Impl::endHoldLocked() {
  listen(listenFd, kBacklog);
  holding = false;
  // The filler is first in the queue; acceptOneLocked recognises and drops it.
  acceptOneLocked();
  if (fillerFd >= 0) close(fillerFd);
  fillerFd = -1;
  fillerPort = 0;
}

void SpeechServer::Impl::acceptOneLocked() {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  // The listener is non-blocking, so this returns at once when the client has already gone. The
  // accepted socket does not inherit that flag on Linux, and recv in serve can block.
  int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  if (fd < 0) return;
  if (fillerFd >= 0 && ntohs(peer.sin_port) == fillerPort) {
    close(fd);
    return;
  }
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  auto connection = std::make_unique<detail::ServerConnection>();
  connection->number = ++accepted;
  connection->fd = fd;
  detail::ServerConnection& started = *connection;
  connections.push_back(std::move(connection));
  // The caller holds the mutex and serve needs it before setting done, so reapLocked cannot see a
  // finished connection whose thread member is not assigned yet.
  started.thread = std::thread([this, &started] { serve(started); });
}

// serve sets done as its last act under the mutex, which the caller now holds, so the thread being
// joined needs no further lock and the join cannot deadlock.
void SpeechServer::Impl::reapLocked() {
  for (auto it = connections.begin(); it != connections.end();) {
    if ((*it)->done.load()) {
      (*it)->thread.join();
      it = connections.erase(it);
    } else {
      ++it;
    }
  }
}

void SpeechServer::Impl::acceptLoop() {
  while (!stopping.load()) {
    int timeout = -1;
    bool held = false;
    {
      std::lock_guard lock(mutex);
      if (holding && std::chrono::steady_clock::now() >= holdUntil) endHoldLocked();
      held = holding;
      if (held) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(holdUntil - std::chrono::steady_clock::now());
        // The cast drops fractions, so one is added: with 250.7 ms left the wait is 251 ms, and
        // with 0.4 ms left it is 1 ms instead of a busy loop of zero waits. The cap of 1000 keeps
        // an endless hold within int; the loop simply looks again.
        timeout = static_cast<int>(std::min<long long>(left.count() + 1, 1000));
      }
    }
    // poll skips a negative descriptor. During a hold the queued filler would keep the listener
    // readable and make poll return immediately each time.
    pollfd fds[2] = {{wakePipe[0], POLLIN, 0}, {held ? -1 : listenFd, POLLIN, 0}};
    poll(fds, 2, timeout);
    if ((fds[0].revents & POLLIN) != 0) {
      char drain[64];
      // The pipe is non-blocking, so the read fails once it is empty. Bytes left behind would wake
      // the next poll for nothing.
      while (read(wakePipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (stopping.load()) break;
    std::lock_guard lock(mutex);
    // holding is checked again because acceptLate may have started a hold since poll was set up.
    // One connection is taken per round; others still queued make the next poll return at once.
    if (!holding && (fds[1].revents & POLLIN) != 0) acceptOneLocked();
    reapLocked();
  }
}

// An exception leaving a connection thread would end the whole process, so a std::exception
// becomes a 500 reply carrying its message.
SpeechReply SpeechServer::Impl::respond(const SpeechRequest& request) {
  try {
    return responder(request);
  } catch (const std::exception& error) {
    return textReply(500, "Internal Server Error", error.what());
  }
}

// Answers one request; false when the connection ends after it.
bool SpeechServer::Impl::answer(detail::ServerConnection& connection, const SpeechRequest& request) {
  log.add(request);
  // Logging comes first, so requests that are dropped or left hanging still show up in the log.
  const Misbehaviour m = faults.take(request.path, request.cmd);
  if (m.fault == Fault::Hang) {
    faults.hold(m, kHangLimit, stopping);
    return false;
  }
  if (m.fault == Fault::Drop) return false;  // the connection closes unanswered
  if (m.fault == Fault::Delay) std::this_thread::sleep_for(m.delay);
  // A Status fault replaces the reply without calling the responder, so the request has no effect
  // on the services behind it.
  SpeechReply reply =
      m.fault == Fault::Status ? textReply(m.status, "Error", "status " + std::to_string(m.status)) : respond(request);
  if (m.fault == Fault::Close) reply.close = true;
  const std::string bytes = serialize(reply, request.thin, m.fault == Fault::NoLength);
  if (m.fault == Fault::Reset) {
    // A negative partBytes means half the reply: 150 of 301 bytes. A larger value than the reply
    // has is cut to its size, so 1000 sends all 301 before the reset.
    size_t first = m.partBytes < 0 ? bytes.size() / 2 : std::min(bytes.size(), static_cast<size_t>(m.partBytes));
    sendAll(connection.fd, bytes.data(), first);
    connection.reset = true;
    return false;
  }
  // For requests A and B with the fault on A, A's reply is stored and the client receives B's
  // reply, then A's. If a reply is already held, a second Reorder is sent normally and the held
  // one follows it.
  if (m.fault == Fault::Reorder && connection.held.empty()) {
    connection.held = bytes;
    return true;
  }
  if (!sendAll(connection.fd, bytes.data(), bytes.size())) return false;
  if (!sendHeld(connection)) return false;
  // Without a length the client can recognise the end of the body only by the connection closing.
  return !reply.close && m.fault != Fault::NoLength;
}

bool SpeechServer::Impl::sendHeld(detail::ServerConnection& connection) {
  if (connection.held.empty()) return true;
  const std::string bytes = std::move(connection.held);
  connection.held.clear();
  return sendAll(connection.fd, bytes.data(), bytes.size());
}

// A held reply goes out on its own once no further request came for a while.
bool SpeechServer::Impl::releaseHeldWhenIdle(detail::ServerConnection& connection) {
  if (connection.held.empty()) return true;
  pollfd readable{connection.fd, POLLIN, 0};
  // Only a timeout, result 0, sends the held reply. Readable data or a poll error goes back to
  // serve, where recv deals with it.
  if (poll(&readable, 1, kHeldReplyMs) != 0) return true;
  return sendHeld(connection);
}

void SpeechServer::Impl::serve(detail::ServerConnection& connection) {
  http_parser* parser = http_parser_new(HTTP_KIND_REQUEST, HTTP_MAX_BODY_SIZE, 1);
  std::vector<char> buffer(kReadSize);
  bool open = parser != nullptr;
  while (open && !stopping.load()) {
    if (!releaseHeldWhenIdle(connection)) break;
    ssize_t got = recv(connection.fd, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    size_t at = 0;
    // One read can hold several requests or a piece of one. If 700 bytes arrive and the first feed
    // completes a request after 500, the next feed starts at offset 500; an incomplete request
    // stays in the parser until the next recv.
    while (open && at < static_cast<size_t>(got)) {
      size_t consumed = 0;
      int failed = http_parser_feed(parser, buffer.data() + at, static_cast<size_t>(got) - at, &consumed);
      at += consumed;
      if (failed != 0) {
        SpeechReply bad = textReply(400, "Bad Request", "malformed request");
        bad.close = true;
        const std::string bytes = serialize(bad, false);
        sendAll(connection.fd, bytes.data(), bytes.size());
        open = false;
      } else if (http_parser_done(parser)) {
        // The request is copied out before the reset makes the parser ready for the next one.
        SpeechRequest request = readRequest(parser, connection.number);
        http_parser_reset(parser);
        open = answer(connection, request);
      }
    }
  }
  http_parser_release(parser);
  // Closing under the mutex keeps stop from calling shutdown on a descriptor number that has been
  // closed and perhaps reused.
  std::lock_guard lock(mutex);
  if (connection.reset) resetOnClose(connection.fd);
  close(connection.fd);
  connection.fd = -1;
  connection.done.store(true);
}

SpeechServer::SpeechServer(Responder responder, SpeechLog& log, Misbehaviours& faults)
    : impl_(std::make_unique<Impl>(std::move(responder), log, faults)) {}

SpeechServer::~SpeechServer() { stop(); }

// A second call while running returns the current port. When a step fails the listener is closed
// and listenFd is -1 again, so start can be retried.
int SpeechServer::start(int port) {
  Impl& d = *impl_;
  if (d.listenFd >= 0) return d.port;
  d.listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (d.listenFd < 0) return -1;
  int on = 1;
  setsockopt(d.listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = loopback(port);
  if (bind(d.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(d.listenFd, kBacklog) != 0 || pipe2(d.wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(d.listenFd);
    d.listenFd = -1;
    return -1;
  }
  d.port = localPort(d.listenFd);
  d.stopping.store(false);
  d.acceptor = std::thread([&d] { d.acceptLoop(); });
  return d.port;
}

// Does nothing when not started. stopping is set before the wake-up and before releaseAll, so
// threads that wake find it set.
void SpeechServer::stop() {
  Impl& d = *impl_;
  if (d.listenFd < 0) return;
  d.stopping.store(true);
  d.wake();
  d.acceptor.join();
  d.faults.releaseAll();
  std::list<std::unique_ptr<detail::ServerConnection>> connections;
  {
    std::lock_guard lock(d.mutex);
    for (auto& connection : d.connections)
      if (connection->fd >= 0) shutdown(connection->fd, SHUT_RDWR);
    connections.swap(d.connections);
  }
  // The joins happen without the lock because serve takes it on its way out. The local list keeps
  // the connection objects alive until then.
  for (auto& connection : connections) connection->thread.join();
  std::lock_guard lock(d.mutex);
  if (d.fillerFd >= 0) close(d.fillerFd);
  d.fillerFd = -1;
  d.holding = false;
  close(d.listenFd);
  d.listenFd = -1;
  close(d.wakePipe[0]);
  close(d.wakePipe[1]);
  d.wakePipe[0] = d.wakePipe[1] = -1;
}

int SpeechServer::port() const { return impl_->port; }

// The count goes on across stop and a new start.
int SpeechServer::connectionCount() const { return impl_->accepted.load(); }

// Has no effect before start. During a hold, another call only moves the deadline.
void SpeechServer::acceptLate(std::chrono::milliseconds delay) {
  Impl& d = *impl_;
  std::lock_guard lock(d.mutex);
  if (d.listenFd < 0) return;
  d.holdUntil =
      delay.count() < 0 ? std::chrono::steady_clock::time_point::max() : std::chrono::steady_clock::now() + delay;
  if (!d.holding) d.startHoldLocked();
  d.wake();
}

// Only moves the deadline to now; the acceptor thread, once woken, ends the hold itself.
void SpeechServer::acceptNow() {
  Impl& d = *impl_;
  std::lock_guard lock(d.mutex);
  if (!d.holding) return;
  d.holdUntil = std::chrono::steady_clock::now();
  d.wake();
}

}  // namespace standins::speech

#include "common/StandinServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace standins {
namespace {

// How long a new connection may take to send its first request, and one read or write may wait.
constexpr std::chrono::milliseconds kIoTimeout{5000};

struct Connection {
  socket_t fd = -1;
  bool dropped = false;
  bool reset = false;  // dropped by a reset: closed without shutting it first
  // Bytes read ahead of the request being handled (the next request of a pipelining client).
  std::vector<char> buffer = std::vector<char>(16384);
  std::size_t begin = 0;
  std::size_t end = 0;

  bool hasBuffered() const { return begin < end; }
};

// The connection whose request this thread is handling (for dropCurrentConnection).
thread_local Connection* currentConnection = nullptr;

bool waitFor(socket_t fd, short events, std::chrono::milliseconds limit) {
  pollfd entry{fd, events, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, static_cast<int>(limit.count()));
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

void addressOf(socket_t fd, bool peer, std::string& ip, int& port) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                       : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (got != 0 || address.sin_family != AF_INET) return;
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) ip = text;
  port = ntohs(address.sin_port);
}

// httplib reads a request a byte at a time: the stream reads ahead into the connection's buffer.
class ConnectionStream : public httplib::Stream {
 public:
  explicit ConnectionStream(Connection& connection) : c_(connection) {}

  bool is_readable() const override { return c_.hasBuffered() || waitFor(c_.fd, POLLIN, kIoTimeout); }
  bool is_writable() const override { return !c_.dropped && waitFor(c_.fd, POLLOUT, kIoTimeout); }

  ssize_t read(char* ptr, size_t size) override {
    if (!c_.hasBuffered()) {
      if (!is_readable()) return -1;
      ssize_t got = 0;
      do {
        got = ::recv(c_.fd, c_.buffer.data(), c_.buffer.size(), 0);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) return got;
      c_.begin = 0;
      c_.end = static_cast<std::size_t>(got);
    }
    const std::size_t n = std::min(size, c_.end - c_.begin);
    std::memcpy(ptr, c_.buffer.data() + c_.begin, n);
    c_.begin += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t sent = 0;
    do {
      sent = ::send(c_.fd, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(c_.fd, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(c_.fd, false, ip, port); }
  socket_t socket() const override { return c_.fd; }

 private:
  Connection& c_;
};

// One thread per connection; finished threads are joined as new connections come in.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    joinFinishedLocked();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([fn = std::move(fn), done] {
      fn();
      done->store(true);
    });
    workers_.push_back({std::move(thread), std::move(done)});
  }

  void shutdown() override {
    std::vector<Worker> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (Worker& worker : workers) worker.thread.join();
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void joinFinishedLocked() {
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (!it->done->load()) {
        ++it;
        continue;
      }
      it->thread.join();
      it = workers_.erase(it);
    }
  }

  std::mutex mutex_;
  std::vector<Worker> workers_;
};

}  // namespace

StandinServer::StandinServer() {
  new_task_queue = [] { return new ConnectionThreads; };
  set_tcp_nodelay(true);  // headers and body go out in separate writes
}

void StandinServer::setKeepAlive(std::chrono::milliseconds keepAlive) {
  std::lock_guard lock(mutex_);
  keepAlive_ = keepAlive;
}

std::chrono::milliseconds StandinServer::keepAlive() const {
  std::lock_guard lock(mutex_);
  return keepAlive_;
}

void StandinServer::closeConnections() {
  std::lock_guard lock(mutex_);
  closing_ = true;
  // Under the lock, so that no socket is closed (and its number reused) while it is shut here.
  for (socket_t fd : open_) ::shutdown(fd, SHUT_RDWR);
}

void StandinServer::dropCurrentConnection() {
  if (!currentConnection) return;
  currentConnection->dropped = true;
  ::shutdown(currentConnection->fd, SHUT_RDWR);
}

void StandinServer::resetCurrentConnection() {
  if (!currentConnection) return;
  currentConnection->dropped = currentConnection->reset = true;
  // A zero linger makes the close send a reset; the connection's loop closes it once the handler
  // returns.
  const linger abort{1, 0};
  ::setsockopt(currentConnection->fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

bool StandinServer::admit(socket_t sock) {
  std::lock_guard lock(mutex_);
  if (closing_) return false;
  open_.insert(sock);
  return true;
}

void StandinServer::release(socket_t sock, bool reset) {
  {
    std::lock_guard lock(mutex_);
    open_.erase(sock);
  }
  // A shutdown would send a FIN ahead of the reset.
  if (!reset) ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

bool StandinServer::process_and_close_socket(socket_t sock) {
  if (!admit(sock)) {
    ::close(sock);
    return false;
  }
  Connection connection;
  connection.fd = sock;
  bool ok = true;
  for (bool first = true;; first = false) {
    // A shut connection reads as readable (and then as ended), so closeConnections() ends this wait.
    if (!connection.hasBuffered() && !waitFor(sock, POLLIN, first ? kIoTimeout : keepAlive())) break;
    ConnectionStream stream(connection);
    bool closedByClient = false;
    currentConnection = &connection;
    ok = process_request(stream, false, closedByClient, nullptr);
    currentConnection = nullptr;
    if (!ok || closedByClient || connection.dropped) break;
  }
  release(sock, connection.reset);
  return ok;
}

}  // namespace standins

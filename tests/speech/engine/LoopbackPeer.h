// A raw TCP peer on 127.0.0.1 for the socket layer and transport tests: it listens on an
// ephemeral port, can hold connects in progress (the listening queue kept full, so the kernel
// drops new handshakes), accepts, and reads and writes with time limits.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace engine_test {

inline sockaddr_in loopback_address(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

inline int local_port(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  return ntohs(address.sin_port);
}

// A port on which nothing listens, for as long as this lives: the socket stays bound without
// listening, so a connect is refused and no other process (another copy of the suite running at the
// same time) can be given the port meanwhile.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback_address(0);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    port_ = local_port(fd_);
  }
  ~ClosedPort() { close(fd_); }
  ClosedPort(const ClosedPort &) = delete;
  ClosedPort &operator=(const ClosedPort &) = delete;

  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

[[nodiscard]] inline bool wait_readable(int fd, std::chrono::milliseconds limit) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, static_cast<int>(limit.count())) > 0;
}

// Reads until n bytes arrived, the peer closed, or the limit passed.
inline std::string read_up_to(int fd, size_t n, std::chrono::milliseconds limit) {
  std::string data;
  auto end = std::chrono::steady_clock::now() + limit;
  char buffer[65536];
  while (data.size() < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !wait_readable(fd, left)) break;
    size_t want = n - data.size() < sizeof buffer ? n - data.size() : sizeof buffer;
    ssize_t got = recv(fd, buffer, want, 0);
    if (got <= 0) break;
    data.append(buffer, static_cast<size_t>(got));
  }
  return data;
}

// Reads one HTTP request head (up to the blank line).
inline std::string read_head(int fd, std::chrono::milliseconds limit) {
  std::string head;
  while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
    std::string byte = read_up_to(fd, 1, limit);
    if (byte.empty()) break;
    head += byte;
  }
  return head;
}

inline bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

class LoopbackPeer {
 public:
  // receive_buffer > 0 shrinks the receive buffer of accepted connections.
  explicit LoopbackPeer(int receive_buffer = 0) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer > 0) setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address = loopback_address(0);
    EXPECT_EQ(bind(listen_fd_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listen_fd_, 16), 0);
    port_ = local_port(listen_fd_);
  }
  ~LoopbackPeer() {
    release();
    for (int fd : accepted_) close(fd);
    close(listen_fd_);
  }
  LoopbackPeer(const LoopbackPeer &) = delete;
  LoopbackPeer &operator=(const LoopbackPeer &) = delete;

  int port() const { return port_; }

  // Keeps the listening queue full (backlog 0 and one connection of our own), so that new
  // connects stay in progress until release().
  void hold() {
    listen(listen_fd_, 0);
    filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback_address(port_);
    ASSERT_EQ(connect(filler_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  }
  void release() {
    if (filler_ < 0) return;
    listen(listen_fd_, 16);
    int queued = ::accept(listen_fd_, nullptr, nullptr);  // the filler's own end
    if (queued >= 0) close(queued);
    close(filler_);
    filler_ = -1;
  }

  // The next connection, or -1 after the limit. The peer closes it at the end.
  int accept(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    if (!wait_readable(listen_fd_, limit)) return -1;
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd >= 0) accepted_.push_back(fd);
    return fd;
  }

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  int filler_ = -1;
  std::vector<int> accepted_;
};

}  // namespace engine_test

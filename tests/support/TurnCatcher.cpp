#include "support/TurnCatcher.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>

#include "support/Spin.h"

namespace testsupport {
namespace {

constexpr char kMark[] = "lumora-drain-";

unsigned read16(const std::string& s, std::size_t at) {
  return (static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]);
}

void put16(std::string& s, unsigned value) {
  s += static_cast<char>((value >> 8) & 0xFF);
  s += static_cast<char>(value & 0xFF);
}

void putAttribute(std::string& s, unsigned type, const std::string& value) {
  put16(s, type);
  put16(s, static_cast<unsigned>(value.size()));
  s += value;
  s.append((4 - value.size() % 4) % 4, '\0');
}

// The 401 a TURN server answers an Allocate without credentials with: its realm and a nonce.
std::string unauthorized(const std::string& request) {
  std::string attributes;
  putAttribute(attributes, 0x0009, std::string("\0\0\x04\x01", 4) + "Unauthorized");  // ERROR-CODE
  putAttribute(attributes, 0x0014, "lumora-catcher");                                 // REALM
  putAttribute(attributes, 0x0015, "n0nce");                                          // NONCE
  std::string answer;
  put16(answer, 0x0113);  // Allocate error response
  put16(answer, static_cast<unsigned>(attributes.size()));
  answer += request.substr(4, 16);  // the cookie and the transaction
  return answer + attributes;
}

bool sendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

TurnCatcher::TurnCatcher() {
  // One port for both: a TCP port first, then the same number over UDP (taken again if that is used).
  for (int attempt = 0; attempt < 20 && port_ == 0; ++attempt) {
    tcp_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(tcp_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(tcp_, 16) != 0 ||
        ::getsockname(tcp_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(tcp_);
      continue;
    }
    udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (::bind(udp_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
      ::close(udp_);
      ::close(tcp_);
      continue;
    }
    port_ = ntohs(address.sin_port);
  }
  if (port_ == 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no port for the TURN catcher";
    return;
  }
  thread_ = std::thread([this] { serve(); });
}

TurnCatcher::~TurnCatcher() {
  if (thread_.joinable()) {
    const char stop = 0;
    static_cast<void>(::write(wake_[1], &stop, 1));
    thread_.join();
  }
  for (int fd : {tcp_, udp_, wake_[0], wake_[1]})
    if (fd >= 0) ::close(fd);
}

std::vector<std::string> TurnCatcher::usernames() const {
  std::lock_guard lock(mutex_);
  return usernames_;
}

std::size_t TurnCatcher::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

bool TurnCatcher::drained() {
  const std::string mark = kMark + std::to_string(++marksSent_);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ::sendto(udp, mark.data(), mark.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::close(udp);
  const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) sendAll(tcp, mark);
  ::close(tcp);
  auto seen = [&](const std::string& how) {
    std::lock_guard lock(mutex_);
    return std::find(marksSeen_.begin(), marksSeen_.end(), how + mark) != marksSeen_.end();
  };
  const bool both = spinUntil([&] { return seen("udp:") && seen("tcp:"); }, std::chrono::seconds(60));
  EXPECT_TRUE(both) << "the TURN catcher never read its own marks";
  return both;
}

void TurnCatcher::takeStun(const std::string& message, bool tcp, int fd, const void* from, unsigned fromLength) {
  if (message.size() < 20) return;
  std::string username;
  for (std::size_t at = 20; at + 4 <= message.size();) {
    const unsigned type = read16(message, at), length = read16(message, at + 2);
    if (at + 4 + length > message.size()) break;
    if (type == 0x0006) username = message.substr(at + 4, length);
    at += 4 + ((length + 3) & ~3u);
  }
  if (!username.empty()) {
    std::lock_guard lock(mutex_);
    usernames_.push_back((tcp ? "tcp:" : "udp:") + username);
  }
  // An Allocate without credentials is asked for them.
  if (read16(message, 0) != 0x0003 || !username.empty()) return;
  const std::string answer = unauthorized(message);
  if (tcp)
    sendAll(fd, answer);
  else
    ::sendto(fd, answer.data(), answer.size(), 0, static_cast<const sockaddr*>(from), fromLength);
}

void TurnCatcher::serve() {
  std::vector<pollfd> watched{{wake_[0], POLLIN, 0}, {tcp_, POLLIN, 0}, {udp_, POLLIN, 0}};
  std::map<int, std::string> streams;  // what each TCP connection sent, not yet read as messages
  for (;;) {
    if (::poll(watched.data(), watched.size(), -1) < 0) continue;
    if (watched[0].revents) break;
    std::vector<pollfd> accepted;
    for (std::size_t i = 1; i < watched.size(); ++i) {
      if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const int fd = watched[i].fd;
      if (fd == tcp_) {
        const int connection = ::accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) accepted.push_back({connection, POLLIN, 0});
        continue;
      }
      char buffer[4096];
      if (fd == udp_) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = ::recvfrom(udp_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got <= 0) continue;
        const std::string datagram(buffer, static_cast<std::size_t>(got));
        if (datagram.starts_with(kMark)) {
          std::lock_guard lock(mutex_);
          marksSeen_.push_back("udp:" + datagram);
          continue;
        }
        {
          std::lock_guard lock(mutex_);
          bytes_ += datagram.size();
        }
        takeStun(datagram, false, udp_, &from, fromLength);
        continue;
      }
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      std::string& stream = streams[fd];
      if (got > 0) stream.append(buffer, static_cast<std::size_t>(got));
      if (stream.starts_with(kMark)) {
        if (got <= 0) {
          std::lock_guard lock(mutex_);
          marksSeen_.push_back("tcp:" + stream);
        }
      } else if (got > 0) {
        {
          std::lock_guard lock(mutex_);
          bytes_ += static_cast<std::size_t>(got);
        }
        // TURN over TCP: STUN messages back to back, each 20 bytes of header and its length.
        while (stream.size() >= 20 && read16(stream, 0) < 0x4000 && stream.size() >= 20 + read16(stream, 2)) {
          const std::size_t length = 20 + read16(stream, 2);
          takeStun(stream.substr(0, length), true, fd, nullptr, 0);
          stream.erase(0, length);
        }
      }
      if (got <= 0) {
        ::close(fd);
        streams.erase(fd);
        watched[i].fd = -1;
      }
    }
    watched.insert(watched.end(), accepted.begin(), accepted.end());
    std::erase_if(watched, [](const pollfd& p) { return p.fd < 0; });
  }
  for (std::size_t i = 3; i < watched.size(); ++i) ::close(watched[i].fd);
}

}  // namespace testsupport

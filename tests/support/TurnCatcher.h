#pragma once
// A TURN server a hostile page would give its peer connection, on one loopback port over UDP and TCP:
// it answers the first Allocate with 401 (a realm and a nonce), as a real one does, so that the
// client's second Allocate carries its USERNAME, and it keeps every USERNAME and byte that reached it.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TurnCatcher {
 public:
  TurnCatcher();  // fails the current test (ADD_FAILURE) when no port can be bound
  ~TurnCatcher();
  TurnCatcher(const TurnCatcher&) = delete;
  TurnCatcher& operator=(const TurnCatcher&) = delete;

  int port() const { return port_; }
  // Each USERNAME an Allocate carried, as "udp:<name>" or "tcp:<name>".
  std::vector<std::string> usernames() const;
  // The bytes that reached it, over either transport (its own drain marks not counted).
  std::size_t bytes() const;
  // Sends a mark over UDP and over a TCP connection of its own, and says once the catcher has read
  // both: whatever reached the port before the marks were sent has been read by then.
  bool drained();

 private:
  void serve();
  void takeStun(const std::string& message, bool tcp, int fd, const void* from, unsigned fromLength);

  int tcp_ = -1;
  int udp_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  std::atomic<unsigned> marksSent_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> usernames_;
  std::size_t bytes_ = 0;
  std::vector<std::string> marksSeen_;
};

}  // namespace testsupport

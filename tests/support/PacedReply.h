#pragma once
// A reply body the test lets out a chunk at a time, so that the bytes per stepped second of the
// time-out clock are the test's own and not the machine's; and the pacing that steps the clock only
// once the client has taken what was let out (kit::HttpRequest::bytesReceived).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "common/HttpStandin.h"
#include "common/Misbehaviour.h"
#include "common/RequestLog.h"
#include "kit/Clock.h"
#include "kit/HttpRequest.h"

namespace testsupport {

// Answers every GET with `bodyBytes` bytes, `chunk` of them each time the test lets one out. A new
// request (a retry) takes the chunks from then on; the reply before it gets no more.
class PacedReply {
 public:
  PacedReply(std::size_t bodyBytes, std::size_t chunk);
  ~PacedReply();
  PacedReply(const PacedReply&) = delete;
  PacedReply& operator=(const PacedReply&) = delete;

  std::string host() const;  // "127.0.0.1:PORT"
  std::string url() const;   // "http://<host>/paced"
  std::size_t requests() const { return log_.count(); }
  // Lets the next chunk out and waits until it is on its way.
  [[nodiscard]] bool sendChunk();
  // The bytes let out so far of the latest request's reply.
  std::int64_t bytesLetOut() const { return letOutBytes_; }

 private:
  bool takeLetOut(int reply);

  standins::RequestLog log_;
  standins::Misbehaviours switches_;
  standins::HttpStandin server_{"paced", log_, switches_};
  std::string body_;
  std::size_t chunk_;
  int port_ = -1;
  std::mutex mutex_;
  std::condition_variable letOut_;
  int allowed_ = 0;
  int latestReply_ = 0;
  bool stopping_ = false;
  std::atomic<int> sent_{0};
  std::atomic<std::int64_t> letOutBytes_{0};
};

// Lets `reply` out a chunk a stepped second: each step comes once the client has taken the chunk
// (timed on the clock as it stood), so that no byte lands on another second than the test's, however
// slow the machine. Until `ended` holds or `seconds` steps are made; the stepped time from the first
// chunk to the end, or nothing when it did not end.
std::optional<std::chrono::milliseconds> paceUntilEnded(PacedReply& reply, const kit::HttpRequest& request,
                                                        kit::TestClock& clock, const std::function<bool()>& ended,
                                                        int seconds);

}  // namespace testsupport

#pragma once
// The request log every stand-in keeps: each request it received, in the order they arrived, for
// tests to read back and to wait for (thread-safe). A stand-in records its own kind of request
// (`Request` needs a `path`): HTTP stand-ins a RecordedRequest, the speech stand-in its decoded
// MSSP requests. An HTTP stand-in also counts the requests in flight: received and not yet
// answered (a delayed or held answer among them), so that a test can wait until what it set going
// has landed before it reads the log.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/RecordedRequest.h"

namespace standins {

template <class Request>
class BasicRequestLog {
 public:
  void add(Request request) {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(request));
    }
    added_.notify_all();
  }

  // A request whose answer is still to come: in flight until answered() is called for it.
  void addInFlight(Request request) {
    {
      std::lock_guard lock(mutex_);
      ++inFlight_;
    }
    add(std::move(request));
  }
  void answered() {
    std::lock_guard lock(mutex_);
    if (inFlight_ > 0) --inFlight_;
  }
  std::size_t inFlight() const {
    std::lock_guard lock(mutex_);
    return inFlight_;
  }

  std::vector<Request> all() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }

  // Requests whose path ends with `suffix` (e.g. "get_recommend_cookbook.php").
  std::vector<Request> withPathEnding(const std::string& suffix) const {
    std::lock_guard lock(mutex_);
    std::vector<Request> matching;
    for (const Request& r : requests_)
      if (r.path.size() >= suffix.size() && r.path.compare(r.path.size() - suffix.size(), suffix.size(), suffix) == 0)
        matching.push_back(r);
    return matching;
  }

  std::optional<Request> last() const {
    std::lock_guard lock(mutex_);
    if (requests_.empty()) return std::nullopt;
    return requests_.back();
  }

  void clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }

  // Blocks until at least `count` requests are in (true) or `limit` has passed (false). For
  // threads that need no event loop; a test's main thread spins its loop on count() instead.
  [[nodiscard]] bool waitFor(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return added_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
  }

  // Delayed answers (Fault::Delay): how many reached a client that was still waiting, and how
  // many found that the client had given up (cancelled) and closed the connection.
  void noteDelayedAnswer(bool delivered) {
    std::lock_guard lock(mutex_);
    ++(delivered ? delivered_ : abandoned_);
  }
  std::size_t delayedAnswersDelivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
  }
  std::size_t delayedAnswersAbandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable added_;
  std::vector<Request> requests_;
  std::size_t inFlight_ = 0;
  std::size_t delivered_ = 0;
  std::size_t abandoned_ = 0;
};

using RequestLog = BasicRequestLog<RecordedRequest>;

}  // namespace standins

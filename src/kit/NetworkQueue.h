#pragma once
// A queue of HTTP requests run at most maxConcurrent at a time, in order of adding, with one set of
// callbacks for the whole queue (each request's own callbacks run too, first). Main thread only.
// Destroying the queue cancels every request in it.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "kit/HttpRequest.h"
#include "kit/LifeGuard.h"

namespace kit {

class NetworkQueue {
 public:
  explicit NetworkQueue(int maxConcurrent = 4);
  ~NetworkQueue();
  NetworkQueue(const NetworkQueue&) = delete;
  NetworkQueue& operator=(const NetworkQueue&) = delete;

  void setMaxConcurrent(int maxConcurrent);
  // When set (the default), one failed request cancels all the others.
  void setCancelsAllOnFailure(bool cancels) { cancelsAllOnFailure_ = cancels; }

  void add(std::shared_ptr<HttpRequest> request);
  // Starts running; requests added afterwards start as slots free up. Callbacks are bound to owner.
  void go(const LifeGuard& owner);
  void cancelAll();
  std::size_t requestsCount() const { return waiting_.size() + running_.size(); }
  bool isRunning() const { return running_.size() > 0 || (started_ && !waiting_.empty()); }

  std::function<void(HttpRequest&)> onRequestFinished;
  std::function<void(HttpRequest&)> onRequestFailed;
  std::function<void()> onQueueFinished;

 private:
  void startWaiting();
  void requestEnded(const std::shared_ptr<HttpRequest>& request, bool failed);

  int maxConcurrent_;
  bool cancelsAllOnFailure_ = true;
  bool started_ = false;
  LifeToken owner_;
  std::deque<std::shared_ptr<HttpRequest>> waiting_;
  std::vector<std::shared_ptr<HttpRequest>> running_;
  LifeGuard guard_;
};

}  // namespace kit

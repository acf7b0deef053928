#include "kit/NetworkQueue.h"

#include <algorithm>

namespace kit {

NetworkQueue::NetworkQueue(int maxConcurrent) : maxConcurrent_(std::max(1, maxConcurrent)) {}

NetworkQueue::~NetworkQueue() { cancelAll(); }

void NetworkQueue::setMaxConcurrent(int maxConcurrent) {
  maxConcurrent_ = std::max(1, maxConcurrent);
  if (started_) startWaiting();
}

void NetworkQueue::add(std::shared_ptr<HttpRequest> request) {
  if (!request) return;
  waiting_.push_back(std::move(request));
  if (started_) startWaiting();
}

void NetworkQueue::go(const LifeGuard& owner) {
  owner_ = owner.token();
  started_ = true;
  startWaiting();
}

void NetworkQueue::cancelAll() {
  // Cancelled requests call nobody, the queue's callbacks included.
  auto running = std::move(running_);
  running_.clear();
  waiting_.clear();
  for (auto& request : running) request->cancel();
}

void NetworkQueue::startWaiting() {
  while (!waiting_.empty() && static_cast<int>(running_.size()) < maxConcurrent_) {
    std::shared_ptr<HttpRequest> request = std::move(waiting_.front());
    waiting_.pop_front();
    running_.push_back(request);
    // The request's own callbacks run first, then the queue's.
    auto ownFinished = std::move(request->onFinished);
    auto ownFailed = std::move(request->onFailed);
    std::weak_ptr<HttpRequest> weak = request;
    LifeToken queueAlive = guard_.token();  // a callback may destroy the queue
    request->onFinished = [this, ownFinished, weak, queueAlive](HttpRequest& r) {
      if (ownFinished) ownFinished(r);
      if (!queueAlive.alive()) return;
      if (auto self = weak.lock()) requestEnded(self, false);
    };
    request->onFailed = [this, ownFailed, weak, queueAlive](HttpRequest& r) {
      if (ownFailed) ownFailed(r);
      if (!queueAlive.alive()) return;
      if (auto self = weak.lock()) requestEnded(self, true);
    };
    // Bound to the queue: a destroyed queue hears nothing more.
    request->start(guard_);
  }
}

void NetworkQueue::requestEnded(const std::shared_ptr<HttpRequest>& request, bool failed) {
  auto it = std::find(running_.begin(), running_.end(), request);
  if (it == running_.end()) return;  // cancelled meanwhile
  running_.erase(it);
  LifeToken queueAlive = guard_.token();
  if (owner_.alive()) {
    if (failed && onRequestFailed) onRequestFailed(*request);
    if (!failed && onRequestFinished) onRequestFinished(*request);
    if (!queueAlive.alive()) return;
  }
  if (failed && cancelsAllOnFailure_) cancelAll();
  startWaiting();
  if (running_.empty() && waiting_.empty() && owner_.alive() && onQueueFinished) onQueueFinished();
}

}  // namespace kit

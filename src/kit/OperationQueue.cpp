#include "kit/OperationQueue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/WorkUnderway.h"

namespace kit {
namespace {
// The queue whose operation this thread runs, if any.
thread_local const void* currentQueue = nullptr;

// How long a worker that ran out of operations waits for the next one before it ends. A queue fed
// one operation at a time (a serial queue behind each tap or each reported event) then keeps its
// thread instead of starting a thread each time.
constexpr std::chrono::seconds kIdleWorkerLinger{5};

// Operations added to any queue and neither returned nor dropped, with the app's UnderwayMarks.
std::atomic<std::size_t> underway{0};
}  // namespace

UnderwayMark::UnderwayMark() { ++underway; }
UnderwayMark::~UnderwayMark() { --underway; }

std::size_t operationsUnderway() { return underway.load(); }

// Workers are started on demand, one per running operation, up to the limit; a worker that finds
// nothing to do waits a while for more, then ends. The state is shared with the workers so that it
// outlives a queue that is being destroyed until the last worker has left.
struct OperationQueue::Impl {
  struct Item {
    Operation operation;
    CancelFlag flag;
    std::uint64_t id = 0;
  };

  std::mutex mutex;
  std::condition_variable changed;  // an operation ended, or a worker left
  std::condition_variable hasWork;  // wakes idle workers: an operation came, or the queue closes
  std::deque<Item> waiting;
  std::map<std::uint64_t, CancelFlag> runningFlags;
  std::uint64_t nextId = 1;
  int maxConcurrent = 1;
  int workers = 0;
  int running = 0;
  bool closing = false;

  bool canStartOneLocked() const { return !waiting.empty() && running < maxConcurrent; }

  void startWorkersLocked(const std::shared_ptr<Impl>& self) {
    while (workers < maxConcurrent && workers < static_cast<int>(waiting.size()) + running) {
      ++workers;
      std::thread([self] { self->work(); }).detach();
    }
  }

  void work() {
    std::unique_lock lock(mutex);
    while (true) {
      if (!canStartOneLocked()) {
        hasWork.wait_for(lock, kIdleWorkerLinger, [this] { return closing || canStartOneLocked(); });
        if (!canStartOneLocked()) break;  // the wait is over, or the queue is closing
      }
      Item item = std::move(waiting.front());
      waiting.pop_front();
      ++running;
      runningFlags.emplace(item.id, item.flag);
      lock.unlock();
      currentQueue = this;
      if (!item.flag.isCancelled()) item.operation(item.flag);
      currentQueue = nullptr;
      item.operation = nullptr;  // release what it captured outside the lock
      --underway;
      lock.lock();
      --running;
      runningFlags.erase(item.id);
      changed.notify_all();
    }
    --workers;
    changed.notify_all();
  }
};

OperationQueue::OperationQueue(int maxConcurrent) : impl_(std::make_shared<Impl>()) {
  impl_->maxConcurrent = std::max(1, maxConcurrent);
}

OperationQueue::~OperationQueue() {
  cancelAll();
  std::unique_lock lock(impl_->mutex);
  impl_->closing = true;
  impl_->hasWork.notify_all();
  impl_->changed.wait(lock, [this] { return impl_->workers == 0; });
}

void OperationQueue::setMaxConcurrent(int maxConcurrent) {
  std::lock_guard lock(impl_->mutex);
  impl_->maxConcurrent = std::max(1, maxConcurrent);
  impl_->startWorkersLocked(impl_);
  impl_->hasWork.notify_all();
}

int OperationQueue::maxConcurrent() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->maxConcurrent;
}

CancelFlag OperationQueue::add(Operation operation) {
  CancelFlag flag;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->waiting.push_back(Impl::Item{std::move(operation), flag, impl_->nextId++});
    ++underway;
    impl_->startWorkersLocked(impl_);
  }
  // Woken after the lock is let go: a worker woken under it would only wait for the lock again,
  // one more sleep and wake-up on every hand-off. The worker checks for work under the lock, so
  // none is missed.
  impl_->hasWork.notify_one();
  return flag;
}

void OperationQueue::cancelAll() {
  std::deque<Impl::Item> dropped;
  {
    std::lock_guard lock(impl_->mutex);
    dropped.swap(impl_->waiting);
    for (const auto& [id, flag] : impl_->runningFlags) flag.cancel();
    impl_->changed.notify_all();
  }
  for (Impl::Item& item : dropped) item.flag.cancel();
  underway -= dropped.size();
  // The dropped operations (and what they captured) are released here, outside the lock.
}

void OperationQueue::waitUntilAllDone() {
  std::unique_lock lock(impl_->mutex);
  impl_->changed.wait(lock, [this] { return impl_->waiting.empty() && impl_->running == 0; });
}

bool OperationQueue::waitUntilAllDone(std::chrono::milliseconds limit) {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, limit, [this] { return impl_->waiting.empty() && impl_->running == 0; });
}

std::size_t OperationQueue::operationCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->waiting.size() + static_cast<std::size_t>(impl_->running);
}

std::uint64_t OperationQueue::operationsAdded() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->nextId - 1;
}

bool OperationQueue::isCurrent() const { return currentQueue == impl_.get(); }

}  // namespace kit

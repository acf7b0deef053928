#pragma once
// A bounded pool of workers running queued operations in order of adding, at most
// maxConcurrent at a time; a worker left without work waits a few seconds for more before it
// ends. Operations check their cancel flag; cancelAll cancels the running ones and drops those not
// yet started. Destroying the queue cancels everything and waits for the running operations to
// return.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "kit/Background.h"

namespace kit {

class OperationQueue {
 public:
  using Operation = std::function<void(const CancelFlag&)>;

  explicit OperationQueue(int maxConcurrent = 1);
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  void setMaxConcurrent(int maxConcurrent);
  int maxConcurrent() const;

  // Returns the operation's own flag, so one operation can be cancelled alone.
  CancelFlag add(Operation operation);
  void cancelAll();
  // Blocks until nothing is queued or running (not on the main thread of a GUI, by design).
  void waitUntilAllDone();
  // The same, giving up after `limit`: true when all is done.
  [[nodiscard]] bool waitUntilAllDone(std::chrono::milliseconds limit);
  std::size_t operationCount() const;  // queued + running
  // Every operation ever added: two equal readings mean nothing was added in between.
  std::uint64_t operationsAdded() const;
  // True when called from an operation of this queue (a serial queue's code uses it to run a
  // step at once instead of queueing it behind itself and waiting for it).
  bool isCurrent() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kit

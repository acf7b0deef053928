#pragma once
// Background work has one shape: the work runs on a worker and checks a cancel flag; its result
// comes back to the main loop, where onDone runs, unless the owner is gone by then.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "kit/EventLoop.h"
#include "kit/LifeGuard.h"

namespace kit {

// Shared between the one who starts work and the worker. Cancelled when cancel() is called or when
// the owner the work was started for is gone.
class CancelFlag {
 public:
  CancelFlag() : cancelled_(std::make_shared<std::atomic<bool>>(false)) {}
  explicit CancelFlag(LifeToken owner) : CancelFlag() {
    owner_ = std::move(owner);
    hasOwner_ = true;
  }

  void cancel() const { cancelled_->store(true); }
  bool isCancelled() const { return cancelled_->load() || (hasOwner_ && !owner_.alive()); }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
  LifeToken owner_;
  bool hasOwner_ = false;
};

// Runs fn on a new detached thread (the counterpart of detaching a new thread). Nothing waits for it:
// fn must own everything it touches.
void runDetached(std::function<void()> fn);

// work(flag) runs on a detached worker; onDone(result) runs on the main thread when the work was not
// cancelled and the owner still lives. Returns the flag so the caller can cancel.
template <typename T>
CancelFlag runInBackground(const LifeGuard& owner, std::function<T(const CancelFlag&)> work,
                           std::function<void(T)> onDone) {
  LifeToken token = owner.token();
  CancelFlag flag(token);
  runDetached([flag, token, work = std::move(work), onDone = std::move(onDone)]() mutable {
    if (flag.isCancelled()) return;
    auto result = std::make_shared<T>(work(flag));
    if (flag.isCancelled()) return;
    runOnMain(token, [flag, result, onDone = std::move(onDone)]() mutable {
      if (!flag.isCancelled() && onDone) onDone(std::move(*result));
    });
  });
  return flag;
}

// Work without a result: onDone() runs on the main thread once the work is done.
CancelFlag runInBackground(const LifeGuard& owner, std::function<void(const CancelFlag&)> work,
                           std::function<void()> onDone);

}  // namespace kit

#include "kit/Background.h"

#include <thread>

namespace kit {

void runDetached(std::function<void()> fn) { std::thread(std::move(fn)).detach(); }

CancelFlag runInBackground(const LifeGuard& owner, std::function<void(const CancelFlag&)> work,
                           std::function<void()> onDone) {
  return runInBackground<bool>(
      owner,
      [work = std::move(work)](const CancelFlag& flag) {
        work(flag);
        return true;
      },
      [onDone = std::move(onDone)](bool) {
        if (onDone) onDone();
      });
}

}  // namespace kit

/*
 * Keeps a heap-held record per wait, which ends on whichever comes first, a notification or a
 * clock call. Both callbacks carry a raw pointer to the record and check its flag, and ending only
 * marks it. The erase is queued on the main loop, so ended records can linger in the list briefly.
 */
#include "share/screens/WeixinAnswerWait.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "kit/ClockCall.h"
#include "kit/EventLoop.h"
#include "kit/LifeGuard.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/AlertView.h"
#include "share/WeixinAlerts.h"

namespace share {
namespace {

struct Wait {
  kit::LifeGuard guard;  // the answer's observer and the deadline's call live as long as the wait
  bool ended = false;
};

// Held by pointer, so a Wait's address survives the vector growing while callbacks hold it.
std::vector<std::unique_ptr<Wait>>& waits() {
  static auto* held = new std::vector<std::unique_ptr<Wait>>();  // process lifetime, like the windows
  return *held;
}

void end(Wait* wait) {
  wait->ended = true;
  kit::NotificationCenter::defaultCenter().removeObservers(wait->guard);
  // Let go once the call that ended it has returned.
  kit::runOnMain([wait] { std::erase_if(waits(), [wait](const auto& held) { return held.get() == wait; }); });
}

}  // namespace

void WeixinAnswerWait::awaitAlone(kit::Clock::TimePoint deadline) {
  Wait* wait = waits().emplace_back(std::make_unique<Wait>()).get();
  kit::NotificationCenter::defaultCenter().addObserver(wait->guard, kWeixinAnswerNotification,
                                                       [wait](const kit::Notification&) {
                                                         // The answer's content is not read, so one answer
                                                         // ends each wait then pending.
                                                         if (!wait->ended) end(wait);
                                                       });
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - kit::Clock::current().now());
  // A deadline 300 ms past gives -300, raised to 0, so the alert still comes through the clock
  // call.
  kit::callAfterOnClock(wait->guard, std::max(left, std::chrono::milliseconds(0)), [wait] {
    if (wait->ended) return;
    kit::logText(kit::LogLevel::Warning, "WeChat did not answer a share whose screen was left");
    kit::AlertView::make("", kWeixinRefusedMessage, nullptr, "确定")->show();
    end(wait);
  });
}

void WeixinAnswerWait::endAll() {
  // end() defers its erase, which keeps this loop's iterators valid.
  for (const auto& wait : waits())
    if (!wait->ended) end(wait.get());
}

std::size_t WeixinAnswerWait::running() {
  return static_cast<std::size_t>(
      std::count_if(waits().begin(), waits().end(), [](const auto& w) { return !w->ended; }));
}

}  // namespace share

#include "kit/Timer.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <map>

#include "kit/ClockCall.h"
#include "kit/EventLoop.h"
#include "kit/WorkUnderway.h"
#include "kit/qt/MainDispatcher.h"

namespace kit {
namespace {

// Every Timer alive (main thread only), for runningTimers(). Never destroyed: a Timer owned by
// something that outlives the static destructors (a window torn down during exit) still leaves it.
std::vector<const QTimer*>& liveTimers() {
  static auto* timers = new std::vector<const QTimer*>;
  return *timers;
}

// The QTimers of the Timers whose one-shot runs count as calls pending (main thread only).
std::vector<const QTimer*>& countedTimers() {
  static auto* timers = new std::vector<const QTimer*>;
  return *timers;
}

// The delays of the delayed calls scheduled and not yet due (main thread only), for runningTimers():
// a call waiting for its time wakes a still app as a timer does.
std::map<std::uint64_t, std::chrono::milliseconds>& pendingCalls() {
  static auto* calls = new std::map<std::uint64_t, std::chrono::milliseconds>;
  return *calls;
}

}  // namespace

struct Timer::Impl {
  // The QTimer is owned through a pointer so that a Timer destroyed from inside its own callback
  // can hand the firing QTimer to deleteLater instead of deleting it mid-signal.
  QTimer* timer = new QTimer;
  std::function<void()> onFire;
  std::chrono::milliseconds interval{0};
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  bool firing = false;
};

Timer::Timer(Counted counted) : impl_(std::make_unique<Impl>()) {
  Impl* impl = impl_.get();
  liveTimers().push_back(impl->timer);
  if (counted == Counted::Yes) countedTimers().push_back(impl->timer);
  std::weak_ptr<bool> alive = impl->alive;
  QObject::connect(impl->timer, &QTimer::timeout, [impl, alive] {
    if (alive.expired()) return;
    auto fn = impl->onFire;  // a copy: the callback may restart or destroy this timer
    impl->firing = true;
    if (fn) fn();
    if (!alive.expired()) impl->firing = false;
  });
}

Timer::~Timer() {
  std::erase(liveTimers(), impl_->timer);
  std::erase(countedTimers(), impl_->timer);
  impl_->alive.reset();
  impl_->timer->stop();
  if (impl_->firing)
    impl_->timer->deleteLater();
  else
    delete impl_->timer;
}

void Timer::start(std::chrono::milliseconds interval, bool repeating, std::function<void()> onFire) {
  impl_->onFire = std::move(onFire);
  impl_->interval = interval;
  impl_->timer->setSingleShot(!repeating);
  impl_->timer->start(static_cast<int>(std::max<long long>(0, interval.count())));
}

void Timer::stop() { impl_->timer->stop(); }

bool Timer::isActive() const { return impl_->timer->isActive(); }

std::chrono::milliseconds Timer::interval() const { return impl_->interval; }

std::vector<std::chrono::milliseconds> runningTimers() {
  std::vector<std::chrono::milliseconds> running;
  for (const QTimer* timer : liveTimers())
    if (timer->isActive()) running.emplace_back(timer->interval());
  for (const auto& [id, delay] : pendingCalls()) running.push_back(delay);
  return running;
}

std::size_t timedCallsPending() {
  std::size_t pending = pendingCalls().size() + clockCallsDue();
  for (const QTimer* timer : countedTimers())
    if (timer->isActive() && timer->isSingleShot()) ++pending;
  return pending;
}

void callAfter(const LifeToken& owner, std::chrono::milliseconds delay, std::function<void()> fn) {
  const std::uint64_t generation = owner.delayedGeneration();
  auto schedule = [owner, generation, delay, fn = std::move(fn)]() mutable {
    static std::uint64_t lastId = 0;
    const std::uint64_t id = ++lastId;
    pendingCalls().emplace(id, delay);
    QTimer::singleShot(static_cast<int>(std::max<long long>(0, delay.count())), mainDispatcherObject(),
                       [owner, generation, id, fn = std::move(fn)] {
                         pendingCalls().erase(id);
                         if (owner.alive() && !owner.delayedCallsCancelledSince(generation)) fn();
                       });
  };
  if (isMainThread())
    schedule();
  else
    runOnMain(owner, std::move(schedule));
}

void callAfter(const LifeGuard& owner, std::chrono::milliseconds delay, std::function<void()> fn) {
  callAfter(owner.token(), delay, std::move(fn));
}

}  // namespace kit

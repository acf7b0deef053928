// The main-thread queue over Qt's event loop. Every runOnMain call, from any thread, goes into one
// FIFO; the first call into an empty queue posts one event to the dispatcher object, which lives on
// the main thread and drains the queue when Qt delivers that event.

#include "kit/EventLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <future>
#include <mutex>

#include "kit/Log.h"
#include "kit/qt/MainDispatcher.h"

namespace kit {
namespace {

int gArgc = 1;
char gArg0[] = "lumora";
char* gArgv[] = {gArg0, nullptr};

constexpr QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::User + 417);

class Dispatcher final : public QObject {
 public:
  void enqueue(std::function<void()> fn) {
    QEvent* wake = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty() && !wakePending_) {
        wakePending_ = true;
        wake = new QEvent(kDrainEvent);  // made under the lock: see event()
      }
      queue_.push_back(std::move(fn));
    }
    if (wake) wakeUp(wake);
  }

  // After the application appears, calls queued before it need their wake-up.
  void wakeIfPending() {
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) {
      wakePending_ = true;
      QCoreApplication::postEvent(this, new QEvent(kDrainEvent));
    }
  }

 protected:
  bool event(QEvent* e) override {
    // The lock is taken before the event is looked at. A drain event is made by the posting
    // thread under it, so this orders its making before its reading here and its deletion by
    // Qt afterwards in a way the thread sanitizer sees too (Qt's own posting lock is not
    // visible to it).
    std::unique_lock lock(mutex_);
    if (e->type() != kDrainEvent) {
      lock.unlock();
      return QObject::event(e);
    }
    std::deque<std::function<void()>> batch;
    batch.swap(queue_);
    wakePending_ = false;
    lock.unlock();
    for (auto& fn : batch) {
      if (fn) fn();
      fn = nullptr;  // release captures in order, before the next call runs
    }
    return true;
  }

 private:
  void wakeUp(QEvent* wake) {
    if (!QCoreApplication::instance()) {
      delete wake;
      static std::once_flag warned;
      std::call_once(warned, [] { logText(LogLevel::Error, "runOnMain before the event loop exists"); });
      std::lock_guard lock(mutex_);
      wakePending_ = false;
      return;
    }
    QCoreApplication::postEvent(this, wake);
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool wakePending_ = false;
};

std::mutex gDispatcherMutex;
Dispatcher* gDispatcher = nullptr;

// Made on first use and moved to the main thread; never destroyed (calls may arrive until exit).
Dispatcher* dispatcher() {
  std::lock_guard lock(gDispatcherMutex);
  if (!gDispatcher) {
    gDispatcher = new Dispatcher;
    if (QCoreApplication::instance()) gDispatcher->moveToThread(QCoreApplication::instance()->thread());
  }
  return gDispatcher;
}

}  // namespace

QObject* mainDispatcherObject() { return dispatcher(); }

void ensureEventLoop() {
  if (!QCoreApplication::instance()) {
    // Kept until the process ends: the app and its objects may be used by static destructors.
    new QCoreApplication(gArgc, gArgv);
  }
  // Qt's painter spreads a large fill or picture over the global pool's threads. Left to expire,
  // each of them wakes 30 s after the last such paint only to end: on a still screen, a burst of
  // thread ends for nothing. Kept, they sleep until the next paint that needs them.
  QThreadPool::globalInstance()->setExpiryTimeout(-1);
  Dispatcher* d = dispatcher();
  if (d->thread() != QCoreApplication::instance()->thread() && d->thread() == QThread::currentThread())
    d->moveToThread(QCoreApplication::instance()->thread());
  d->wakeIfPending();
}

bool hasEventLoop() { return QCoreApplication::instance() != nullptr; }

bool isMainThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void runOnMain(std::function<void()> fn) { dispatcher()->enqueue(std::move(fn)); }

void runOnMain(const LifeToken& owner, std::function<void()> fn) {
  dispatcher()->enqueue([owner, fn = std::move(fn)] {
    if (owner.alive()) fn();
  });
}

void runOnMain(const LifeGuard& owner, std::function<void()> fn) { runOnMain(owner.token(), std::move(fn)); }

void runOnMainAndWait(const std::function<void()>& fn) {
  if (isMainThread() || !hasEventLoop()) {
    fn();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  dispatcher()->enqueue([&fn, &done] {
    fn();
    done.set_value();
  });
  finished.wait();
}

int runEventLoop() {
  ensureEventLoop();
  return QCoreApplication::exec();
}

void quitEventLoop(int code) { QCoreApplication::exit(code); }

void processEventsOnce(std::chrono::milliseconds maxWait) {
  if (!hasEventLoop()) return;
  QCoreApplication::sendPostedEvents();
  QAbstractEventDispatcher* events = QThread::currentThread()->eventDispatcher();
  if (!events) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  // A timer bounds the wait: processEvents with WaitForMoreEvents returns once any event came.
  QTimer bound;
  bound.setSingleShot(true);
  bound.start(static_cast<int>(std::max<long long>(0, maxWait.count())));
  events->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  QCoreApplication::sendPostedEvents();
}

void processEvents(std::chrono::milliseconds budget) {
  if (!hasEventLoop()) return;
  if (budget.count() <= 0) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < budget.count())
    processEventsOnce(std::chrono::milliseconds(budget.count() - elapsed.elapsed()));
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return done();
    // Short steps: a state another thread changes wakes no event here.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    processEventsOnce(std::min(left, std::chrono::milliseconds(10)));
  }
  return true;
}

}  // namespace kit

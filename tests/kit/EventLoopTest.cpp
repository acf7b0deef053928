// The main-thread queue, timers, delayed calls, background work and the clock, through a real
// Qt event loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/Background.h"
#include "kit/Clock.h"
#include "kit/ClockCall.h"
#include "kit/EventLoop.h"
#include "kit/OperationQueue.h"
#include "kit/Timer.h"
#include "kit/WorkUnderway.h"
#include "support/InstalledTestClock.h"
#include "support/Spin.h"
#include "support/TempHome.h"

using namespace std::chrono_literals;
using testsupport::seen;
using testsupport::spinUntil;

namespace {

class EventLoopTest : public testsupport::KitTest {};

// A one-shot timer of `period`, started now, has fired, and what was queued meanwhile has run: a
// timer of that period started before it had its next tick first.
testing::AssertionResult periodPassed(std::chrono::milliseconds period) {
  bool fired = false;
  kit::Timer later;
  later.start(period, false, [&] { fired = true; });
  if (auto turned = spinUntil([&] { return fired; }); !turned) return turned;
  return testsupport::drainPosted();
}

// An object that receives deferred calls, as a screen does.
struct Receiver {
  kit::LifeGuard guard;
  int calls = 0;
};

TEST_F(EventLoopTest, CallsFromAnyThreadRunOnTheMainThreadInOrder) {
  std::vector<int> order;
  std::vector<bool> onMain;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i)
      kit::runOnMain([&, i] {
        order.push_back(i);
        onMain.push_back(kit::isMainThread());
      });
  });
  worker.join();
  ASSERT_TRUE(spinUntil([&] { return seen(order.size()) == 100; }));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_EQ(std::count(onMain.begin(), onMain.end(), true), 100);
}

// A wait for a state sees one set by a queued call, and one set by another thread (which wakes no
// event in the loop); a state that never comes ends the wait with false, once its bound has passed.
TEST_F(EventLoopTest, WaitUntilSeesAStateFromTheLoopOrAnotherThreadAndGivesUpAtItsBound) {
  bool queued = false;
  kit::runOnMain([&] { queued = true; });
  EXPECT_TRUE(kit::waitUntil([&] { return queued; }));

  std::atomic<bool> fromWorker = false;
  std::thread worker([&] {
    std::this_thread::sleep_for(30ms);  // set once the wait below has begun
    fromWorker = true;
  });
  EXPECT_TRUE(kit::waitUntil([&] { return fromWorker.load(); }));
  worker.join();

  const auto start = std::chrono::steady_clock::now();
  int looks = 0;
  EXPECT_FALSE(kit::waitUntil([&] { return ++looks < 0; }, 50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  EXPECT_GT(looks, 1) << "looked again while it waited";
}

TEST_F(EventLoopTest, RunOnMainAndWaitReturnsAfterTheCallRan) {
  std::atomic<bool> ran{false};
  std::atomic<bool> sawRan{false};
  std::thread worker([&] {
    kit::runOnMainAndWait([&] { ran = kit::isMainThread(); });
    sawRan = ran.load();
  });
  ASSERT_TRUE(spinUntil([&] { return sawRan.load(); }));
  worker.join();
  // On the main thread itself it runs at once.
  bool direct = false;
  kit::runOnMainAndWait([&] { direct = true; });
  EXPECT_TRUE(direct);
}

TEST_F(EventLoopTest, DeferredCallsOfADeadOwnerAreDropped) {
  int delivered = 0;
  auto receiver = std::make_unique<Receiver>();
  kit::runOnMain(receiver->guard, [&] { ++delivered; });
  kit::callAfter(receiver->guard, 10ms, [&] { ++delivered; });
  kit::LifeToken token = receiver->guard.token();
  std::thread([token, &delivered] { kit::runOnMain(token, [&delivered] { ++delivered; }); }).join();
  receiver.reset();  // the owner dies before the loop runs
  // Calls of a live owner queued after them: once these ran, the dropped ones were due too.
  Receiver witness;
  kit::runOnMain(witness.guard, [&] { ++witness.calls; });
  kit::callAfter(witness.guard, 10ms, [&] { ++witness.calls; });
  ASSERT_TRUE(spinUntil([&] { return seen(witness.calls) == 2; }));
  EXPECT_EQ(delivered, 0);
  EXPECT_FALSE(token.alive());
}

TEST_F(EventLoopTest, CancelledDelayedCallsDoNotRunButLaterOnesDo) {
  Receiver receiver;
  kit::callAfter(receiver.guard, 20ms, [&] { receiver.calls += 1; });
  receiver.guard.cancelDelayedCalls();
  kit::callAfter(receiver.guard, 20ms, [&] { receiver.calls += 10; });
  ASSERT_TRUE(spinUntil([&] { return seen(receiver.calls) != 0; }));
  // The cancelled call's time has come and gone: no delayed call is waiting any more.
  ASSERT_TRUE(spinUntil([] { return testsupport::appSettled(); }));
  EXPECT_EQ(receiver.calls, 10);
}

// A delayed call waiting for its time wakes the loop as a timer does, so the census of running
// timers counts it until it is due, one whose owner died meanwhile too.
TEST_F(EventLoopTest, DelayedCallsWaitingCountAsRunningTimers) {
  const std::size_t before = kit::runningTimers().size();
  Receiver receiver;
  auto gone = std::make_unique<Receiver>();
  kit::callAfter(receiver.guard, 50ms, [&] { ++receiver.calls; });
  kit::callAfter(gone->guard, 50ms, [] {});
  gone.reset();
  EXPECT_EQ(kit::runningTimers().size(), before + 2) << "two calls wait for their time";
  ASSERT_TRUE(spinUntil([&] { return seen(receiver.calls) == 1; }));
  EXPECT_TRUE(spinUntil([&] { return seen(kit::runningTimers().size()) == before; })) << "a call that ran still counts";
}

// Delayed calls on the kit clock wait for a test clock to move, in order of their deadlines; those
// of an owner that is gone, or that cancelled them, never run.
TEST_F(EventLoopTest, ClockCallsRunWhenTheClockHasMoved) {
  testsupport::InstalledTestClock clock;
  Receiver receiver, cancelled;
  auto gone = std::make_unique<Receiver>();
  std::vector<int> order;
  kit::callAfterOnClock(receiver.guard, 500ms, [&] { order.push_back(500); });
  kit::callAfterOnClock(receiver.guard, 200ms, [&] { order.push_back(200); });
  kit::callAfterOnClock(gone->guard, 100ms, [&] { order.push_back(-1); });
  kit::callAfterOnClock(cancelled.guard, 100ms, [&] { order.push_back(-2); });
  cancelled.guard.cancelDelayedCalls();
  gone.reset();
  ASSERT_TRUE(testsupport::timersTurned());  // each call has looked at the clock standing still
  EXPECT_TRUE(order.empty()) << "the clock stands still";
  clock.advance(300ms);
  ASSERT_TRUE(spinUntil([&] { return seen(order.size()) == 1; }));
  clock.advance(199ms);
  ASSERT_TRUE(testsupport::timersTurned());  // the last call has looked, 1 ms short of its deadline
  EXPECT_EQ(order, std::vector<int>{200});
  clock.advance(1ms);
  ASSERT_TRUE(spinUntil([&] { return seen(order.size()) == 2; }));
  EXPECT_EQ(order, (std::vector<int>{200, 500}));
}

// On the system clock a call waits with one timer that wakes once a second at most (a partner's
// answer is waited for minutes), and one whose owner is gone lets it go; a test clock installed
// while it waits takes it over.
TEST_F(EventLoopTest, AClockCallOnTheSystemClockSleepsUntilItsTime) {
  const auto before = kit::runningTimers();
  Receiver receiver;
  int calls = 0;
  kit::callAfterOnClock(receiver.guard, std::chrono::minutes(5), [&] { ++calls; });
  auto waiting = kit::runningTimers();
  ASSERT_EQ(waiting.size(), before.size() + 1);
  EXPECT_GE(*std::max_element(waiting.begin(), waiting.end()), std::chrono::seconds(1)) << "no short poll";
  {
    Receiver gone;
    kit::callAfterOnClock(gone.guard, std::chrono::minutes(5), [&] { ++calls; });
  }
  EXPECT_TRUE(spinUntil([&] { return seen(kit::runningTimers().size()) == waiting.size(); }))
      << "the call of an owner that is gone lets its timer go";
  testsupport::InstalledTestClock clock;
  clock.advance(std::chrono::minutes(5));
  EXPECT_TRUE(spinUntil([&] { return seen(calls) == 1; })) << "the test clock's step reached the call";
}

// Each step stepClockUntil takes is one the sleepers on the clock saw: a worker that naps 100 ms
// of the clock at a time, and is slow between its naps, wakes at every step, never at one taken
// while it was busy; however long it takes, no step is taken while nobody sleeps on the clock.
TEST_F(EventLoopTest, EachStepOfTheTestClockIsOneItsSleepersSaw) {
  testsupport::InstalledTestClock clock;
  const auto start = clock.now();
  std::mutex mutex;
  std::vector<long long> wokeAt;  // clock ms since the start
  std::atomic<bool> stop{false};
  std::thread sleeper([&] {
    for (int nap = 0; nap < 4; ++nap) {
      if (!kit::sleepFor(100ms, &stop)) return;
      {
        std::lock_guard lock(mutex);
        wokeAt.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(kit::now() - start).count());
      }
      std::this_thread::sleep_for(250ms);  // busy between its naps
    }
  });
  const bool woke = testsupport::stepClockUntil(clock, 100ms, [&] {
    std::lock_guard lock(mutex);
    return seen(wokeAt.size()) == 4;
  });
  stop = true;
  kit::wakeSleepers();
  sleeper.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(wokeAt, (std::vector<long long>{100, 200, 300, 400}));
}

// A wait that shows something does not happen ends, as expected, when its window runs out: no
// run-out is reported; what does happen fails it at once, saying what it saw.
TEST_F(EventLoopTest, AWaitForWhatMustNotHappenIsQuietUnlessItHappens) {
  int posts = 0;
  testing::internal::CaptureStderr();
  const testing::AssertionResult quiet = testsupport::neverWithin([&] { return seen(posts) > 0; }, 20ms);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(quiet) << quiet.message();
  EXPECT_EQ(said.find("ran out"), std::string::npos) << said;

  kit::runOnMain([&] { ++posts; });
  const testing::AssertionResult happened = testsupport::neverWithin([&] { return seen(posts) > 0; }, kit::kWaitBound);
  EXPECT_FALSE(happened);
  EXPECT_NE(std::string(happened.message()).find("saw 1, wanted > 0"), std::string::npos) << happened.message();
}

TEST_F(EventLoopTest, TimersFireOnceOrRepeatAndStopWithTheirOwner) {
  Receiver receiver;
  kit::Timer once;
  once.start(5ms, false, [&] { receiver.calls += 100; });
  auto repeating = std::make_unique<kit::Timer>();
  int ticks = 0;
  repeating->start(5ms, true, [&] { ++ticks; });
  ASSERT_TRUE(spinUntil([&] { return seen(ticks) >= 3; }));
  EXPECT_EQ(receiver.calls, 100);
  EXPECT_FALSE(once.isActive());
  repeating.reset();  // destroying the timer stops it
  const int before = ticks;
  ASSERT_TRUE(periodPassed(5ms));  // the stopped timer's next tick was due before it
  EXPECT_EQ(ticks, before);
}

TEST_F(EventLoopTest, ATimerMayDestroyItselfFromItsCallback) {
  auto timer = std::make_unique<kit::Timer>();
  bool fired = false;
  timer->start(1ms, true, [&] {
    fired = true;
    timer.reset();
  });
  ASSERT_TRUE(spinUntil([&] { return fired; }));
  // The QTimer is released later, without firing again at its next tick.
  ASSERT_TRUE(periodPassed(1ms));
  EXPECT_EQ(timer, nullptr);
}

TEST_F(EventLoopTest, BackgroundWorkReportsOnTheMainThreadOnlyToALiveOwner) {
  auto receiver = std::make_unique<Receiver>();
  int result = 0;
  bool resultOnMain = false;
  kit::runInBackground<int>(
      receiver->guard, [](const kit::CancelFlag&) { return kit::isMainThread() ? -1 : 42; },
      [&](int value) {
        result = value;
        resultOnMain = kit::isMainThread();
      });
  ASSERT_TRUE(spinUntil([&] { return seen(result) != 0; }));
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(resultOnMain);

  // The owner dies while the work runs: the work sees the cancel flag and nobody hears back.
  std::atomic<bool> started{false}, sawCancel{false};
  bool called = false;
  kit::runInBackground(
      receiver->guard,
      [&](const kit::CancelFlag& flag) {
        started = true;
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!flag.isCancelled() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        sawCancel = flag.isCancelled();
      },
      [&] { called = true; });
  ASSERT_TRUE(spinUntil([&] { return started.load(); }));
  EXPECT_GE(kit::detachedWorkRunning(), 1u);  // counted while it runs
  receiver.reset();
  ASSERT_TRUE(spinUntil([&] { return sawCancel.load(); }));
  // Once the worker has returned, a report it made is already on the main loop's queue.
  ASSERT_TRUE(spinUntil([] { return seen(kit::detachedWorkRunning()) == 0; }));
  kit::processEvents();
  EXPECT_FALSE(called);
}

TEST_F(EventLoopTest, OperationQueueTellsItsOwnOperationsApart) {
  kit::OperationQueue queue(1), other(1);
  EXPECT_FALSE(queue.isCurrent());
  std::atomic<bool> onQueue{false}, onOther{true};
  queue.add([&](const kit::CancelFlag&) {
    onQueue = queue.isCurrent();
    onOther = other.isCurrent();
  });
  ASSERT_TRUE(queue.waitUntilAllDone(10s));
  EXPECT_TRUE(onQueue.load());
  EXPECT_FALSE(onOther.load());
}

TEST_F(EventLoopTest, OperationQueueKeepsItsWorkerBetweenOperationsUntilItGoes) {
  // Counted per thread: a new thread starts again at 0 (thread ids, unlike this, may be reused).
  static thread_local int operationsOnThisThread = 0;
  auto queue = std::make_unique<kit::OperationQueue>(1);
  int second = 0;
  queue->add([](const kit::CancelFlag&) { ++operationsOnThisThread; });
  ASSERT_TRUE(queue->waitUntilAllDone(10s));
  queue->add([&](const kit::CancelFlag&) { second = ++operationsOnThisThread; });
  ASSERT_TRUE(queue->waitUntilAllDone(10s));
  EXPECT_EQ(second, 2) << "an operation added after the last one ended still finds its thread";
  // The idle worker is woken to leave: the queue does not wait out the worker's idle time.
  const auto before = std::chrono::steady_clock::now();
  queue.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

TEST_F(EventLoopTest, OperationQueueKeepsToItsLimitAndCancelsAll) {
  kit::OperationQueue queue(2);
  std::atomic<int> running{0}, most{0}, done{0};
  for (int i = 0; i < 8; ++i) {
    queue.add([&](const kit::CancelFlag&) {
      const int now = ++running;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      // Each one stays until a second one runs beside it (or a while has passed), so the
      // limit is reached however slowly the workers start.
      const auto until = std::chrono::steady_clock::now() + 20s;
      while (most.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
      --running;
      ++done;
    });
  }
  ASSERT_TRUE(queue.waitUntilAllDone(60s));
  EXPECT_EQ(done.load(), 8);
  EXPECT_EQ(most.load(), 2);

  // cancelAll: the running operation sees its flag, the waiting ones never start.
  std::atomic<bool> firstStarted{false}, firstSawCancel{false};
  std::atomic<int> laterStarted{0};
  queue.setMaxConcurrent(1);
  queue.add([&](const kit::CancelFlag& flag) {
    firstStarted = true;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!flag.isCancelled() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    firstSawCancel = flag.isCancelled();
  });
  for (int i = 0; i < 3; ++i) queue.add([&](const kit::CancelFlag&) { ++laterStarted; });
  ASSERT_TRUE(spinUntil([&] { return firstStarted.load(); }));
  queue.cancelAll();
  ASSERT_TRUE(queue.waitUntilAllDone(60s));
  EXPECT_TRUE(firstSawCancel.load());
  EXPECT_EQ(laterStarted.load(), 0);
  EXPECT_EQ(queue.operationCount(), 0u);
}

TEST_F(EventLoopTest, TestClockStandsStillUntilMoved) {
  kit::TestClock clock;
  clock.setSecondsSince1970(1'000'000.5);
  kit::Clock::install(&clock);
  EXPECT_EQ(kit::wholeSecondsSince1970(), 1'000'000);
  clock.advance(2500ms);
  EXPECT_DOUBLE_EQ(kit::secondsSince1970(), 1'000'003.0);
  kit::Clock::install(nullptr);
  EXPECT_GT(kit::wholeSecondsSince1970(), 1'600'000'000);
}

}  // namespace

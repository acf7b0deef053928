// Work that waits for the application's launch: a worker waits until the launch is over, the main
// thread (whose work the launch is) and any thread outside a launch never wait.

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "kit/EventLoop.h"
#include "kit/Launching.h"
#include "support/Spin.h"

namespace {

// Whether the thread sleeps in a futex wait (a condition variable's, a lock's): the kernel's
// record of the call it is blocked in.
bool asleepInFutex(pid_t tid) {
  std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return syscall >> number && number == SYS_futex;
}

TEST(LaunchingTest, OnlyAWorkerWaitsAndOnlyWhileALaunchIsUnderWay) {
  kit::ensureEventLoop();
  kit::waitForLaunchEnd();  // no launch: returns at once (a hang fails the test's time limit)

  std::optional<kit::LaunchUnderWay> launching;
  launching.emplace();
  kit::waitForLaunchEnd();  // the main thread: returns at once

  std::atomic<bool> workerWent{false};
  std::atomic<pid_t> workerTid{0};
  std::thread worker([&] {
    workerTid = static_cast<pid_t>(::syscall(SYS_gettid));
    kit::waitForLaunchEnd();
    workerWent = true;
  });
  // The worker asleep in the kernel, the launch's wait its only one: it stays held (or it went on).
  EXPECT_TRUE(testsupport::spinUntil([&] {
    return testsupport::holds(workerWent || (workerTid != 0 && asleepInFutex(workerTid)))
           << "the worker, thread " << workerTid.load() << ", neither went on nor sleeps";
  }));
  EXPECT_FALSE(workerWent) << "a worker went on during the launch";
  launching.reset();
  EXPECT_TRUE(testsupport::spinUntil([&] { return workerWent.load(); }));
  worker.join();
}

}  // namespace

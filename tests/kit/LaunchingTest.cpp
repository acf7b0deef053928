// Work that waits for the application's launch: a worker waits until the launch is over, the main
// thread (whose work the launch is) and any thread outside a launch never wait.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "kit/EventLoop.h"
#include "kit/Launching.h"
#include "support/Spin.h"

namespace {

TEST(LaunchingTest, OnlyAWorkerWaitsAndOnlyWhileALaunchIsUnderWay) {
  kit::ensureEventLoop();
  kit::waitForLaunchEnd();  // no launch: returns at once (a hang fails the test's time limit)

  std::optional<kit::LaunchUnderWay> launching;
  launching.emplace();
  kit::waitForLaunchEnd();  // the main thread: returns at once

  std::atomic<bool> workerWent{false};
  std::thread worker([&] {
    kit::waitForLaunchEnd();
    workerWent = true;
  });
  testsupport::spinFor(std::chrono::milliseconds(200));  // the worker stays held
  EXPECT_FALSE(workerWent) << "a worker went on during the launch";
  launching.reset();
  EXPECT_TRUE(testsupport::spinUntil([&] { return workerWent.load(); }));
  worker.join();
}

}  // namespace

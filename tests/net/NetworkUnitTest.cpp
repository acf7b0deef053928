// The process-wide connectivity monitor (NetworkUnit) starts its monitors' change notifiers with no
// timer waiting meanwhile: a pending timer would wake a screen that has come to rest. A program of
// its own, since the unit is made once a process.

#include <gtest/gtest.h>

#include <cstddef>

#include "kit/Timer.h"
#include "net/NetworkUnit.h"
#include "support/TempHome.h"

namespace {

class NetworkUnitTest : public testsupport::KitTest {};

TEST_F(NetworkUnitTest, StartsWatchingWithNoTimerWaiting) {
  const std::size_t before = kit::runningTimers().size();
  (void)NetworkUnit::sharedInstance();
  EXPECT_EQ(kit::runningTimers().size(), before) << "a timer waits to start the change notifiers";
}

}  // namespace

// SIGTERM and SIGINT as the app's loop takes them: each reaches the loop as its number, in the order
// sent, the process living on to end as it chooses; a third ends the process at once, for an end that
// hangs; once the catcher goes, the signals are handled as before. A test that launches the app in
// its own process (launch(), not run()) keeps its own handling: Ctrl+C still stops it.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "kit/qt/ui/EndingSignals.h"
#include "kit/ui/Application.h"
#include "kit/ui/UiFixture.h"
#include "support/Spin.h"

namespace {

using testsupport::seen;

void (*handlerOf(int signalNumber))(int) {
  struct sigaction now {};
  ::sigaction(signalNumber, nullptr, &now);
  return now.sa_handler;
}

class EndingSignalsTest : public uitest::UiTest {};

TEST_F(EndingSignalsTest, EachSignalReachesTheLoopInOrderAndTheHandlingBeforeComesBack) {
  // The fixture's app has launched (launch() alone): the test program's handling is its own still.
  kit::Application::shared()->launch(std::make_shared<kit::ApplicationDelegate>());
  const auto termBefore = handlerOf(SIGTERM);
  const auto intBefore = handlerOf(SIGINT);
  EXPECT_EQ(intBefore, SIG_DFL);
  std::vector<int> read;
  {
    kit::ui::EndingSignals catcher([&](int signalNumber) { read.push_back(signalNumber); });
    ::raise(SIGTERM);
    ::raise(SIGINT);
    ASSERT_TRUE(testsupport::spinUntil([&] { return seen(read.size()) == 2; }));
    EXPECT_EQ(read, (std::vector<int>{SIGTERM, SIGINT}));
  }
  EXPECT_EQ(handlerOf(SIGTERM), termBefore);
  EXPECT_EQ(handlerOf(SIGINT), intBefore);
}

using EndingSignalsDeathTest = EndingSignalsTest;

TEST_F(EndingSignalsDeathTest, AThirdSignalEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Nobody reads the first two: the end they asked for hangs.
        kit::ui::EndingSignals catcher([](int) {});
        ::raise(SIGTERM);
        ::raise(SIGTERM);
        ::raise(SIGINT);
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGINT), "");
}

}  // namespace

// A closed window ends the process promptly: the real app, a process of its own in a real display,
// is closed once, as a window manager closes it, and must end within two seconds, starting no work
// on its way out that would outlive its event loop.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "AppCopyTest.h"
#include "kit/Files.h"
#include "kit/Paths.h"
#include "kit/ui/Internal.h"
#include "support/ChildProcess.h"
#include "support/Spin.h"

namespace {

using namespace std::chrono_literals;
using testsupport::holds;
namespace fs = std::filesystem;

// How long a closed window may keep its process.
constexpr auto kEndBound = 2s;

class ClosedWindowTest : public apptest::AppCopyTest {
 protected:
  void SetUp() override {
    apptest::AppCopyTest::SetUp();
    if (kit::ui::platformIsOffscreen()) GTEST_SKIP() << "a window to close needs a display";
  }

  static std::string hand() { return testsupport::buildProgram("tests/app/lumora-window-hand").string(); }

  static bool shows(testsupport::ChildProcess& copy) {
    return testsupport::runProgram({hand(), "shown", std::to_string(copy.pid())}) == 0;
  }

  // Closes the copy's window as a window manager does; how long the process took to end after, or
  // nullopt when it had not ended well past the bound (it is killed then).
  static std::optional<std::chrono::milliseconds> closeAndTime(testsupport::ChildProcess& copy) {
    EXPECT_EQ(testsupport::runProgram({hand(), "close", std::to_string(copy.pid())}), 0) << "no window to close";
    const auto closed = std::chrono::steady_clock::now();
    if (!copy.waitForExit(10 * kEndBound)) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closed);
  }
};

// A moment of a fresh copy's life at which the user closes its window, once.
struct CloseMoment {
  const char* name;
  const char* launchHoldMs;  // the launch picture's pause
  std::function<bool()> reached;
};

TEST_F(ClosedWindowTest, OneCloseEndsAFreshCopyPromptly) {
  const CloseMoment moments[] = {
      // The launch picture turns the loop before the application's own loop runs.
      {"during the launch picture", "600000", [] { return true; }},
      // Home drawn and the launch's statistics written.
      {"with home on screen", "0", [] { return launchWritten(); }},
  };
  for (const CloseMoment& moment : moments) {
    SCOPED_TRACE(moment.name);
    setenv("LUMORA_APP_LAUNCH_HOLD_MS", moment.launchHoldMs, 1);
    const fs::path log = kit::Paths::documents() / "closed-copy.log";
    testsupport::ChildProcess copy({"/bin/sh", "-c", "exec '" + lumora() + "' 2>'" + log.string() + "'"});
    ASSERT_TRUE(copy.started());
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return holds(!copy.running() || (shows(copy) && moment.reached())) << "window shown"; }));
    ASSERT_TRUE(copy.running()) << "the copy ended before its window was closed";
    const auto ended = closeAndTime(copy);
    EXPECT_TRUE(ended) << "the process still ran " << (10 * kEndBound).count() << " s after its window closed once";
    if (ended) {
      EXPECT_LT(*ended, kEndBound) << "the process ended " << ended->count() << " ms after its window closed";
    }
    // Its ending started no work whose answer would have come after the loop was gone.
    const std::string said = kit::files::readAll(log).value_or("");
    EXPECT_EQ(said.find("before the event loop exists"), std::string::npos) << said;
  }
}

}  // namespace

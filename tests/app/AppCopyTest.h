#pragma once
// The fixture of tests that start the real app as other processes (copies of it on a home), offline
// and without the launch picture, and launch it again to see what a second launch does.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "kit/Paths.h"
#include "kit/UrlHandover.h"
#include "support/ChildProcess.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace apptest {

class AppCopyTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    testsupport::KitTest::SetUp();
    // The copies are other processes: they read the environment, not this program's overrides.
    // Offline, so that they ask no service, and no launch picture to wait through.
    setenv("LUMORA_NETWORK_KIND", "none", 1);
    setenv("LUMORA_APP_LAUNCH_HOLD_MS", "0", 1);
  }
  void TearDown() override {
    unsetenv("LUMORA_NETWORK_KIND");
    unsetenv("LUMORA_APP_LAUNCH_HOLD_MS");
    testsupport::KitTest::TearDown();
  }

  static std::string lumora() { return testsupport::buildProgram("src/app/lumora").string(); }

  // A second launch run to its end (bounded: were it to become a second copy, it would never end),
  // with what it printed.
  static testsupport::CommandRun launchAgain(const std::string& arguments) {
    return testsupport::runCommandCapturing("/usr/bin/timeout --kill-after=5 90 '" + lumora() + "' " + arguments +
                                            " 2>&1");
  }

  // Waits until a copy takes hand-overs for this home (an empty hand-over only raises its window).
  [[nodiscard]] static bool waitForRunningCopy(testsupport::ChildProcess& copy) {
    using namespace std::chrono_literals;
    return testsupport::spinUntil([&] { return !copy.running() || kit::UrlHandover::send("").has_value(); }, 120s) &&
           copy.running();
  }

  // Whether the copy running for this home has made its launch's last write to the settings.
  static bool launchWritten() { return defaultsFile().find("\"app-used-times\"") != std::string::npos; }

  static std::string defaultsFile() {
    std::ifstream in(kit::Paths::preferences() / "lumora-defaults.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

}  // namespace apptest

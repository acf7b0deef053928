// The app's command line where there is no display: --help and --version answer before any window
// system is asked for.

#include <gtest/gtest.h>

#include <string>

#include "app/AppInfo.h"
#include "support/ChildProcess.h"

namespace {

using ProgramRun = testsupport::CommandRun;

// Runs the built `lumora` with its arguments, with no display to connect to and the X platform asked
// for, so that starting Qt would fail; gives its exit status and what it printed.
ProgramRun runWithoutDisplay(const std::string& arguments) {
  return testsupport::runCommandCapturing("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '" +
                                          testsupport::buildProgram("src/app/lumora").string() + "' " + arguments +
                                          " 2>&1");
}

TEST(CommandLineTest, HelpAndVersionNeedNoDisplay) {
  const ProgramRun help = runWithoutDisplay("--help");
  EXPECT_EQ(help.status, 0) << help.output;
  EXPECT_TRUE(help.output.starts_with("usage: lumora")) << help.output;
  EXPECT_NE(help.output.find("--tablet"), std::string::npos) << help.output;

  const ProgramRun version = runWithoutDisplay("--version");
  EXPECT_EQ(version.status, 0) << version.output;
  EXPECT_EQ(version.output, "lumora " + app::bundleVersion() + "\n");
}

}  // namespace

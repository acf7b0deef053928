/*
 * Puts the process-wide state of the app (idiom, network kind, picture cache, registered screens)
 * into a known tablet setup around each test and back to the defaults afterwards. The helpers read
 * what the app left behind, its queued statistics and its log of alerts, or build paths from
 * environment variables.
 */
#include "TabletFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kit/EventLoop.h"
#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ProgressHud.h"
#include "net/Reporting.h"
#include "screens/BrowsingScreens.h"
#include "screens/PhoneScreens.h"
#include "tablet/TabletScreens.h"
#include "ui/PictureLoader.h"

namespace tablettest {

// The idiom is set before the screens are registered and the window is made, so both come up on a
// tablet.
void TabletTest::SetUp() {
  UiStateTest::SetUp();
  kit::Application::shared()->setOptions({.idiom = kit::Idiom::Tablet});
  // The memory cache outlives a test; a picture left in it could be shown without the disk or the
  // network being asked.
  PictureLoader::clearMemoryCache();
  standin_.emplace();
  setNetwork("wifi");
  registerPhoneScreens();
  registerBrowsingScreens();
  registerTabletScreens();
  window_ = std::make_shared<kit::Window>();
  window_->makeKeyAndVisible();
}

void TabletTest::TearDown() {
  kit::ProgressHud::dismiss();
  window_->setRootViewController(nullptr);
  window_.reset();
  kit::processEvents();
  UiStateTest::TearDown();
  standin_.reset();
  setNetwork("wifi");
  kit::Application::shared()->setOptions({});
}

void TabletTest::setNetwork(const std::string& kind) {
  // The override outlasts the test, which is why TearDown() sets "wifi" again; the refresh makes
  // Reachability take up the new value.
  kit::Settings::setOverride("network.kind", kind);
  kit::Reachability::shared().refresh();
}

int TabletTest::eventsQueued(int eventId) {
  // The closing "&" keeps an id from matching a longer one: 11201 does not count a line with
  // 112016.
  const std::string mark = "event_id=" + std::to_string(eventId) + "&";
  int count = 0;
  for (const auto& file : Reporting::sharedInstance().getReportingFiles()) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
      if (line.find(mark) != std::string::npos) ++count;
  }
  return count;
}

std::string TabletTest::outputPath(const std::string& name) {
  const char* build = std::getenv("LUMORA_BUILD_DIR");
  const std::filesystem::path dir = std::filesystem::path(build ? build : ".") / "out" / "ui";
  // Makes the directory but not the file; with no build directory set, the path starts at the
  // working directory.
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

std::string TabletTest::expectedPath(const std::string& relative) {
  const char* source = std::getenv("LUMORA_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/" + relative;
}

int TabletTest::alertsTitled(const std::string& title) {
  int count = 0;
  for (const auto& shown : kit::AlertView::shownLog())
    if (shown.title == title) ++count;
  return count;
}

}  // namespace tablettest

#include "SearchScreensFixture.h"

#include "kit/EventLoop.h"
#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Simulate.h"

namespace searchtest {

void SearchScreensTest::SetUp() {
  UiTest::SetUp();
  standin_.emplace();
  setNetwork("wifi");
}

void SearchScreensTest::TearDown() {
  closeShell();
  UiTest::TearDown();
  standin_.reset();
  // Static state outlives the fixture, so a test's "none" is undone here.
  setNetwork("wifi");
}

void SearchScreensTest::setNetwork(const std::string& kind) {
  kit::Settings::setOverride("network.kind", kind);
  kit::Reachability::shared().refresh();
}

kit::NavigationController& SearchScreensTest::showInSearchTab(std::shared_ptr<kit::ViewController> screen) {
  nav_ = std::make_shared<kit::NavigationController>(std::move(screen));
  tabs_ = std::make_shared<PTTabBarController>();
  tabs_->setViewControllers({std::make_shared<kit::ViewController>(), nav_, std::make_shared<kit::ViewController>(),
                             std::make_shared<kit::ViewController>()});
  // Index 1 is nav_'s place in the list above.
  tabs_->setSelectedIndex(1);
  window().setRootViewController(tabs_);
  kit::simulate::layoutAll();
  return *nav_;
}

void SearchScreensTest::closeShell() {
  window().setRootViewController(nullptr);
  // The window lets go first, then the fixture drops its own references.
  nav_.reset();
  tabs_.reset();
  kit::processEvents();
}

std::size_t SearchScreensTest::requestsEnding(const std::string& suffix) {
  return standin().requests().withPathEnding(suffix).size();
}

int SearchScreensTest::alertsTitled(const std::string& title) {
  int count = 0;
  for (const auto& shown : kit::AlertView::shownLog())
    if (shown.title == title) ++count;
  return count;
}

}  // namespace searchtest

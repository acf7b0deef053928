/*
 * Sets up and takes down the browsing screen tests, with a recording screen in place of the recipe
 * detail screen. TearDown closes the navigation stack first, so the screens are released while the
 * home fixture still exists.
 */
#include "BrowseFixture.h"

#include "kit/EventLoop.h"
#include "kit/ui/ScreenFactory.h"
#include "screens/BrowsingScreens.h"

namespace browsetest {

void BrowseTest::SetUp() {
  HomeTest::SetUp();
  registerBrowsingScreens();
  kit::ScreenFactory::add("CookbookDetailViewController",
                          [](const std::string& nib) { return std::make_shared<RecordedDetail>(nib); });
}

void BrowseTest::closeStack() {
  window().setRootViewController(nullptr);
  stack_.reset();
  kit::processEvents();
}

void BrowseTest::TearDown() {
  closeStack();
  kit::ScreenFactory::remove("CookbookDetailViewController");
  HomeTest::TearDown();
}

RecordedDetail* BrowseTest::openedDetail() {
  // Gives nullptr without a stack, and also when the top screen is of another type.
  return stack_ ? dynamic_cast<RecordedDetail*>(stack_->topViewController()) : nullptr;
}

std::size_t BrowseTest::requestsEnding(const std::string& pathEnding) {
  return standin().requests().withPathEnding(pathEnding).size();
}

}  // namespace browsetest

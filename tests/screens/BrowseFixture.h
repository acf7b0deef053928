#pragma once
// The fixture of the browsing and settings screen tests: the home tests' fixture (fresh home and
// window, the recipe stand-in, Wi-Fi), a navigation stack to show a screen in, and a small screen
// standing in for the recipe detail screen that records the recipe it was opened with.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "../ui/HomeFixture.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ViewController.h"
#include "support/Spin.h"
#include "ui/ScreenSetup.h"

namespace browsetest {

// Waits for what the screens fetch from the stand-in, within the standard bound.
inline bool waitUntil(const std::function<bool()>& pred) { return testsupport::spinUntil(pred); }

class RecordedDetail : public kit::ViewController, public CookItemScreen {
 public:
  explicit RecordedDetail(const std::string& nib) : kit::ViewController(nib) {}
  void setupViewWithCookItem(const CookItem& item) override { shown = item; }
  CookItem shown;
};

class BrowseTest : public hometest::HomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // `screen` at the root of a navigation stack in the window, its view loaded and shown.
  template <class T>
  T& show(std::shared_ptr<T> screen) {
    stack_ = std::make_shared<kit::NavigationController>(screen);
    window().setRootViewController(stack_);
    kit::processEvents();
    return *screen;
  }
  kit::NavigationController& stack() { return *stack_; }
  // Takes the stack out of the window and lets it go, with the screens in it.
  void closeStack();
  // The detail screen on top of the stack, or nullptr.
  RecordedDetail* openedDetail();
  std::size_t requestsEnding(const std::string& pathEnding);

 private:
  std::shared_ptr<kit::NavigationController> stack_;
};

}  // namespace browsetest

/*
 * Brackets each UI test with a reset of the process-wide kit state, so that one test's overlays,
 * logs or screen registrations do not reach the next. The state fixture clears that state and
 * records the registered screen makers before the test, then puts them back afterwards. The window
 * fixture builds on it: its window is made after the base set-up and released before the base
 * tear-down.
 */
#include "kit/ui/UiFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "kit/EventLoop.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Drafts.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Responder.h"
#include "kit/ui/Toast.h"

namespace uitest {
namespace {

// Undoes what a test registered: its own names go, and the makers it replaced come back.
void restoreScreens(const std::map<std::string, kit::ScreenFactory::Maker>& before) {
  for (const std::string& name : kit::ScreenFactory::names())
    if (!before.contains(name)) kit::ScreenFactory::remove(name);
  for (const auto& [name, maker] : before) kit::ScreenFactory::add(name, maker);
}

// A negative cancel index means button 0 is used: -1 gives 0, while 2 stays 2.
template <class Overlay>
int cancelIndexOf(const Overlay& overlay) {
  return overlay.cancelButtonIndex() >= 0 ? overlay.cancelButtonIndex() : 0;
}

}  // namespace

void UiStateTest::SetUp() {
  KitTest::SetUp();
  kit::View::setAnimationsInstant(true);
  kit::AlertView::clearAnswers();
  kit::AlertView::clearShownLog();
  kit::ActionSheet::clearAnswers();
  kit::ActionSheet::clearShownLog();
  kit::ProgressHud::clearFinishedLog();
  kit::drafts::forgetAll();
  kit::Application::shared()->setStatusBarHidden(false);
  screensBefore_.clear();
  // Taken before the test body runs, so whatever the body adds or replaces can be told apart in
  // TearDown.
  for (const std::string& name : kit::ScreenFactory::names()) screensBefore_[name] = kit::ScreenFactory::maker(name);
}

void UiStateTest::TearDown() {
  if (auto* r = kit::Responder::firstResponder()) r->resignFirstResponder();
  dismissOverlays();
  // Pending events run while the test's own screen makers are still registered and the base
  // fixture is still up.
  kit::processEvents();
  restoreScreens(screensBefore_);
  KitTest::TearDown();
}

void UiStateTest::dismissOverlays() {
  for (auto* a : kit::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(cancelIndexOf(*a));
  for (auto* s : kit::ActionSheet::visibleSheets()) s->dismissWithClickedButtonIndex(cancelIndexOf(*s));
  kit::ProgressHud::dismiss();
  kit::dismissPictureToasts();
}

bool UiStateTest::hudFinishedWith(const std::string& text) {
  // Matches the whole text, not a part of it.
  return std::ranges::find(kit::ProgressHud::finishedLog(), text) != kit::ProgressHud::finishedLog().end();
}

void UiTest::SetUp() {
  UiStateTest::SetUp();
  window_ = std::make_shared<kit::Window>();
  window_->setBackgroundColor(kit::Color::white());
  window_->makeKeyAndVisible();
}

void UiTest::TearDown() {
  // The base tear-down repeats these two steps, but here they run while the window still exists.
  if (auto* r = kit::Responder::firstResponder()) r->resignFirstResponder();
  dismissOverlays();
  window_->setRootViewController(nullptr);
  window_.reset();
  UiStateTest::TearDown();
}

std::string UiTest::expectedPath(const std::string& relative) {
  // With the variable unset, paths start at the working directory: "a.txt" gives "./tests/a.txt".
  const char* source = std::getenv("LUMORA_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/" + relative;
}

std::string UiTest::outputPath(const std::string& name) {
  const char* build = std::getenv("LUMORA_BUILD_DIR");
  const std::filesystem::path dir = std::filesystem::path(build ? build : ".") / "out" / "ui";
  // An existing directory is fine; a failure to create one throws.
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

}  // namespace uitest

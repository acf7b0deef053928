#pragma once
// The fixture of the app's tests: the kit's UI state reset (uitest::UiStateTest), the recipe
// stand-in and no launch pause. launch() starts a new AppDelegate on the test program's one
// kit::Application, as a fresh process start would; restart() first drops the in-memory defaults.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "kit/ui/Application.h"
#include "kit/ui/UiFixture.h"
#include "support/RecipeStandin.h"
#include "support/TempHome.h"

namespace apptest {

class AppTest : public uitest::UiStateTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  kit::Application& application() { return *kit::Application::shared(); }
  testsupport::RecipeStandin& standin() { return *standin_; }

  // Launches a new delegate (the previous one ends first) and waits for its background work.
  std::shared_ptr<app::AppDelegate> launch(bool waitForStartupWork = true);
  // Ends the running delegate's process life and launches again with the defaults read from disk.
  std::shared_ptr<app::AppDelegate> relaunch();
  // Waits until the delegate's start-up work (token expiry and update checks, token upload, the
  // friend database's check, a clear a kill cut short finished after the first frame) is over.
  void settle(app::AppDelegate& delegate);
  // Drops the running delegate and its window.
  void endDelegate();

  // Exit statuses the delegates asked for.
  std::vector<int> exits;
  std::shared_ptr<app::AppDelegate> delegate;

 private:
  std::optional<testsupport::RecipeStandin> standin_;
};

// The root screen of the delegate's window as T, or nullptr.
template <class T>
T* rootAs(app::AppDelegate& d) {
  return d.window() ? dynamic_cast<T*>(d.window()->rootViewController()) : nullptr;
}

}  // namespace apptest

#pragma once
// The fixture of the home screen tests: a fresh home and window, the recipe stand-in, Wi-Fi, and
// helpers to show the home screen in a navigation stack, to change connectivity and to fill the
// disk cache with a reply of our own.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/NavigationController.h"
#include "kit/ui/UiFixture.h"
#include "recipe/SampleData.h"
#include "support/RecipeStandin.h"
#include "ui/MainViewController.h"

namespace hometest {

class HomeTest : public uitest::UiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  testsupport::RecipeStandin& standin() { return *standin_; }
  // "wifi", "wwan" or "none"; the change reaches the connectivity monitor (and its notification).
  static void setNetwork(const std::string& kind);

  // A new home screen at the root of a navigation stack in the window.
  MainViewController& showHome();
  MainViewController& home() { return *home_; }
  kit::NavigationController& nav() { return *nav_; }
  // Drops the screen (and its stack) as a restart would.
  void closeHome();
  [[nodiscard]] bool waitForRecipes(int count = 10);

  // The stand-in's recommended recipes, in reply order.
  std::vector<const standins::recipe::Recipe*> recommended();
  // The service path's cache keys for the stand-in's hosts.
  std::string wifiKey();
  std::string wwanKey();
  // A list reply holding the given recipes (id and name; the stand-in's pictures are not named).
  static std::string replyWith(const std::vector<std::pair<std::string, std::string>>& recipes);
  std::size_t homeRequests();
  // How often an alert with this title was shown in this test.
  static int alertsTitled(const std::string& title);
  // Presses the first button of every alert on screen.
  static void dismissAlerts();

 private:
  std::optional<testsupport::RecipeStandin> standin_;
  std::shared_ptr<MainViewController> home_;
  std::shared_ptr<kit::NavigationController> nav_;
};

}  // namespace hometest

#pragma once
// The fixture of the search screen tests: a fresh home and window, the recipe stand-in on Wi-Fi, and
// a phone tab shell whose search tab holds the screen under test (or a stack of our own).

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/NavigationController.h"
#include "kit/ui/UiFixture.h"
#include "support/RecipeStandin.h"
#include "ui/PTTabBarController.h"

namespace searchtest {

// The stand-in's route of the typing tips, which more than one search screen asks.
inline constexpr const char* kTipsPath = "get_cookbook_tips.php";

class SearchScreensTest : public uitest::UiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  testsupport::RecipeStandin& standin() { return *standin_; }
  // "wifi", "wwan" or "none".
  static void setNetwork(const std::string& kind);

  // Puts `screen` at the root of the search tab of a new tab shell in the window, selected.
  kit::NavigationController& showInSearchTab(std::shared_ptr<kit::ViewController> screen);
  PTTabBarController& tabs() { return *tabs_; }
  kit::NavigationController& nav() { return *nav_; }
  void closeShell();

  std::size_t requestsEnding(const std::string& suffix);
  static int alertsTitled(const std::string& title);

 private:
  std::optional<testsupport::RecipeStandin> standin_;
  std::shared_ptr<PTTabBarController> tabs_;
  std::shared_ptr<kit::NavigationController> nav_;
};

}  // namespace searchtest

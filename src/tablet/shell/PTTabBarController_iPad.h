#pragma once
// A tab bar controller for the tablet whose platform bar gives way to a 60-point bar of five
// picture buttons (home, categories, search, favourites, shopping list), shown and hidden with a
// 0.2 s animation and laid out for landscape or portrait. The tablet's root is LeveyTabBarController;
// this one stands on its own, made by nothing yet.

#include <array>
#include <memory>
#include <string>

#include "kit/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/Orientation.h"
#include "kit/ui/TabBarController.h"

class PTTabBarController_iPad : public kit::TabBarController {
 public:
  static constexpr double kBarHeight = 60;
  static constexpr double kButtonWidth = 140;
  static constexpr double kLandscapeButtonsX = 167;
  static constexpr double kPortraitButtonsX = 39;
  static constexpr int kTabCount = 5;
  // Tab indexes (button tags).
  enum Tab : int { kHome = 0, kCategories = 1, kSearch = 2, kFavourites = 3, kShopping = 4 };

  PTTabBarController_iPad();

  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override;
  bool shouldAutorotate() override { return true; }
  void willRotateToInterfaceOrientation(kit::Orientation to, double seconds) override;

  void rotateToInterfaceOrientation(kit::Orientation orientation);
  // A tab button was tapped: its tag is the tab.
  void onClick(kit::Control& button);
  static std::shared_ptr<kit::ViewController> viewControllerWithTabTitle(const std::string& title,
                                                                         const kit::Image& image);
  // A 100 x 30 picture button on the bar's centre, raised by half of what the picture is taller than
  // the bar.
  std::shared_ptr<kit::Button> addCenterButtonWithImage(const kit::Image& image, const kit::Image& highlightImage);
  // Gives every button its pictures and the selected tab's button its highlighted one.
  void switchButton();
  void hideTabBarAnimation(bool animated);
  void showTabBarAnimation(bool animated);
  void setHidesBottomBarWhenPushed(bool hide) { setHidesBottomBarWhenPushed(hide, false); }
  void setHidesBottomBarWhenPushed(bool hide, bool animation);
  void setSelectedIndex(int index);

  bool hidesTabBar() const { return hidesTabBar_; }
  kit::View& newTabBarBgView() { return *newTabBarBgView_; }
  kit::View& newTabBarView() { return *newTabBarView_; }
  // The button of tab `tab` (see Tab).
  kit::Button& button(int tab) { return *buttons_.at(static_cast<std::size_t>(tab)); }

 private:
  struct Pictures {
    kit::Image normal;
    kit::Image highlighted;
  };
  void setupButtonItems();
  void placeBar(kit::Orientation orientation, bool hidden);
  static kit::Rect portraitBounds();

  std::shared_ptr<kit::View> newTabBarView_;
  std::shared_ptr<kit::View> newTabBarBgView_;
  std::array<std::shared_ptr<kit::Button>, kTabCount> buttons_;
  std::array<Pictures, kTabCount> pictures_;
  bool hidesTabBar_ = false;
};

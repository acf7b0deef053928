#pragma once
// The phone's root: four tabs (home, search, favourites, shopping list), each normally a navigation
// stack, under a bar of four picture buttons of our own in place of the platform's tab bar.
//
// Screens that push a full-screen page ask the shell to hide its bar (setHidesBottomBarWhenPushed
// with true before pushing, false in their own viewWillAppear). A pushed screen that sets the kit's
// hidesBottomBarWhenPushed flag hides the bar too: the bar shows only when neither asks to hide it.

#include <array>
#include <memory>
#include <string>

#include "kit/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/TabBarController.h"

class PTTabBarController : public kit::TabBarController {
 public:
  static constexpr double kBarHeight = 49;
  static constexpr double kButtonWidth = 80;
  static constexpr int kTabCount = 4;

  PTTabBarController();

  // The shell a screen lives in, or nullptr when it is not inside one.
  static PTTabBarController* of(const kit::ViewController& screen);

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override;
  bool shouldAutorotate() override { return true; }
  // What the top screen of the selected navigation stack allows.
  unsigned supportedInterfaceOrientations() override;

  // A tab button was tapped: its tag is the tab.
  void onClick(kit::Control& button);
  // A plain screen with a tab item of that title and picture.
  static std::shared_ptr<kit::ViewController> viewControllerWithTabTitle(const std::string& title,
                                                                         const kit::Image& image);
  // A 100 x 30 picture button centred on the bar.
  std::shared_ptr<kit::Button> addCenterButtonWithImage(const kit::Image& image, const kit::Image& highlightImage);
  // Marks the button of the selected tab as selected and the others not.
  void switchButton();

  void hideTabBarAnimation(bool animated);
  void showTabBarAnimation(bool animated);
  void setHidesBottomBarWhenPushed(bool hide) { setHidesBottomBarWhenPushed(hide, false); }
  void setHidesBottomBarWhenPushed(bool hide, bool animation);
  bool isOwnBarHidden() const { return hidden_; }

  kit::View& newTabBarView() { return *newTabBarView_; }
  kit::Button& tabButton(int index) { return *buttons_.at(static_cast<std::size_t>(index)); }

 private:
  void setupButtonItems();
  // Places the bar and the content for the current hidden state.
  void placeBar();
  bool barShouldHide() const;

  std::shared_ptr<kit::View> newTabBarView_;
  // _leftBtn (home), _rightBtn (search), _centerBtn (favourites), _shopping (shopping list).
  std::array<std::shared_ptr<kit::Button>, kTabCount> buttons_;
  bool hidden_ = false;
};

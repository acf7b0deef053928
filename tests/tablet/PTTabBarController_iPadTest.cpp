// The image tab bar controller on its own: its bar replacing the platform's, the layout of the bar
// and its buttons for each orientation shown and hidden, rotation keeping the hidden state, and the
// selected tab's button marked.

#include <gtest/gtest.h>

#include <functional>

#include "TabletFixture.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "tablet/shell/PTTabBarController_iPad.h"

namespace tablettest {
namespace {

using Bar = PTTabBarController_iPad;
using kit::Orientation;

// Each test gets a fresh bar controller, filled with plain tab controllers and installed as the
// window's root, so the frames and button images it checks come from a bar laid out inside a
// window. The frame numbers are exact points and change only with the controller's own layout.
class PTTabBarController_iPadTest : public TabletTest {
 protected:
  void SetUp() override {
    TabletTest::SetUp();
    bar_ = std::make_shared<Bar>();
    std::vector<std::shared_ptr<kit::ViewController>> tabs;
    for (int i = 0; i < Bar::kTabCount; ++i)
      tabs.push_back(Bar::viewControllerWithTabTitle("tab" + std::to_string(i), {}));
    bar_->setViewControllers(std::move(tabs));
    window().setRootViewController(bar_);
    kit::simulate::layoutAll();
  }
  void TearDown() override {
    // The window lets go of the controller before the fixture drops its own reference and before
    // the base class tears down.
    window().setRootViewController(nullptr);
    bar_.reset();
    TabletTest::TearDown();
  }
  // Background frame first, buttons' frame second; every expected pair below follows that order.
  std::pair<kit::Rect, kit::Rect> frames() { return {bar_->newTabBarBgView().frame(), bar_->newTabBarView().frame()}; }

  std::shared_ptr<Bar> bar_;
};

TEST_F(PTTabBarController_iPadTest, TheBarTakesThePlatformsPlaceWithFivePictureButtons) {
  // The platform's bar object still exists but must sit in no view, or two bars would show.
  EXPECT_EQ(bar_->tabBar().superview(), nullptr);
  EXPECT_EQ(frames(), (std::pair<kit::Rect, kit::Rect>{{0, 708, 1024, 60}, {167, 0, 1024, 60}}));
  for (int tab = 0; tab < Bar::kTabCount; ++tab) {
    // Buttons stand side by side, 140 wide: tab 3 starts at 3 * 140 = 420.
    EXPECT_EQ(bar_->button(tab).frame(), (kit::Rect{140.0 * tab, 0, 140, 60})) << tab;
    EXPECT_EQ(bar_->button(tab).tag(), tab);
  }
  EXPECT_TRUE(bar_->shouldAutorotateToInterfaceOrientation(Orientation::LandscapeLeft));
  EXPECT_TRUE(bar_->shouldAutorotateToInterfaceOrientation(Orientation::LandscapeRight));
  EXPECT_FALSE(bar_->shouldAutorotateToInterfaceOrientation(Orientation::Portrait));
}

TEST_F(PTTabBarController_iPadTest, LayoutForEachOrientationShownAndHidden) {
  // Read once, before any case runs; the portrait rows expect this width, while the landscape rows
  // expect a fixed 1024.
  const double width = bar_->view().frame().width();
  struct Case {
    const char* name;
    std::function<void(Bar&)> act;
    kit::Rect background, buttons;
  };
  // The cases share one controller and run in order, each starting from the state the last one
  // left. Hiding moves only the background, by its own height: 708 + 60 = 768; the buttons' frame
  // stays put. The first hide follows an upside-down rotation yet expects the landscape frames.
  // "hidden, rotated" needs the hide before it, and the last row must show the bar again for the
  // check after the loop.
  const Case cases[] = {
      {"rotate landscape",
       [](Bar& b) { b.rotateToInterfaceOrientation(Orientation::LandscapeRight); },
       {0, 708, 1024, 60},
       {167, 0, 1024, 60}},
      {"rotate portrait",
       [](Bar& b) { b.rotateToInterfaceOrientation(Orientation::Portrait); },
       {0, 964, width, 60},
       {39, 0, width, 60}},
      {"rotate upside down",
       [](Bar& b) { b.rotateToInterfaceOrientation(Orientation::PortraitUpsideDown); },
       {0, 964, width, 60},
       {39, 0, width, 60}},
      {"hide (landscape)", [](Bar& b) { b.hideTabBarAnimation(false); }, {0, 768, 1024, 60}, {167, 0, 1024, 60}},
      {"show (landscape)", [](Bar& b) { b.showTabBarAnimation(true); }, {0, 708, 1024, 60}, {167, 0, 1024, 60}},
      // The one-argument form passes its argument on.
      {"pushed: hide", [](Bar& b) { b.setHidesBottomBarWhenPushed(true); }, {0, 768, 1024, 60}, {167, 0, 1024, 60}},
      // A rotation keeps the bar hidden.
      {"hidden, rotated",
       [](Bar& b) { b.willRotateToInterfaceOrientation(Orientation::LandscapeLeft, 0.3); },
       {0, 768, 1024, 60},
       {167, 0, 1024, 60}},
      {"pushed: show", [](Bar& b) { b.setHidesBottomBarWhenPushed(false); }, {0, 708, 1024, 60}, {167, 0, 1024, 60}},
  };
  for (const Case& c : cases) {
    c.act(*bar_);
    EXPECT_EQ(frames(), (std::pair<kit::Rect, kit::Rect>{c.background, c.buttons})) << c.name;
  }
  EXPECT_FALSE(bar_->hidesTabBar());
}

TEST_F(PTTabBarController_iPadTest, SelectingATabMarksItsButtonOnly) {
  ASSERT_TRUE(kit::simulate::tap(bar_->button(Bar::kFavourites)));
  EXPECT_EQ(bar_->selectedIndex(), Bar::kFavourites);
  // Indexed by tab number. The entry at kFavourites is not compared, but it keeps the later names
  // at their index.
  const char* normal[] = {"main_ipad.jpg", "category_ipad.jpg", "search_ipad.jpg", "collect_ipad.jpg",
                          "shopping_ipad.jpg"};
  for (int tab = 0; tab < Bar::kTabCount; ++tab) {
    // Selection shows in the Normal image itself, so every button is read: a mark left on another
    // tab would fail here.
    const std::string shown = kit::imageName(bar_->button(tab).imageForState(kit::ControlState::Normal));
    EXPECT_EQ(shown, tab == Bar::kFavourites ? "collect-highlight_ipad.jpg" : normal[tab]) << tab;
  }
  // An unselected button still carries its highlight picture for the Highlighted state.
  EXPECT_EQ(kit::imageName(bar_->button(Bar::kHome).imageForState(kit::ControlState::Highlighted)),
            "main-highlight_ipad.jpg");
}

}  // namespace
}  // namespace tablettest

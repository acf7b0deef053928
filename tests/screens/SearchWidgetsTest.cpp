// The search screens' small views: the button bar selects by touch and tells its delegate only of a
// change; the overlay asks its delegate to end editing, when it has one.

#include <gtest/gtest.h>

#include "SearchScreensFixture.h"
#include "kit/ui/Simulate.h"
#include "screens/CLMButtonBar.h"
#include "screens/CustScrollView.h"

namespace searchtest {
namespace {

class Listener : public kit::View, public CLMButtonBarDelegate, public CustScrollViewDelegate {
 public:
  void valueChange(CLMButtonBar& bar) override { changes.push_back(bar.selectedIndex()); }
  void custScrollViewDismissSearchBar() override { ++dismissals; }
  std::vector<int> changes;
  int dismissals = 0;
};

using SearchWidgetsTest = SearchScreensTest;

TEST_F(SearchWidgetsTest, ButtonBarSelectsOtherTabsByTouch) {
  auto root = std::make_shared<kit::View>(kit::Rect{0, 0, 320, 480});
  auto listener = std::make_shared<Listener>();
  auto bar = std::make_shared<CLMButtonBar>(std::vector<std::string>{"最爱搜索", "历史搜索"}, listener.get(),
                                            kit::Rect{0, 44, 320, 38});
  auto empty = std::make_shared<CLMButtonBar>(std::vector<std::string>{}, listener.get(), kit::Rect{0, 200, 320, 40});
  root->addSubview(bar);
  root->addSubview(empty);
  auto screen = std::make_shared<kit::ViewController>();
  screen->setView(root);
  window().setRootViewController(screen);

  // Tabs are 160 wide and 40 high along the bottom, from x = i * 160 + 10.
  EXPECT_EQ(bar->rectForTab(1), (kit::Rect{170, -2, 160, 40}));
  ASSERT_TRUE(kit::simulate::tapAt(*bar, {100, 20}));  // the selected tab
  EXPECT_TRUE(listener->changes.empty());
  ASSERT_TRUE(kit::simulate::tapAt(*bar, {5, 20}));  // left of every tab
  EXPECT_TRUE(listener->changes.empty());
  ASSERT_TRUE(kit::simulate::tapAt(*bar, {200, 20}));
  EXPECT_EQ(listener->changes, (std::vector<int>{1}));
  EXPECT_EQ(bar->selectedIndex(), 1);
  bar->setSelectedIndex(0);  // set by the program: no call
  EXPECT_EQ(listener->changes.size(), 1u);

  ASSERT_TRUE(kit::simulate::tap(*empty));
  EXPECT_EQ(listener->changes.size(), 1u);
  EXPECT_EQ(empty->selectedIndex(), 0);

  listener.reset();  // a delegate that is gone is not called
  ASSERT_TRUE(kit::simulate::tapAt(*bar, {200, 20}));
  EXPECT_EQ(bar->selectedIndex(), 1);
  window().setRootViewController(nullptr);
}

TEST_F(SearchWidgetsTest, OverlayTouchEndsEditingOnlyWithADelegate) {
  auto root = std::make_shared<kit::View>(kit::Rect{0, 0, 320, 480});
  auto overlay = std::make_shared<CustScrollView>(kit::Rect{0, 44, 320, 436});
  root->addSubview(overlay);
  auto screen = std::make_shared<kit::ViewController>();
  screen->setView(root);
  window().setRootViewController(screen);

  ASSERT_TRUE(kit::simulate::tap(*overlay));  // no delegate: nothing happens
  auto listener = std::make_shared<Listener>();
  overlay->setDelegate(listener.get());
  ASSERT_TRUE(kit::simulate::tap(*overlay));
  EXPECT_EQ(listener->dismissals, 1);
  window().setRootViewController(nullptr);
}

}  // namespace
}  // namespace searchtest

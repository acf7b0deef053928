// kit/ui/BackKeyBurst through simulate's keys on the kit's test clock: a quick second press of a back
// key, once the first has closed what lay on top (an alert, a view laid on the window closing at once
// or on the loop's next turn, a screen), goes back no further; a press after the double-click
// interval goes back again, and a burst that changes nothing on screen takes every press.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "kit/EventLoop.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Keys.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "support/InstalledTestClock.h"
#include "support/PastDoubleClick.h"

namespace {

using namespace kit;
using std::chrono::milliseconds;

class BackKeyBurstTest : public uitest::UiTest {
 protected:
  // A stack of three screens as the window's root: each step back pops the top one.
  std::shared_ptr<NavigationController> threeScreens() {
    auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    window().setRootViewController(nav);
    nav->pushViewController(std::make_shared<ViewController>(), false);
    nav->pushViewController(std::make_shared<ViewController>(), false);
    simulate::layoutAll();
    return nav;
  }
  // A view laid over the window that the back key closes, at once or on the loop's next turn (as a
  // partner's log-in page leaves once its own call has returned).
  std::shared_ptr<View> layerClosedByBackKey(bool onNextTurn) {
    auto layer = std::make_shared<View>(window().bounds());
    window().addSubview(layer);
    keys::onBackKey(*layer, [weak = std::weak_ptr<View>(layer), onNextTurn] {
      auto close = [weak] {
        if (auto shown = weak.lock()) shown->removeFromSuperview();
      };
      if (onNextTurn)
        runOnMain(close);
      else
        close();
    });
    return layer;
  }

  testsupport::InstalledTestClock clock_;
};

TEST_F(BackKeyBurstTest, AQuickSecondPressGoesNoFurtherThanTheFirst) {
  struct Laid {
    const char* name;
    std::function<std::shared_ptr<View>()> lay;  // what the first press closes; null: the screen itself
  };
  std::shared_ptr<AlertView> alert;
  const Laid laid[] = {
      {"an alert",
       [&]() -> std::shared_ptr<View> {
         alert = AlertView::make("提示", "确定清除缓存？", nullptr, "取消", {"确定"});
         alert->show();
         return alert;
       }},
      {"a view laid on the window", [&] { return layerClosedByBackKey(false); }},
      {"a view leaving the window on the next turn", [&] { return layerClosedByBackKey(true); }},
      {"nothing over the screen", [] { return nullptr; }},
  };
  const auto interval = doubleClickInterval();
  const struct {
    milliseconds gap;
    bool secondActs;
  } gaps[] = {{milliseconds(100), false}, {milliseconds(300), false}, {interval + milliseconds(100), true}};
  for (auto key : {&simulate::pressEscape, &simulate::pressBack}) {
    for (const Laid& l : laid) {
      for (const auto& g : gaps) {
        SCOPED_TRACE(std::string(l.name) + ", " + std::to_string(g.gap.count()) + " ms apart" +
                     (key == &simulate::pressEscape ? ", Escape" : ", Back"));
        auto nav = threeScreens();
        const std::shared_ptr<View> over = l.lay();
        testsupport::stepPastDoubleClick(clock_);
        key();
        processEvents();
        if (over) {
          ASSERT_EQ(over->window(), nullptr) << "the first press closes it";
        }
        const std::size_t afterFirst = over ? 3u : 2u;
        ASSERT_EQ(nav->viewControllers().size(), afterFirst);
        clock_.advance(g.gap);
        key();
        processEvents();
        EXPECT_EQ(nav->viewControllers().size(), g.secondActs ? afterFirst - 1 : afterFirst);
        window().setRootViewController(nullptr);
      }
    }
  }
}

// A burst that closes nothing keeps its meaning: each press reaches the way back named for the
// screen (a viewer that turns back a page at each press).
TEST_F(BackKeyBurstTest, PressesThatChangeNothingOnScreenEachAct) {
  auto nav = threeScreens();
  int pressed = 0;
  keys::onBackKey(*nav->topViewController(), [&] { ++pressed; });
  testsupport::stepPastDoubleClick(clock_);
  for (int i = 0; i < 3; ++i) {
    simulate::pressEscape();
    clock_.advance(milliseconds(100));
  }
  EXPECT_EQ(pressed, 3);
  window().setRootViewController(nullptr);
}

}  // namespace

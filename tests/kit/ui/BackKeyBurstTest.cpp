// kit/ui/BackKeyBurst through simulate's keys on the kit's test clock: a quick second press of a back
// key, once the first has closed what lay on top (an alert, a view laid on the window closing at once
// or on the loop's next turn, a screen), goes back no further; a press after the double-click
// interval goes back again, and a burst that changes nothing on screen takes every press. A burst goes
// on while each press comes within the interval of the one before, so a quick rhythm steps once
// however long it lasts. And what covers the
// window takes the keyboard (kit/ui/Keys.h): a field beneath a layer keeps its text through whatever
// is typed or pressed over the layer, and each burst of a back key closes one layer; Backspace is no
// back key anywhere.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "kit/EventLoop.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/BackKeyBurst.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Keys.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Popover.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"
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

  // Past the bursts of every back key, an earlier test's too: each test's clock starts at the real
  // time, which an earlier test's stepped presses may lie ahead of.
  void stepPastEveryBurst() {
    testsupport::stepPastDoubleClick(clock_);
    for (keys::Key key : {keys::Key::Escape, keys::Key::Back}) {
      const auto burstEnds = keys::lastBackPress(key) + doubleClickInterval() + milliseconds(1);
      if (burstEnds > now()) clock_.advance(std::chrono::duration_cast<milliseconds>(burstEnds - now()));
    }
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
        stepPastEveryBurst();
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
  stepPastEveryBurst();
  for (int i = 0; i < 3; ++i) {
    simulate::pressEscape();
    clock_.advance(milliseconds(100));
  }
  EXPECT_EQ(pressed, 3);
  window().setRootViewController(nullptr);
}

// A quick rhythm of presses is one burst however long it lasts: it goes back one step (the third
// press of 3@250 came more than an interval after the first, and went back a second screen); presses
// further apart than the interval each go a step.
TEST_F(BackKeyBurstTest, AQuickRhythmGoesOneStep) {
  const struct {
    int presses;
    milliseconds gap;
    std::size_t steps;
  } rhythms[] = {{3, milliseconds(250), 1},
                 {4, milliseconds(200), 1},
                 {5, milliseconds(380), 1},
                 {4, milliseconds(350), 1},
                 {3, milliseconds(450), 3}};
  ASSERT_EQ(doubleClickInterval(), milliseconds(400)) << "the rows are timed for the usual interval";
  for (auto key : {&simulate::pressEscape, &simulate::pressBack}) {
    for (const auto& r : rhythms) {
      SCOPED_TRACE(std::to_string(r.presses) + " presses " + std::to_string(r.gap.count()) + " ms apart");
      auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
      window().setRootViewController(nav);
      for (int i = 0; i < 5; ++i) nav->pushViewController(std::make_shared<ViewController>(), false);
      stepPastEveryBurst();
      for (int i = 0; i < r.presses; ++i) {
        if (i > 0) clock_.advance(r.gap);
        key();
        processEvents();
      }
      EXPECT_EQ(nav->viewControllers().size(), 6 - r.steps);
      window().setRootViewController(nullptr);
    }
  }
}

// Every kind of layer that covers a screen (a page laid on the window, a screen presented over it, a
// window of its own made key, a popover), crossed with what a user types or presses over it: the field
// beneath, focused before the layer came, keeps its text, Backspace (no field taking it) leaves the
// layer up, and each burst of a back key closes the layer alone, never the screen beneath as well.
TEST_F(BackKeyBurstTest, WhatCoversAFieldTakesTheKeyboard) {
  struct Layer {
    const char* name;
    std::function<std::function<bool()>(NavigationController&)> lay;  // answers whether it still shows
  };
  std::shared_ptr<Window> ownWindow;
  std::unique_ptr<Popover> popover;
  const Layer layers[] = {
      {"a page laid on the window",
       [&](NavigationController&) {
         std::weak_ptr<View> page = layerClosedByBackKey(true);
         return std::function<bool()>([page] { return page.lock() && page.lock()->window(); });
       }},
      {"a screen presented over it",
       [&](NavigationController& nav) {
         nav.presentViewController(std::make_shared<ViewController>(), false);
         return std::function<bool()>([&nav] { return nav.presentedViewController() != nullptr; });
       }},
      {"a window of its own made key",
       [&](NavigationController&) {
         ownWindow = std::make_shared<Window>();
         auto root = std::make_shared<ViewController>();
         keys::onBackKey(*root, [this, w = ownWindow.get()] {
           w->setHidden(true);
           window().makeKeyWindow();
         });
         ownWindow->setRootViewController(root);
         ownWindow->makeKeyAndVisible();
         return std::function<bool()>([&] { return !ownWindow->isHidden(); });
       }},
      {"a popover",
       [&](NavigationController& nav) {
         auto content = std::make_shared<ViewController>();
         popover = std::make_unique<Popover>(content);
         popover->setPopoverContentSize({200, 150});
         popover->presentPopoverFromRect({100, 100, 10, 10}, nav.view(), PopoverArrowDirection::Any, false);
         return std::function<bool()>([content] { return content->isViewLoaded() && content->view().window(); });
       }},
  };
  const auto held = [] {
    keys::press(keys::Key::Backspace, false, now());
    for (int i = 0; i < 10; ++i) keys::press(keys::Key::Backspace, true, now());
  };
  const auto pressedApart = [this](void (*key)(), int times, milliseconds gap) {
    return [this, key, times, gap] {
      for (int i = 0; i < times; ++i) {
        if (i > 0) clock_.advance(gap);
        key();
        processEvents();
      }
    };
  };
  const struct {
    const char* name;
    std::function<void()> input;
    bool closes;
  } inputs[] = {
      {"letters typed", [] { simulate::typeText("ZZ"); }, false},
      {"pasted", [] { simulate::pressCtrl('v'); }, false},
      {"all selected and cut",
       [] {
         simulate::pressCtrl('a');
         simulate::pressCtrl('x');
       },
       false},
      {"an input method's text",
       [] {
         simulate::composeText("zz");
         simulate::commitText("ZZ");
       },
       false},
      {"the caret moved, then letters",
       [] {
         keys::press(keys::Key::Left);
         simulate::typeText("ZZ");
       },
       false},
      {"Tab, then letters",
       [] {
         simulate::pressTab();
         simulate::typeText("ZZ");
       },
       false},
      {"Backspace twice at 100 ms", pressedApart(&simulate::pressBackspace, 2, milliseconds(100)), false},
      {"Backspace twice at 300 ms", pressedApart(&simulate::pressBackspace, 2, milliseconds(300)), false},
      {"Backspace held", held, false},
      {"Escape once", pressedApart(&simulate::pressEscape, 1, {}), true},
      {"Escape twice at 100 ms", pressedApart(&simulate::pressEscape, 2, milliseconds(100)), true},
      {"Escape twice at 300 ms", pressedApart(&simulate::pressEscape, 2, milliseconds(300)), true},
      {"Escape three times at 150 ms", pressedApart(&simulate::pressEscape, 3, milliseconds(150)), true},
      {"Back three times at 150 ms", pressedApart(&simulate::pressBack, 3, milliseconds(150)), true},
  };
  for (const Layer& layer : layers) {
    for (const auto& in : inputs) {
      SCOPED_TRACE(std::string(layer.name) + ", " + in.name);
      auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
      window().setRootViewController(nav);
      nav->pushViewController(std::make_shared<ViewController>(), false);
      auto field = std::make_shared<TextField>(Rect{10, 100, 300, 31});
      field->setText("MYTEXT");
      nav->topViewController()->view().addSubview(field);
      simulate::layoutAll();
      ASSERT_TRUE(simulate::tap(*field));
      ui::setClipboardText("ZZ");  // what a paste would put in
      const std::function<bool()> shows = layer.lay(*nav);
      simulate::layoutAll();
      ASSERT_TRUE(shows());
      stepPastEveryBurst();
      in.input();
      processEvents();
      EXPECT_EQ(field->text(), "MYTEXT");
      EXPECT_EQ(shows(), !in.closes);
      EXPECT_EQ(nav->viewControllers().size(), 2u) << "the screen beneath stays";
      if (nav->presentedViewController()) nav->dismissViewController(false);
      for (const auto& laid : std::vector(window().subviews()))
        if (laid.get() != &nav->view()) laid->removeFromSuperview();
      if (ownWindow) ownWindow->setHidden(true);
      window().makeKeyWindow();
      popover.reset();
      ownWindow.reset();
      field->resignFirstResponder();
      window().setRootViewController(nullptr);
    }
  }
}

// Backspace deletes in a field and does nothing else: with no field taking keys it is no back key,
// whatever is on top (a screen pushed or presented, one with a way back or a mode of its own, a view
// laid on the window, a popover, an alert), once, in a burst or held; Escape still goes back there.
TEST_F(BackKeyBurstTest, BackspaceIsNeverTheBackKey) {
  std::unique_ptr<Popover> popover;
  int named = 0;
  struct OnTop {
    const char* name;
    // Lays it over a stack of three screens; answers whether it still shows.
    std::function<std::function<bool()>(NavigationController&)> lay;
  };
  const OnTop onTop[] = {
      {"a pushed screen",
       [](NavigationController& nav) {
         return std::function<bool()>([&nav] { return nav.viewControllers().size() == 3; });
       }},
      {"a presented screen",
       [](NavigationController& nav) {
         nav.presentViewController(std::make_shared<ViewController>(), false);
         return std::function<bool()>([&nav] { return nav.presentedViewController() != nullptr; });
       }},
      {"a screen with its own way back",
       [&](NavigationController& nav) {
         keys::onBackKey(*nav.topViewController(), [&] { ++named; });
         return std::function<bool()>([&] { return named == 0; });
       }},
      {"a screen in a mode the back key ends",
       [&](NavigationController& nav) {
         keys::onBackKeyWhile(
             *nav.topViewController(), [] { return true; }, [&] { ++named; });
         return std::function<bool()>([&] { return named == 0; });
       }},
      {"a view laid on the window",
       [&](NavigationController&) {
         std::weak_ptr<View> layer = layerClosedByBackKey(false);
         return std::function<bool()>([layer] { return layer.lock() && layer.lock()->window(); });
       }},
      {"a popover",
       [&](NavigationController& nav) {
         auto content = std::make_shared<ViewController>();
         popover = std::make_unique<Popover>(content);
         popover->setPopoverContentSize({200, 150});
         popover->presentPopoverFromRect({100, 100, 10, 10}, nav.view(), PopoverArrowDirection::Any, false);
         return std::function<bool()>([content] { return content->isViewLoaded() && content->view().window(); });
       }},
      {"an alert",
       [](NavigationController&) {
         AlertView::make("提示", "确定清除缓存？", nullptr, "取消", {"确定"})->show();
         return std::function<bool()>([] { return !AlertView::visibleAlerts().empty(); });
       }},
  };
  const struct {
    const char* name;
    std::function<void()> press;
  } presses[] = {
      {"once", [] { simulate::pressBackspace(); }},
      {"three times at 100 ms",
       [this] {
         for (int i = 0; i < 3; ++i) {
           if (i > 0) clock_.advance(milliseconds(100));
           simulate::pressBackspace();
           processEvents();
         }
       }},
      {"held",
       [] {
         keys::press(keys::Key::Backspace, false, now());
         for (int i = 0; i < 10; ++i) keys::press(keys::Key::Backspace, true, now());
       }},
  };
  for (const OnTop& top : onTop) {
    for (const auto& p : presses) {
      SCOPED_TRACE(std::string(top.name) + ", Backspace " + p.name);
      named = 0;
      auto nav = threeScreens();
      const std::function<bool()> shows = top.lay(*nav);
      simulate::layoutAll();
      ASSERT_TRUE(shows());
      stepPastEveryBurst();
      p.press();
      processEvents();
      EXPECT_TRUE(shows()) << "Backspace took it away";
      EXPECT_EQ(nav->viewControllers().size(), 3u);
      // Escape is still the back key there.
      testsupport::stepPastDoubleClick(clock_);
      simulate::pressEscape();
      processEvents();
      EXPECT_FALSE(shows()) << "Escape leaves it";
      for (const auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
      if (nav->presentedViewController()) nav->dismissViewController(false);
      for (const auto& laid : std::vector(window().subviews()))
        if (laid.get() != &nav->view()) laid->removeFromSuperview();
      popover.reset();
      window().setRootViewController(nullptr);
    }
  }
}

}  // namespace

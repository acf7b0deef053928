// kit/ui/ClickBurst, through the desktop window's mouse as Qt hands it over (a double click's second
// press comes as a double-click event alone, a third press as a plain press), with the platform's
// millisecond timestamps. A burst's later presses act only while the window shows what it showed at
// the burst's first press: whatever the first click opened, closed or uncovered takes none of them,
// a click after the burst acts, and a burst on a control that changes nothing on screen takes every
// click. A screen on its way in or out takes no press. A view laid straight on the window (a partner's
// log-in page, a dialog, a panel) counts as a screen does, and so does a press on a native widget over
// the window (a web page).

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/qt/ui/ScreenHost.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/AnimationClock.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "kit/ui/PlatformMouse.h"

namespace {

using namespace kit;

// A view controller whose view is one button over all of it, counting its clicks and doing `act`.
class ButtonScreen : public ViewController {
 public:
  explicit ButtonScreen(std::function<void(ButtonScreen&)> act = nullptr) : act_(std::move(act)) {}
  int clicks = 0;

 protected:
  void loadView() override {
    auto button = std::make_shared<Button>(Rect{0, 0, 320, 480});
    button->addAction(ControlEvent::TouchUpInside, lifeGuard(), [this](Control&) {
      ++clicks;
      if (act_) act_(*this);
    });
    setView(button);
  }

 private:
  std::function<void(ButtonScreen&)> act_;
};

// A native widget over the desktop window, as a web page's is: a click on it (the page's own 取消)
// hides it and does `closed`.
class NativePage : public QWidget {
 public:
  NativePage(QWidget& host, std::function<void()> closed) : QWidget(&host), closed_(std::move(closed)) {
    setGeometry(host.rect());
    show();
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent*) override {
    hide();
    closed_();
  }

 private:
  std::function<void()> closed_;
};

class ClickBurstTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (!ui::ScreenHost::instance()) ownHost_ = std::make_unique<ui::ScreenHost>();
    host_ = ui::ScreenHost::instance();
  }
  void TearDown() override {
    for (AlertView* alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0);
    window().setRootViewController(nullptr);
    ownHost_.reset();
    UiTest::TearDown();
  }

  void mouse(QEvent::Type type, QPointF at, unsigned long ms) { uitest::sendPlatformMouse(*host_, type, at, ms); }
  // `clicks` clicks at `at`, their presses `gapMs` apart, each released 30 ms after its press, in the
  // order Qt delivers them: press, double-click, press, double-click... The loop runs what the
  // clicks queued between them, as it does between the window system's events.
  void burst(QPointF at, int clicks, unsigned long gapMs) {
    const unsigned long start = ms_ += 2000;
    for (int i = 0; i < clicks; ++i) {
      const unsigned long pressed = start + gapMs * static_cast<unsigned long>(i);
      mouse(i % 2 == 1 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at, pressed);
      mouse(QEvent::MouseButtonRelease, at, pressed + 30);
      kit::processEvents();
    }
  }

  ui::ScreenHost& host() { return *host_; }
  unsigned long ms_ = 5000;  // the window system's milliseconds

 private:
  std::unique_ptr<ui::ScreenHost> ownHost_;
  ui::ScreenHost* host_ = nullptr;
};

struct Burst {
  int clicks;
  unsigned long gapMs;
};
// The bursts of the user's walk: double clicks quick and slow, triples, each within the 400 ms
// interval of its first click (a burst ends one interval after its first press).
constexpr Burst kBursts[] = {{2, 100}, {2, 300}, {2, 380}, {3, 150}, {3, 190}};

// Whatever the first click brings up or takes away, the rest of its burst acts on nothing, wherever
// it lands; a click after the burst acts on what is then shown.
TEST_F(ClickBurstTest, ABurstActsOnceWhenItsFirstClickChangesTheScreen) {
  struct Shown {
    std::function<int()> firstActed;      // how often the first click's target acted
    std::shared_ptr<ButtonScreen> under;  // what lies under the pointer after the first click (none: an alert)
    QPointF at{160, 300};
    std::function<void()> cleanUp = [] {};
  };
  std::shared_ptr<NavigationController> nav;
  auto navOn = [&](std::shared_ptr<ViewController> root) {
    nav = std::make_shared<NavigationController>(std::move(root));
    window().setRootViewController(nav);
    simulate::layoutAll();
  };
  // Where a lone alert's button lies, from one shown by code and put away.
  auto alertButton = [] {
    auto alert = AlertView::make("提示", "", nullptr, "确定", {});
    alert->show();
    simulate::layoutAll();
    const Button& ok = *uitest::findButton(*alert, "确定");
    const Point at = ok.convertRectTo(ok.bounds(), nullptr).center();
    alert->dismissWithClickedButtonIndex(0);
    return QPointF{at.x, at.y};
  };
  const std::pair<const char*, std::function<Shown()>> cases[] = {
      {"a push",
       [&] {
         auto next = std::make_shared<ButtonScreen>();
         auto opener =
             std::make_shared<ButtonScreen>([&nav, next](ButtonScreen&) { nav->pushViewController(next, true); });
         navOn(opener);
         return Shown{[opener] { return opener->clicks; }, next};
       }},
      {"a pop",
       [&] {
         auto under = std::make_shared<ButtonScreen>();
         auto back = std::make_shared<ButtonScreen>([&nav](ButtonScreen&) { nav->popViewController(true); });
         navOn(under);
         nav->pushViewController(back, false);
         return Shown{[back] { return back->clicks; }, under};
       }},
      {"a presentation",
       [&] {
         auto next = std::make_shared<ButtonScreen>();
         auto opener =
             std::make_shared<ButtonScreen>([next](ButtonScreen& self) { self.presentViewController(next, true); });
         navOn(opener);
         return Shown{
             [opener] { return opener->clicks; }, next, {160, 300}, [opener] { opener->dismissViewController(false); }};
       }},
      {"a dismissal",
       [&] {
         auto under = std::make_shared<ButtonScreen>();
         auto closer = std::make_shared<ButtonScreen>([](ButtonScreen& self) { self.dismissViewController(true); });
         navOn(under);
         under->presentViewController(closer, false);
         return Shown{[closer] { return closer->clicks; }, under};
       }},
      {"an alert that chooses nothing, shown over its button",
       [&] {
         auto opener = std::make_shared<ButtonScreen>(
             [](ButtonScreen&) { AlertView::make("提示", "", nullptr, "确定", {})->show(); });
         navOn(opener);
         return Shown{[opener] { return opener->clicks; }, nullptr, alertButton()};
       }},
      // Views laid straight on the window, as the partner log-in pages, their dialogs, the tablet's
      // voice panel and the account composers are.
      {"a page on the window, closed by its × once the ×'s own call has returned",
       [&] {
         auto under = std::make_shared<ButtonScreen>();
         navOn(under);
         auto page = std::make_shared<ButtonScreen>(
             [](ButtonScreen& self) { runOnMain(self.lifeGuard(), [&self] { self.view().removeFromSuperview(); }); });
         window().addSubview(page->viewPtr());
         return Shown{[page] { return page->clicks; }, under};
       }},
      {"a dialog laid on the window over its opener",
       [&] {
         auto dialog = std::make_shared<ButtonScreen>();
         auto opener =
             std::make_shared<ButtonScreen>([this, dialog](ButtonScreen&) { window().addSubview(dialog->viewPtr()); });
         navOn(opener);
         return Shown{[opener] { return opener->clicks; },
                      dialog,
                      {160, 300},
                      [dialog] { dialog->view().removeFromSuperview(); }};
       }},
      {"a panel's cover on the window, closed by a tap on it",
       [&] {
         auto under = std::make_shared<ButtonScreen>();
         navOn(under);
         auto cover = std::make_shared<View>(window().bounds());
         auto taps = std::make_shared<int>(0);
         cover->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(
             cover->lifeGuard(), [taps, cover = std::weak_ptr<View>(cover)](GestureRecognizer&) {
               ++*taps;
               if (auto shown = cover.lock()) shown->removeFromSuperview();
             }));
         window().addSubview(cover);
         return Shown{[taps] { return *taps; }, under};
       }},
      {"an alert that chooses nothing, closed",
       [&] {
         auto under = std::make_shared<ButtonScreen>();
         navOn(under);
         const QPointF at = alertButton();
         auto alert = AlertView::make("提示", "", nullptr, "确定", {});
         auto closed = std::make_shared<int>(0);
         alert->onClick = [closed](AlertView&, int) { ++*closed; };
         alert->show();
         return Shown{[closed] { return *closed; }, under, at};
       }},
  };
  for (const auto& [name, show] : cases) {
    for (const Burst& b : kBursts) {
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(b.clicks) + " clicks " + std::to_string(b.gapMs) +
                   " ms apart");
      const Shown shown = show();
      simulate::layoutAll();
      burst(shown.at, b.clicks, b.gapMs);
      EXPECT_EQ(shown.firstActed(), 1);
      if (shown.under) {
        EXPECT_EQ(shown.under->clicks, 0) << "a later click of the burst acted on what the first one showed";
        burst(shown.at, 1, 0);
        EXPECT_EQ(shown.under->clicks, 1) << "a click after the burst acts";
      } else {
        EXPECT_EQ(AlertView::visibleAlerts().size(), 1u) << "one alert, and the burst did not close it";
        for (AlertView* alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0);
      }
      shown.cleanUp();
    }
  }
}

// A web page is a native widget over the desktop window: its own clicks reach the page, not the kit.
// The first click of a burst on the page's own 取消 closes the page; the rest of the burst lands on
// the window, where the page was, and acts on nothing there.
TEST_F(ClickBurstTest, APageClosedByItsOwnClickTakesTheRestOfTheBurstWithIt) {
  auto under = std::make_shared<ButtonScreen>();
  window().setRootViewController(under);
  simulate::layoutAll();
  const QPointF at{160, 300};
  for (const Burst& b : kBursts) {
    SCOPED_TRACE(std::to_string(b.clicks) + " clicks " + std::to_string(b.gapMs) + " ms apart");
    // The page as the kit lays it on the window, and its widget over the desktop window.
    auto page = std::make_shared<View>(window().bounds());
    window().addSubview(page);
    NativePage widget(host(), [page] { page->removeFromSuperview(); });
    const unsigned long start = ms_ += 2000;
    uitest::sendPlatformMouse(widget, QEvent::MouseButtonPress, at, start);
    uitest::sendPlatformMouse(widget, QEvent::MouseButtonRelease, at, start + 30);
    ASSERT_FALSE(page->window()) << "the page's click closed it";
    // Qt hands the rest to the window as plain presses: the widget that took the first is gone.
    for (int i = 1; i < b.clicks; ++i) {
      const unsigned long pressed = start + b.gapMs * static_cast<unsigned long>(i);
      mouse(QEvent::MouseButtonPress, at, pressed);
      mouse(QEvent::MouseButtonRelease, at, pressed + 30);
    }
    EXPECT_EQ(under->clicks, 0) << "a later click of the burst acted on what lay under the page";
    burst(at, 1, 0);
    EXPECT_EQ(under->clicks, 1) << "a click after the burst acts";
    under->clicks = 0;
  }
}

// A control that changes nothing on screen takes each click of a burst, as desktop controls do; a
// press within the interval but beyond the double-click distance starts a burst of its own.
TEST_F(ClickBurstTest, ABurstThatChangesNothingOnScreenKeepsEveryClick) {
  auto counter = std::make_shared<ButtonScreen>();
  window().setRootViewController(counter);
  simulate::layoutAll();
  for (const Burst& b : kBursts) {
    SCOPED_TRACE(std::to_string(b.clicks) + " clicks " + std::to_string(b.gapMs) + " ms apart");
    counter->clicks = 0;
    burst({160, 300}, b.clicks, b.gapMs);
    EXPECT_EQ(counter->clicks, b.clicks);
  }

  auto next = std::make_shared<ButtonScreen>();
  std::shared_ptr<NavigationController> nav;
  nav = std::make_shared<NavigationController>(
      std::make_shared<ButtonScreen>([&nav, next](ButtonScreen&) { nav->pushViewController(next, false); }));
  window().setRootViewController(nav);
  simulate::layoutAll();
  const unsigned long start = ms_ += 2000;
  mouse(QEvent::MouseButtonPress, {160, 300}, start);
  mouse(QEvent::MouseButtonRelease, {160, 300}, start + 30);
  mouse(QEvent::MouseButtonPress, {160, 360}, start + 100);
  mouse(QEvent::MouseButtonRelease, {160, 360}, start + 130);
  EXPECT_EQ(next->clicks, 1) << "a quick click elsewhere is a click of its own";
}

// A screen sliding in takes no press until it is in place, however far from the burst.
TEST_F(ClickBurstTest, AScreenMovingInTakesNoPress) {
  View::setAnimationsInstant(false);
  TestClock clock;
  setAnimationClock(&clock);
  struct Restore {
    ~Restore() {
      setAnimationClock(nullptr);
      View::setAnimationsInstant(true);
    }
  } restore;
  auto next = std::make_shared<ButtonScreen>();
  auto nav = std::make_shared<NavigationController>(std::make_shared<ButtonScreen>());
  window().setRootViewController(nav);
  nav->pushViewController(next, true);
  clock.advance(std::chrono::milliseconds(300));
  simulate::tapScreen({300, 300});
  EXPECT_EQ(next->clicks, 0) << "pressed while the screen slides in";
  clock.advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(next->view().frame().x()) == 0; }));
  simulate::tapScreen({300, 300});
  EXPECT_EQ(next->clicks, 1);
}

}  // namespace

// kit/ui/ClickBurst, through the desktop window's mouse as Qt hands it over (a double click's second
// press comes as a double-click event alone, a third press as a plain press), with the platform's
// millisecond timestamps. A press acts only on what the user aimed at: whatever a click opened,
// closed, replaced, turned or uncovered takes no press until it has stood still for long enough,
// whether the press goes on the burst or begins a new one (a slow user's 400 ms), a click after a
// pause acts, and a burst on a control that changes nothing on screen takes every click. A screen on
// its way in or out takes no press. A view laid straight on the window (a partner's log-in page, a
// dialog, a panel) counts as a screen does, and so does a press on a native widget over the window (a
// web page), which a press that acts on nothing never reaches.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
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
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/ScreenChange.h"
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

// ---- the rule itself, over press timings and changes under the pointer ------------------------------

// One step of a user's clicking: a press (where, and whether the platform reports it as a double
// click's second), something else coming under the pointer (the world's look there changes; the
// window looks again as it redraws), or a drag or wheel between presses.
struct Step {
  enum Kind { Press, Change, End, Move } kind;
  int ms;
  std::string under = {};  // Change: what then lies under the pointer
  bool acts = false;       // Press: whether it should act
  double x = 160;
};
Step press(int ms, bool acts, double x = 160) { return {Step::Press, ms, {}, acts, x}; }
Step change(int ms, std::string under) { return {Step::Change, ms, std::move(under)}; }
Step move(int ms, double x) { return {Step::Move, ms, {}, false, x}; }

TEST(ClickBurstRuleTest, APressActsOnlyOnWhatLayUnderThePointerWhenAimed) {
  ASSERT_EQ(doubleClickInterval(), std::chrono::milliseconds(400)) << "the cases are timed for the usual interval";
  const std::pair<const char*, std::vector<Step>> cases[] = {
      {"a double click on what stays", {press(0, true), press(100, true)}},
      {"a quadruple click on what stays (the step viewer's next)",
       {press(0, true), press(250, true), press(500, true), press(750, true)}},
      // The first click's change, in every burst the user's walk makes: the rest act on nothing.
      {"2@100 after a change", {press(0, true), change(5, "panel"), press(100, false)}},
      {"3@150 after a change", {press(0, true), change(5, "panel"), press(150, false), press(300, false)}},
      {"3@250 after a change", {press(0, true), change(5, "panel"), press(250, false), press(500, false)}},
      {"3@300 after a change", {press(0, true), change(5, "panel"), press(300, false), press(600, false)}},
      {"4@200 after a change",
       {press(0, true), change(5, "panel"), press(200, false), press(400, false), press(600, false)}},
      {"4 clicks an interval apart after a change",
       {press(0, true), change(5, "panel"), press(400, false), press(800, false), press(1200, false)}},
      // The burst runs from press to press: a change the second click made holds off the third
      // however long after the first it comes.
      {"a change by the second click", {press(0, true), press(300, true), change(305, "sheet"), press(600, false)}},
      {"a list's answer within the interval", {press(0, true), change(90, "rows"), press(150, false)}},
      {"what came and went before the next press",
       {press(0, true), change(20, "hud"), change(60, "button"), press(150, true)}},
      // A slow user's 400 ms lands a few milliseconds past the interval: still the burst.
      {"3@405 after a change", {press(0, true), change(5, "panel"), press(405, false), press(810, false)}},
      // A new burst's first press acts only on what has stood still for an interval.
      {"a new burst on what came 300 ms before", {press(0, true), change(300, "panel"), press(600, false)}},
      {"a new burst on what stood still an interval",
       {press(0, true), change(300, "panel"), press(600, false), press(1200, true)}},
      {"a pause longer than a burst's gap", {press(0, true), change(5, "panel"), press(600, true)}},
      // What the user's own drag or wheel moves under the pointer is in sight as it moves.
      {"a drag over what came", {press(0, true), change(5, "panel"), {Step::End, 150}, press(200, true)}},
      {"rows the wheel moved under the pointer", {{Step::End, 0}, change(60, "row 7"), press(200, true)}},
      {"a change an interval after the wheel", {{Step::End, 0}, change(500, "panel"), press(600, false)}},
      // Aimed: what lay under the pointer as it came to rest acts at once, however quick the press.
      {"a press beyond the double-click distance", {press(0, true), change(5, "panel"), press(100, true, 180)}},
      {"the pointer moved away and back onto what came",
       {press(0, true), change(5, "panel"), move(60, 300), move(90, 160), press(120, true), press(220, true)}},
      {"what came under the resting pointer after it came to rest",
       {move(0, 160), change(50, "panel"), press(150, false), press(700, true)}},
      // A rhythm that goes on: what came stood still for three intervals by the fifth press, which
      // acts on it; the sixth finds it unchanged since.
      {"a steady rhythm after a change",
       {press(0, true), change(5, "panel"), press(400, false), press(800, false), press(1200, false), press(1600, true),
        press(2000, true)}},
      {"a change while the rhythm goes on",
       {press(0, true), press(400, true), change(700, "page"), press(800, false), press(1200, false),
        press(1600, false), press(2000, true)}},
  };
  for (const auto& [name, steps] : cases) {
    SCOPED_TRACE(name);
    std::string under = "button";
    ClickBurst burst([&under](Point at) {
      UnderPointer u;  // a target of its own for each name, as a reused cell is
      u.reused = std::hash<std::string>{}(at.x == 160 ? under : "elsewhere");
      return u;
    });
    for (const Step& step : steps) {
      const double seconds = 10 + step.ms / 1000.0;
      switch (step.kind) {
        case Step::Change:
          under = step.under;
          burst.look(seconds + 0.002);  // the redraw it asks for comes a little after it
          break;
        case Step::End:
          burst.userMoved({step.x, 300}, seconds);
          break;
        case Step::Move:
          burst.pointerAt({step.x, 300}, seconds);
          break;
        case Step::Press:
          EXPECT_EQ(burst.pressActs({step.x, 300}, seconds, seconds + 0.001, false), step.acts)
              << "the press at " << step.ms << " ms";
          break;
      }
    }
  }
}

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
    kit::processEvents();  // what was set up was shown before the user aimed
    const unsigned long start = ms_ += 2000;
    for (int i = 0; i < clicks; ++i) {
      const unsigned long pressed = start + gapMs * static_cast<unsigned long>(i);
      mouse(i % 2 == 1 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at, pressed);
      mouse(QEvent::MouseButtonRelease, at, pressed + 30);
      kit::processEvents();
    }
  }

  ui::ScreenHost& host() { return *host_; }
  // The window system's milliseconds, on for every test: the desktop window may outlive one.
  inline static unsigned long ms_ = uitest::windowClockStart();

 private:
  std::unique_ptr<ui::ScreenHost> ownHost_;
  ui::ScreenHost* host_ = nullptr;
};

struct Burst {
  int clicks;
  unsigned long gapMs;
};
// The bursts of the user's walk: a quick double click, triple clicks quick and slow, a quadruple, a
// quintuple, and a slow user's double and triple click at the 400 ms interval, which land a few
// milliseconds past it.
constexpr Burst kBursts[] = {{2, 100}, {3, 150}, {3, 250}, {3, 300}, {4, 200}, {5, 150}, {2, 405}, {3, 405}};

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
    kit::processEvents();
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

// A page whose link, clicked, loads another page: the widget over the window counts its loads, and the
// kit's view beneath it shows the page now loaded, as the web view does.
class NativeLinkPage : public QWidget {
 public:
  NativeLinkPage(QWidget& host, std::function<void()> loaded) : QWidget(&host), loaded_(std::move(loaded)) {
    setGeometry(host.rect());
    show();
  }
  int pressed = 0;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    ++pressed;
    e->accept();
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
  void mouseReleaseEvent(QMouseEvent*) override { loaded_(); }

 private:
  std::function<void()> loaded_;
};

// A press on a page lands only on what the page showed, unchanged, when the user aimed: a link
// clicked in a burst loads one page, whatever the burst (today's double click loaded two); a click
// after a pause follows the next page's link.
TEST_F(ClickBurstTest, ALinkClickedInABurstLoadsOnePage) {
  auto shown = std::make_shared<Label>(window().bounds());
  shown->setText("第1页");
  window().addSubview(shown);
  int loads = 0;
  NativeLinkPage page(host(), [&] { shown->setText("第" + std::to_string(++loads + 1) + "页"); });
  simulate::layoutAll();
  const QPointF at{160, 300};
  for (const Burst& b : kBursts) {
    SCOPED_TRACE(std::to_string(b.clicks) + " clicks " + std::to_string(b.gapMs) + " ms apart");
    loads = 0;
    page.pressed = 0;
    kit::processEvents();
    const unsigned long start = ms_ += 2000;
    for (int i = 0; i < b.clicks; ++i) {
      const unsigned long pressed = start + b.gapMs * static_cast<unsigned long>(i);
      uitest::sendPlatformMouse(page, i % 2 == 1 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at, pressed);
      uitest::sendPlatformMouse(page, QEvent::MouseButtonRelease, at, pressed + 30);
      kit::processEvents();
    }
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(page.pressed, 1) << "a held-back press never reaches the page";
    kit::processEvents();
    const unsigned long later = ms_ += 2000;
    uitest::sendPlatformMouse(page, QEvent::MouseButtonPress, at, later);
    uitest::sendPlatformMouse(page, QEvent::MouseButtonRelease, at, later + 30);
    EXPECT_EQ(loads, 2) << "a click after a pause follows the page's next link";
  }
  shown->removeFromSuperview();
}

// Nothing typed goes nowhere: a press held back over a text field that came under the pointer (a
// burst's second click, or a click while its screen slides in) gives the field the keys when the user
// types next, so the letters land there rather than nowhere.
TEST_F(ClickBurstTest, TypingAfterAHeldBackPressOnAFieldLandsInIt) {
  auto form = std::make_shared<View>(window().bounds());
  auto field = std::make_shared<TextField>(Rect{0, 250, 320, 100});
  form->addSubview(field);
  auto opener = std::make_shared<ButtonScreen>([this, form](ButtonScreen&) { window().addSubview(form); });
  window().setRootViewController(opener);
  simulate::layoutAll();
  burst({160, 300}, 2, 150);
  ASSERT_EQ(opener->clicks, 1);
  ASSERT_FALSE(field->isFirstResponder()) << "the second click was held back";
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QApplication::sendEvent(&host(), &letter);
  EXPECT_EQ(field->text(), "x");
  form->removeFromSuperview();
}

// A list whose rows each act when clicked: a retry row that asks again and is answered at once, or a
// row that goes from the list. What its click leaves under the pointer is another row, in a cell the
// table reuses where the clicked one was (rows replaced) or moved up into its place (a row removed).
class RowsScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  explicit RowsScreen(std::vector<std::string> rows) : rows_(std::move(rows)) {}
  std::vector<std::string> chosen;  // the rows that acted

  TableView& table() { return *table_; }
  int numberOfRows(TableView&, int) override { return static_cast<int>(rows_.size()); }
  std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath ip) override {
    auto cell = table.dequeueReusableCell("row");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
    cell->textLabel().setText(rows_[static_cast<std::size_t>(ip.row)]);
    return cell;
  }
  void didSelectRow(TableView& table, IndexPath ip) override {
    const std::string row = rows_[static_cast<std::size_t>(ip.row)];
    chosen.push_back(row);
    if (row == kRetry) {
      // The service answers within the interval, on the loop's next turn.
      runOnMain(lifeGuard(), [this] {
        rows_ = {"土豆", "山药"};
        table_->reloadData();
      });
    } else {
      rows_.erase(rows_.begin() + ip.row);
      table.deleteRows({ip}, TableViewRowAnimation::None);
    }
  }
  static constexpr const char* kRetry = "加载失败，点击重试";

 protected:
  void loadView() override {
    table_ = std::make_shared<TableView>(Rect{0, 0, 320, 480});
    table_->setDataSource(this);
    table_->setDelegate(this);
    setView(table_);
  }

 private:
  std::vector<std::string> rows_;
  std::shared_ptr<TableView> table_;
};

// Rows replaced or moved under the pointer by the burst's first click, or by an answer that came
// within the interval, take none of its later clicks; a click after the burst acts on what is shown.
TEST_F(ClickBurstTest, RowsReplacedOrMovedUnderThePointerTakeNoLaterClick) {
  const std::pair<std::vector<std::string>, const char*> lists[] = {
      {{RowsScreen::kRetry}, "土豆"},
      {{"鸡蛋", "番茄"}, "番茄"},
  };
  for (const auto& [rows, next] : lists) {
    for (const Burst& b : kBursts) {
      SCOPED_TRACE(rows.front() + ", " + std::to_string(b.clicks) + " clicks " + std::to_string(b.gapMs) + " ms apart");
      auto screen = std::make_shared<RowsScreen>(rows);
      window().setRootViewController(screen);
      simulate::layoutAll();
      const Rect first = screen->table().convertRectTo(screen->table().rectForRow({0, 0}), nullptr);
      const QPointF at{first.center().x, first.center().y};
      burst(at, b.clicks, b.gapMs);
      EXPECT_EQ(screen->chosen, std::vector<std::string>{rows.front()});
      burst(at, 1, 0);
      EXPECT_EQ(screen->chosen, (std::vector<std::string>{rows.front(), next})) << "a click after the burst acts";
    }
  }
}

// A press that acts on nothing still drags: pressed again where a click has just pushed a screen and
// dragged, it scrolls the screen that came.
TEST_F(ClickBurstTest, ADragAfterAClickStillDrags) {
  auto rows = std::make_shared<RowsScreen>(std::vector<std::string>(30, "行"));
  std::shared_ptr<NavigationController> nav;
  nav = std::make_shared<NavigationController>(
      std::make_shared<ButtonScreen>([&nav, rows](ButtonScreen&) { nav->pushViewController(rows, false); }));
  window().setRootViewController(nav);
  simulate::layoutAll();
  kit::processEvents();
  const unsigned long start = ms_ += 2000;
  mouse(QEvent::MouseButtonPress, {160, 300}, start);
  mouse(QEvent::MouseButtonRelease, {160, 300}, start + 30);
  kit::processEvents();
  ASSERT_EQ(nav->topViewController(), rows.get());
  mouse(QEvent::MouseButtonDblClick, {160, 300}, start + 150);
  for (int step = 1; step <= 10; ++step)
    mouse(QEvent::MouseMove, {160, 300.0 - 15 * step}, start + 150 + 20 * static_cast<unsigned long>(step));
  mouse(QEvent::MouseButtonRelease, {160, 150}, start + 400);
  kit::processEvents();
  EXPECT_GT(rows->table().contentOffset().y, 50) << "the drag scrolled the rows";
  EXPECT_TRUE(rows->chosen.empty()) << "a drag chooses nothing";
}

// A switch as the app's are made: a control whose two presses (开 and 关) are buttons that trade places
// as it turns, so that what lies under the pointer after a click is the other half.
class SwitchScreen : public ViewController {
 public:
  int turns = 0;

 protected:
  void loadView() override {
    auto control = std::make_shared<Control>(Rect{0, 0, 320, 480});
    for (const char* half : {"开", "关"}) {
      auto button = std::make_shared<Button>(Rect{0, 0, 320, 480});
      button->setTitle(half);
      button->addAction(ControlEvent::TouchUpInside, lifeGuard(), [this, owner = control.get()](Control& pressed) {
        ++turns;
        owner->sendSubviewToBack(&pressed);
      });
      control->addSubview(button);
    }
    setView(control);
  }
};

// A control that changes in place under the pointer (a switch, 收藏, a tick) takes one change a burst,
// as every other control does: what the burst's later clicks land on is a switch turned since the user
// aimed, even when its own parts trade places. A click after a pause turns it again.
TEST_F(ClickBurstTest, ASwitchTurnsOnceABurst) {
  auto screen = std::make_shared<SwitchScreen>();
  window().setRootViewController(screen);
  simulate::layoutAll();
  for (const Burst& b : kBursts) {
    SCOPED_TRACE(std::to_string(b.clicks) + " clicks " + std::to_string(b.gapMs) + " ms apart");
    screen->turns = 0;
    burst({160, 300}, b.clicks, b.gapMs);
    EXPECT_EQ(screen->turns, 1);
    burst({160, 300}, 1, 0);
    EXPECT_EQ(screen->turns, 2) << "a click after the burst turns it back";
  }
}

// A button that shows its state (收藏 and 加入清单: a picture for each) turns once a burst too.
TEST_F(ClickBurstTest, AButtonShowingItsStateTurnsOnceABurst) {
  auto selected = std::make_shared<int>(0);
  auto screen = std::make_shared<ButtonScreen>([selected](ButtonScreen& self) {
    auto& button = dynamic_cast<Button&>(self.view());
    button.setSelected(!button.isSelected());
    ++*selected;
  });
  window().setRootViewController(screen);
  simulate::layoutAll();
  dynamic_cast<Button&>(screen->view()).setTitle("收藏", ControlState::Normal);
  dynamic_cast<Button&>(screen->view()).setTitle("已收藏", ControlState::Selected);
  for (const Burst& b : {Burst{2, 100}, Burst{2, 250}, Burst{3, 250}, Burst{4, 200}, Burst{3, 405}}) {
    SCOPED_TRACE(std::to_string(b.clicks) + " clicks " + std::to_string(b.gapMs) + " ms apart");
    *selected = 0;
    burst({160, 300}, b.clicks, b.gapMs);
    EXPECT_EQ(*selected, 1);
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
  kit::processEvents();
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

// A screen that slid in under the resting pointer and stands still takes a press once it has stood
// still for an interval, even when nothing was drawn as its slide ended (a press on 返回 brings the
// home's 分类 under the pointer, and the click a moment later opens it).
TEST_F(ClickBurstTest, WhatASlideLeftUnderThePointerTakesALaterPress) {
  struct Presses {
    int backs = 0;
    int opens = 0;
  };
  TestClock clock;
  setAnimationClock(&clock);
  struct Restore {
    ~Restore() { setAnimationClock(nullptr); }
  } restore;
  clock.advance(std::chrono::seconds(5));  // past whatever an earlier test left moving on its clock
  auto presses = std::make_shared<Presses>();
  auto screen = std::make_shared<ButtonScreen>([presses](ButtonScreen& self) {
    ++presses->backs;
    // The press takes its own screen away: what lay beneath slides in, and nothing is drawn at its end.
    self.view().setHidden(true);
    noteScreenTransition(0.3);
  });
  auto home = std::make_shared<ButtonScreen>([presses](ButtonScreen&) { ++presses->opens; });
  auto both = std::make_shared<View>(Rect{0, 0, 320, 480});
  auto container = std::make_shared<ViewController>();
  container->setView(both);
  window().setRootViewController(container);
  both->addSubview(home->viewPtr());
  both->addSubview(screen->viewPtr());
  simulate::layoutAll();
  burst({160, 300}, 1, 0);
  ASSERT_EQ(presses->backs, 1);
  kit::processEvents();
  ASSERT_TRUE(screenInTransition());
  clock.advance(std::chrono::milliseconds(2000));  // the slide ends, and the user looks for a while
  const unsigned long later = ms_ += 2000;
  mouse(QEvent::MouseButtonPress, {160, 300}, later);
  mouse(QEvent::MouseButtonRelease, {160, 300}, later + 30);
  kit::processEvents();
  EXPECT_EQ(presses->opens, 1) << "a press two seconds after the slide ended";
}

}  // namespace

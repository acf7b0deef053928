// kit::simulate drives the views only where a user could: taps on what lies under the finger
// (through transforms, not through alerts, popovers, covering views or outside a parent's bounds),
// keys where the keyboard's keys go (an alert in front takes them; the back key), and the wheel.

#include <gtest/gtest.h>

#include <numbers>

#include "kit/ui/UiFixture.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Keys.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Popover.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"
#include "support/InstalledTestClock.h"

namespace {

using namespace kit;

class SimulateTest : public uitest::UiTest {
 protected:
  // A button in a panel on the window that counts its taps.
  std::shared_ptr<Button> buttonIn(View& parent, const Rect& frame) {
    auto b = std::make_shared<Button>(frame);
    b->setTitle("按钮");
    b->addAction(ControlEvent::TouchUpInside, [this](Control&) { ++taps; });
    parent.addSubview(b);
    return b;
  }
  std::shared_ptr<View> panel(const Rect& frame) {
    auto p = std::make_shared<View>(frame);
    window().addSubview(p);
    return p;
  }
  int taps = 0;
};

TEST_F(SimulateTest, TapsOnlyWhereAFingerReachesTheView) {
  auto inside = panel({0, 100, 320, 100});
  auto ok = buttonIn(*inside, {10, 10, 80, 40});
  EXPECT_TRUE(simulate::tap(*ok));
  EXPECT_EQ(taps, 1);
  // A label in the button: the finger on it presses the button.
  EXPECT_TRUE(simulate::tap(ok->titleLabel()));
  EXPECT_EQ(taps, 2);

  struct Case {
    const char* what;
    std::function<std::shared_ptr<Button>()> make;
  } cases[] = {
      // Drawn, as nothing clips it, but outside its parent's bounds: hit-testing never reaches it.
      {"outside its parent",
       [&] {
         return buttonIn(*panel({0, 100, 320, 100}), {330, 10, 80, 40});
       }},
      {"beside its parent",
       [&] {
         return buttonIn(*panel({0, 100, 100, 100}), {90, 10, 80, 40});
       }},
      {"outside the window",
       [&] {
         return buttonIn(*panel({0, 100, 320, 100}), {10, 500, 80, 40});
       }},
      {"covered by a sibling",
       [&] {
         auto p = panel({0, 100, 320, 100});
         auto b = buttonIn(*p, {10, 10, 80, 40});
         p->addSubview(std::make_shared<View>(Rect{0, 0, 320, 100}));
         return b;
       }},
      {"hidden parent",
       [&] {
         auto p = panel({0, 100, 320, 100});
         p->setHidden(true);
         return buttonIn(*p, {10, 10, 80, 40});
       }},
      {"parent takes no touches",
       [&] {
         auto p = panel({0, 100, 320, 100});
         p->setUserInteractionEnabled(false);
         return buttonIn(*p, {10, 10, 80, 40});
       }},
  };
  for (const Case& c : cases) {
    auto b = c.make();
    EXPECT_FALSE(simulate::tap(*b)) << c.what;
    EXPECT_FALSE(simulate::touchDown(*b)) << c.what;
    EXPECT_FALSE(simulate::dragView(*b, 0, 50)) << c.what;
    EXPECT_EQ(taps, 2) << c.what;
  }
  EXPECT_FALSE(simulate::drag({10, 600}, {10, 300}));
}

// A page that opens on a tap, as a recipe page does: on touchesEnded.
class TapPage : public View {
 public:
  using View::View;
  void touchesEnded(const Touch&) override { ++*taps; }
  int* taps = nullptr;
};

// Three rows that fit, so the table cannot scroll and a vertical drag stays on the cell.
class ThreeRows : public TableViewDataSource, public TableViewDelegate {
 public:
  int numberOfRows(TableView&, int) override { return 3; }
  std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override {
    return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
  }
  void didSelectRow(TableView&, IndexPath) override { ++*taps; }
  const LifeGuard& lifeGuard() const { return guard_; }
  int* taps = nullptr;

 private:
  LifeGuard guard_;
};

// A press that moved past the slop is a drag, and a drag is no tap on any control, cell, field,
// recogniser or page, whichever way it went; a press that wobbles within the slop still taps.
TEST_F(SimulateTest, ADragIsNeverATap) {
  ThreeRows rows;
  rows.taps = &taps;
  struct Case {
    const char* what;
    std::function<std::shared_ptr<View>()> make;  // the view pressed, counting its taps in `taps`
  } cases[] = {
      {"button",
       [&] {
         return buttonIn(*panel({0, 100, 320, 300}), {60, 120, 200, 60});
       }},
      {"table cell",
       [&]() -> std::shared_ptr<View> {
         auto table = std::make_shared<TableView>(Rect{0, 100, 320, 300});
         table->setDataSource(&rows);
         table->setDelegate(&rows);
         window().addSubview(table);
         simulate::layoutAll();
         return table->cellForRow({0, 1})->shared_from_this();
       }},
      {"text field",
       [&]() -> std::shared_ptr<View> {
         auto field = std::make_shared<TextField>(Rect{60, 120, 200, 60});
         field->addAction(ControlEvent::EditingDidBegin, [this](Control&) { ++taps; });
         panel({0, 100, 320, 300})->addSubview(field);
         return field;
       }},
      {"tap recogniser",
       [&] {
         auto p = panel({0, 100, 320, 300});
         p->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { ++taps; }));
         return p;
       }},
      {"page in a sideways pager",
       [&]() -> std::shared_ptr<View> {
         auto pager = std::make_shared<ScrollView>(Rect{0, 60, 320, 400});
         pager->setContentSize({960, 400});
         pager->setPagingEnabled(true);
         window().addSubview(pager);
         auto page = std::make_shared<TapPage>(Rect{0, 0, 320, 400});
         page->taps = &taps;
         pager->addSubview(page);
         return page;
       }},
  };
  struct Move {
    double dx, dy;
    int taps;
  } moves[] = {{0, 200, 0}, {0, -200, 0}, {0, 40, 0}, {40, 0, 0}, {-12, 0, 0}, {6, -6, 1}};
  for (const Case& c : cases) {
    for (const Move& m : moves) {
      auto view = c.make();
      taps = 0;
      ASSERT_TRUE(simulate::dragView(*view, m.dx, m.dy)) << c.what;
      EXPECT_EQ(taps, m.taps) << c.what << " dragged by (" << m.dx << ", " << m.dy << ")";
      if (auto* r = Responder::firstResponder()) r->resignFirstResponder();
      while (window().subviews().size() > 0) window().subviews().back()->removeFromSuperview();
    }
    // Still a tap after all those drags (no double tap counted from a drag).
    auto view = c.make();
    taps = 0;
    ASSERT_TRUE(simulate::tap(*view)) << c.what;
    EXPECT_EQ(taps, 1) << c.what;
    if (auto* r = Responder::firstResponder()) r->resignFirstResponder();
    while (window().subviews().size() > 0) window().subviews().back()->removeFromSuperview();
  }
}

TEST_F(SimulateTest, NothingUnderAnAlertOrAPopoverCanBeTapped) {
  auto b = buttonIn(*panel({0, 100, 320, 100}), {10, 10, 80, 40});
  auto alert = AlertView::make("提示", "发送文字不能多于140字!", nullptr, "确定");
  alert->show();
  EXPECT_FALSE(simulate::tap(*b));
  EXPECT_EQ(taps, 0);
  ASSERT_TRUE(simulate::tap(*uitest::findButton(*alert, "确定")));
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
  EXPECT_TRUE(simulate::tap(*b));
  EXPECT_EQ(taps, 1);

  auto content = std::make_shared<ViewController>();
  Popover popover(content);
  popover.setPopoverContentSize({200, 150});
  popover.presentPopoverFromRect({200, 300, 10, 10}, window(), 0, false);
  EXPECT_FALSE(simulate::tap(*b));
  EXPECT_EQ(taps, 1);
  popover.dismissPopoverAnimated(false);
  EXPECT_TRUE(simulate::tap(*b));
}

TEST_F(SimulateTest, TurnedAndScaledViewsTakeTheTouchesOnWhatIsDrawn) {
  // A 200 x 100 panel turned a quarter about its centre (160, 240): drawn over x 110..210, y 140..340.
  auto turned = panel({60, 190, 200, 100});
  turned->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
  // Its top-left corner (its own 0..40, 0..40) is drawn at the top right of the drawn box.
  auto corner = buttonIn(*turned, {0, 0, 40, 40});
  EXPECT_TRUE(simulate::canTouch(*corner, {20, 20}));
  EXPECT_TRUE(simulate::tapAt(*corner, {20, 20}));
  EXPECT_EQ(taps, 1);
  simulate::tapScreen({70, 200});  // where the corner lay before the turn
  EXPECT_EQ(taps, 1);
  simulate::tapScreen({190, 160});  // where it is drawn now
  EXPECT_EQ(taps, 2);

  auto scaled = panel({0, 380, 100, 50});
  scaled->setTransform(AffineTransform::scale(2, 2));  // drawn over x -50..150, y 355..455
  auto far = buttonIn(*scaled, {60, 0, 40, 50});       // drawn at x 70..150
  EXPECT_TRUE(simulate::tap(*far));
  EXPECT_EQ(taps, 3);
}

TEST_F(SimulateTest, ATurnedPagerPagesTheWayItReads) {
  // Pages laid across a landscape view turned a quarter to fill the portrait window.
  auto turned = panel({-80, 80, 480, 320});
  turned->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
  auto pages = std::make_shared<ScrollView>(Rect{0, 0, 480, 320});
  pages->setContentSize({1440, 320});
  pages->setPagingEnabled(true);
  turned->addSubview(pages);
  // Turned clockwise, the pages' "left" is the screen's "up": dragging up turns to the next page.
  ASSERT_TRUE(simulate::dragView(*pages, 0, -300));
  EXPECT_EQ(pages->contentOffset(), (Point{480, 0}));
  ASSERT_TRUE(simulate::dragView(*pages, -300, 0));  // across the line of reading: nothing
  EXPECT_EQ(pages->contentOffset(), (Point{480, 0}));
  ASSERT_TRUE(simulate::wheel(*pages, 1));
  EXPECT_EQ(pages->contentOffset(), (Point{960, 0}));
}

TEST_F(SimulateTest, KeysGoToTheAlertInFrontNotToTheFieldBehindIt) {
  testsupport::InstalledTestClock clock;  // the alert's return, pressed as it appears, is held back
  auto field = std::make_shared<TextField>(Rect{10, 100, 300, 31});
  window().addSubview(field);
  ASSERT_TRUE(simulate::tap(*field));
  simulate::typeText("番茄");
  EXPECT_EQ(field->text(), "番茄");

  int answered = -1;
  auto alert = AlertView::make("提示", "发送文字不能多于140字!", nullptr, "确定");
  alert->onClick = [&](AlertView&, int index) { answered = index; };
  alert->show();
  simulate::typeText("炒蛋\n");
  simulate::commitText("鸡");
  simulate::composeText("ji");
  EXPECT_EQ(field->text(), "番茄");
  EXPECT_EQ(field->markedText(), "");
  EXPECT_EQ(answered, -1);
  // Backspace neither answers it nor deletes in the field beneath, which takes no keys while the
  // alert is up; Escape answers it with its cancel button; then the keys reach the field again.
  simulate::pressBackspace();
  EXPECT_EQ(answered, -1);
  EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
  EXPECT_EQ(field->text(), "番茄");
  simulate::pressEscape();
  EXPECT_EQ(answered, 0);
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
  EXPECT_EQ(field->text(), "番茄");
  simulate::typeText("蛋");
  EXPECT_EQ(field->text(), "番茄蛋");
}

TEST_F(SimulateTest, TheBackKeyLeavesTheScreenOnTopThatAsksForIt) {
  auto outer = std::make_shared<ViewController>();
  auto inner = std::make_shared<ViewController>();
  outer->addChildViewController(inner);
  window().setRootViewController(outer);
  inner->view().setFrame(outer->view().bounds());
  outer->view().addSubview(inner->viewPtr());
  std::vector<std::string> left;
  keys::onBackKey(*outer, [&] { left.push_back("outer"); });
  // The screen on top does not ask: the key goes on to the screen that contains it.
  simulate::pressEscape();
  keys::onBackKey(*inner, [&] { left.push_back("inner"); });
  simulate::pressBack();
  simulate::pressBackspace();  // no field has the focus: Backspace deletes nothing and leaves nothing
  EXPECT_EQ(left, (std::vector<std::string>{"outer", "inner"}));

  // In a field Backspace deletes; the alert in front takes Escape for itself.
  auto field = std::make_shared<TextField>(Rect{10, 100, 300, 31});
  inner->view().addSubview(field);
  ASSERT_TRUE(simulate::tap(*field));
  simulate::typeText("鱼");
  simulate::pressBackspace();
  EXPECT_EQ(field->text(), "");
  auto alert = AlertView::make("提示", "", nullptr, "取消");
  alert->show();
  simulate::pressEscape();
  EXPECT_EQ(left.size(), 2u);
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

// A form's keys on the desktop: Tab and Shift+Tab go round its fields in reading order (never typed
// into one, passing over fields that are hidden or refuse the focus), Return on a field is its own
// (the form's delegate decides), Ctrl+A selects the text and typing replaces it, Ctrl+C copies and
// Ctrl+X cuts (neither from a password field) and Ctrl+V pastes.
TEST_F(SimulateTest, FormKeysMoveBetweenFieldsAndEditTheirText) {
  auto form = panel({0, 60, 320, 300});
  auto field = [&](Rect frame) {
    auto f = std::make_shared<TextField>(frame);
    form->addSubview(f);
    return f;
  };
  // Made out of order: the order is the one the user reads.
  auto password = field({10, 60, 300, 31});
  auto name = field({10, 10, 300, 31});
  auto hidden = field({10, 100, 300, 31});
  hidden->setHidden(true);
  auto code = field({10, 140, 140, 31});
  auto captcha = field({170, 140, 140, 31});
  password->setSecureTextEntry(true);
  ASSERT_TRUE(simulate::tap(*name));
  simulate::typeText("cook\tsecret");
  EXPECT_EQ(name->text(), "cook");
  EXPECT_EQ(password->text(), "secret");
  EXPECT_TRUE(password->isEditing());
  simulate::pressTab();
  EXPECT_TRUE(code->isEditing());
  simulate::pressTab();
  EXPECT_TRUE(captcha->isEditing());
  simulate::pressTab();
  EXPECT_TRUE(name->isEditing()) << "round to the first";
  simulate::pressShiftTab();
  EXPECT_TRUE(captcha->isEditing()) << "and back to the last";
  simulate::pressShiftTab();
  simulate::pressShiftTab();
  EXPECT_TRUE(password->isEditing());

  // Select all, then type over it; a password is never copied.
  simulate::pressCtrl('a');
  EXPECT_EQ(password->selection().length, 6u);
  simulate::pressCtrl('c');
  simulate::pressShiftTab();
  simulate::pressCtrl('a');
  simulate::pressCtrl('c');
  simulate::typeText("chef");
  EXPECT_EQ(name->text(), "chef");
  simulate::pressCtrl('a');
  simulate::pressBackspace();
  EXPECT_EQ(name->text(), "");
  simulate::pressCtrl('v');
  EXPECT_EQ(name->text(), "cook") << "the name was copied, the password was not";
  simulate::pressTab();
  simulate::pressCtrl('a');
  simulate::pressCtrl('v');
  EXPECT_EQ(password->text(), "cook");
  simulate::pressCtrl('a');
  keys::press(keys::Key::Left);
  simulate::typeText("x");
  EXPECT_EQ(password->text(), "xcook") << "an arrow ends the selection";

  // Cut: the selection goes to the clipboard and out of the field; a password stays where it is.
  simulate::pressCtrl('a');
  simulate::pressCtrl('x');
  EXPECT_EQ(password->text(), "xcook");
  simulate::pressShiftTab();
  simulate::pressCtrl('a');
  simulate::pressCtrl('v');
  EXPECT_EQ(name->text(), "cook") << "the password's cut put nothing on the clipboard";
  simulate::pressCtrl('a');
  simulate::typeText("braise");
  simulate::pressCtrl('a');
  simulate::pressCtrl('x');
  EXPECT_EQ(name->text(), "");
  simulate::pressCtrl('v');
  EXPECT_EQ(name->text(), "braise");
}

// Closes when asked, or refuses to.
class PanelWatch : public PopoverDelegate {
 public:
  const LifeGuard& lifeGuard() const { return guard_; }
  bool popoverControllerShouldDismissPopover(Popover&) override { return allow; }
  void popoverControllerDidDismissPopover(Popover&) override { ++dismissed; }
  bool allow = true;
  int dismissed = 0;

 private:
  LifeGuard guard_;
};

// Escape and the back key go back from whatever is on top, the one way for every screen: a pushed
// screen leaves by its own back button (or is popped), a presented one by its close button (or is
// dismissed), a popover goes back inside itself first and then closes as a tap outside does; a
// root screen, a blank left button and a foreign view over the window leave the key unused.
TEST_F(SimulateTest, TheBackKeyGoesBackFromWhateverIsOnTop) {
  std::vector<std::string> pressed;
  auto screen = [&](const std::string& name, bool ownButton) {
    auto vc = std::make_shared<ViewController>();
    vc->setTitle(name);
    if (ownButton) {
      auto button = std::make_shared<Button>(Rect{0, 0, 44, 44});
      button->addAction(ControlEvent::TouchUpInside, [&pressed, name](Control&) { pressed.push_back(name); });
      vc->navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(button));
    }
    return vc;
  };
  for (auto key : {&simulate::pressEscape, &simulate::pressBack}) {
    pressed.clear();
    auto root = screen("root", false);
    auto nav = std::make_shared<NavigationController>(root);
    window().setRootViewController(nav);
    key();  // a root screen: nothing to go back to
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    nav->pushViewController(screen("plain", false), false);
    nav->pushViewController(screen("detail", true), false);
    key();  // its own back button, which here does nothing more than record the press
    EXPECT_EQ(pressed, (std::vector<std::string>{"detail"}));
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    nav->popViewController(false);
    key();  // no button of its own: popped
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    auto blank = screen("blank", false);
    auto nothing = std::make_shared<View>(Rect{0, 0, 45, 44});
    blank->navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(nothing));
    nav->pushViewController(blank, false);
    key();  // a blank in the back button's place: no way back
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    nav->popViewController(false);

    // Presented: the close button, else dismissed.
    nav->presentViewController(std::make_shared<NavigationController>(screen("sign-up", true)), false);
    key();
    EXPECT_EQ(pressed, (std::vector<std::string>{"detail", "sign-up"}));
    EXPECT_NE(nav->presentedViewController(), nullptr);
    nav->dismissViewController(false);
    nav->presentViewController(screen("page", false), false);
    key();
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    // A popover: back inside its stack first, then closed as a tap outside (which may refuse).
    PanelWatch watch;
    auto inner = std::make_shared<NavigationController>(screen("settings", false));
    Popover popover(inner);
    popover.setDelegate(&watch);
    popover.setPopoverContentSize({200, 300});
    popover.presentPopoverFromRect({100, 100, 10, 10}, window(), 0, false);
    inner->pushViewController(screen("about", false), false);
    key();
    EXPECT_EQ(inner->viewControllers().size(), 1u);
    EXPECT_TRUE(popover.isPopoverVisible());
    watch.allow = false;
    key();
    EXPECT_TRUE(popover.isPopoverVisible());
    watch.allow = true;
    key();
    EXPECT_FALSE(popover.isPopoverVisible());
    EXPECT_EQ(watch.dismissed, 1);

    // A view of no screen laid over the window keeps the key from the stack under it, unless it
    // named its own way back.
    nav->pushViewController(screen("under", false), false);
    auto page = std::make_shared<View>(window().bounds());
    window().addSubview(page);
    key();
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    keys::onBackKey(*page, [&] { page->removeFromSuperview(); });
    key();
    EXPECT_EQ(page->superview(), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    window().setRootViewController(nullptr);
  }
}

// Counts the pager's stops; zooms its content when asked to.
class PagerWatch : public ScrollViewDelegate {
 public:
  const LifeGuard& lifeGuard() const { return guard_; }
  void scrollViewDidEndDecelerating(ScrollView&) override { ++stops; }
  View* viewForZoomingInScrollView(ScrollView&) override { return zooming.get(); }
  int stops = 0;
  std::shared_ptr<View> zooming;

 private:
  LifeGuard guard_;
};

TEST_F(SimulateTest, TheWheelScrollsListsAndTurnsPagersAndZoomsWhatZooms) {
  // A list inside a pager: the wheel moves the list, and the pager once the list is at its end.
  PagerWatch watch;
  auto pages = std::make_shared<ScrollView>(Rect{0, 20, 320, 400});
  pages->setContentSize({960, 400});
  pages->setPagingEnabled(true);
  pages->setDelegate(&watch);
  window().addSubview(pages);
  auto list = std::make_shared<ScrollView>(Rect{0, 0, 320, 400});
  list->setContentSize({320, 500});
  pages->addSubview(list);

  ASSERT_TRUE(simulate::wheel(*list, 1));
  EXPECT_EQ(list->contentOffset(), (Point{0, 40}));
  ASSERT_TRUE(simulate::wheel(*list, 5));
  EXPECT_EQ(list->contentOffset(), (Point{0, 100}));  // at its end
  ASSERT_TRUE(simulate::wheel(*list, 1));             // on to the pager around it
  EXPECT_EQ(pages->contentOffset(), (Point{320, 0}));
  EXPECT_EQ(watch.stops, 1);  // it stops as after a flick: the pager learns its new page
  ASSERT_TRUE(simulate::wheel(*pages, -1));
  EXPECT_EQ(pages->contentOffset(), (Point{0, 0}));
  ASSERT_TRUE(simulate::wheel(*list, -3));
  EXPECT_EQ(list->contentOffset(), (Point{0, 0}));
  ASSERT_TRUE(simulate::wheel(*list, 0, 1));  // the wheel's sideways turn pages too
  EXPECT_EQ(pages->contentOffset(), (Point{320, 0}));
  pages->setContentOffset({0, 0});
  EXPECT_FALSE(simulate::wheel(*list, -1));  // nothing can move that way
  pages->setScrollEnabled(false);
  list->setContentSize({320, 400});
  EXPECT_FALSE(simulate::wheel(*list, 1));

  // Where something zooms (a picture being framed) the wheel zooms it instead, 10 % a notch.
  auto framing = std::make_shared<ScrollView>(Rect{0, 20, 320, 400});
  watch.zooming = std::make_shared<View>(Rect{0, 0, 640, 800});
  framing->addSubview(watch.zooming);
  framing->setDelegate(&watch);
  framing->setMinimumZoomScale(0.5);
  framing->setMaximumZoomScale(2);
  window().addSubview(framing);
  ASSERT_TRUE(simulate::wheel(*framing, -1));
  EXPECT_NEAR(framing->zoomScale(), 1.1, 1e-9);
}

}  // namespace

// Navigation-bar buttons: the standard forms' geometry on phone and tablet, the title view, the
// class operations' pictures, and what a tap reaches.

#include <gtest/gtest.h>

#include "kit/ui/Application.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "ui/MyBarButton.h"
#include "ui/MyBarButtonItem.h"

namespace {

using kit::Idiom;

// Builds navigation-bar buttons, reads back their frames, pictures, titles and colours, and then
// taps them to see which callbacks run. The fixture is itself the delegate: navigationBarBtnAction
// stores the item's title in delegateCalls. guard_ stands for a target that lives as long as the
// test, while the tap test makes a guard of its own that it can destroy early. Screen options are
// set before an item is created, because the expected geometry and pictures depend on them.
class NavigationButtonsTest : public uitest::UiTest, public NavigationBarDelegate {
 public:
  const kit::LifeGuard& lifeGuard() const { return guard_; }
  void navigationBarBtnAction(MyBarButtonItem& item) override { delegateCalls.push_back(item.lab()->text()); }
  std::vector<std::string> delegateCalls;

 protected:
  // The options live in the shared application object, so a tablet set by one test would carry
  // over to the next unless the defaults are put back here.
  void TearDown() override {
    useScreen({});
    uitest::UiTest::TearDown();
  }
  static void useScreen(kit::ApplicationOptions options) { kit::Application::shared()->setOptions(options); }
  static kit::ApplicationOptions tablet() { return {.idiom = Idiom::Tablet}; }

  // Shows the item's view in the window so that it can be tapped.
  kit::View& show(MyBarButtonItem& item) {
    // The window needs shared ownership of the view. shared_from_this works only because a
    // shared_ptr already holds the view.
    auto view = item.customView()->shared_from_this();
    // Only the origin moves; the size stays as the item made it, so a tap meets the real button
    // area.
    view->setFrame({100, 100, view->frame().width(), view->frame().height()});
    window().addSubview(view);
    return *view;
  }

  kit::LifeGuard guard_;
};

TEST_F(NavigationButtonsTest, StandardFormsLineUpWithThePhoneAndTabletBars) {
  const kit::Image picture = kit::imageNamed("nav_right.png");
  struct Case {
    int type;
    // A missing title and an empty one are different cases: for type 0 on a tablet, none gives x =
    // -7 but "" gives 0.
    std::optional<std::string> title;
    bool onTablet;
    bool ownColour;
    // Expected x of the button inside its custom view.
    double x;
  };
  // Only two combinations shift the button, both on a tablet and without an own colour: type 0
  // with no title moves by -7, and type 1 with a non-empty title moves by -6. The other rows each
  // change one or more of these conditions and expect 0.
  const std::vector<Case> cases = {
      {0, std::nullopt, true, false, -7}, {0, "", true, false, 0},      {0, "返回", true, false, 0},
      {0, std::nullopt, false, false, 0}, {1, "确定", true, false, -6}, {1, "", true, false, 0},
      {1, std::nullopt, true, false, 0},  {1, "确定", false, false, 0}, {1, "确定", true, true, 0},
      {0, std::nullopt, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " title " << c.title.value_or("(none)") << " tablet "
                                    << c.onTablet << " own colour " << c.ownColour);
    // Set in every round, since the previous case's screen would otherwise still be in force.
    useScreen(c.onTablet ? tablet() : kit::ApplicationOptions{});
    // The two overloads differ in the colour argument, and passing one also switches off the
    // tablet shift.
    auto item = c.ownColour ? MyBarButtonItem::create(
                                  picture, picture, c.title, kit::Color::white(), {52, 30}, guard_, [] {}, c.type)
                            : MyBarButtonItem::create(
                                  picture, picture, c.title, {52, 30}, guard_, [] {}, c.type);
    // create can return null, as the invalid types below show, so stop before the item is
    // dereferenced.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->button()->frame(), (kit::Rect{c.x, 0, 52, 30}));
    // The shift applies to the button alone; the custom view keeps its origin and full size.
    EXPECT_EQ(item->customView()->frame(), (kit::Rect{0, 0, 52, 30}));
    EXPECT_EQ(item->buttonType(), c.type);
    EXPECT_EQ(item->lab()->textColor(), c.ownColour ? kit::Color::white() : kit::Color::rgb(51, 26, 0));
  }
  // The values just outside the valid types 0 and 1: both overloads refuse them with null.
  for (int type : {-1, 2}) {
    EXPECT_EQ(MyBarButtonItem::create(
                  picture, picture, "x", {52, 30}, guard_, [] {}, type),
              nullptr);
    EXPECT_EQ(MyBarButtonItem::create(
                  picture, picture, "x", kit::Color::white(), {52, 30}, guard_, [] {}, type),
              nullptr);
  }
}

TEST_F(NavigationButtonsTest, TitleShadowFollowsTheScreenMode) {
  const kit::Image picture = kit::imageNamed("nav_left.png");
  // The shadow drops half a point on the default phone screen and a full point on a tall phone or
  // a tablet.
  const std::vector<std::pair<kit::ApplicationOptions, double>> cases = {
      {{}, 0.5}, {{.tall = true}, 1.0}, {tablet(), 1.0}};
  for (const auto& [options, offset] : cases) {
    useScreen(options);
    auto item = MyBarButtonItem::create(picture, picture, "分类", {52, 30}, guard_, [] {});
    EXPECT_EQ(item->lab()->shadowOffset(), (kit::Size{0, offset}));
  }
}

TEST_F(NavigationButtonsTest, TitleViewMeasuresItsText) {
  // No text still yields a label, but one with an empty frame.
  auto none = MyBarButtonItem::titleView(std::nullopt);
  EXPECT_EQ(none->frame(), (kit::Rect{0, 0, 0, 0}));
  auto title = MyBarButtonItem::titleView(std::string("Lumora"));
  // The frame is exactly the measured text, with no padding, within a limit of 220 x 44 points.
  EXPECT_EQ(title->frame().size, kit::measureText("Lumora", kit::Font::system(20), {220, 44}));
  EXPECT_EQ(title->textColor(), kit::Color::grey(0.4));
  EXPECT_EQ(title->textAlignment(), kit::TextAlignment::Center);

  // Sixty wide letters overrun the phone's limit, so the width is held to 220. The same text on a
  // tablet passes 220 but stays within 500.
  const std::string longTitle(60, 'W');
  EXPECT_LE(MyBarButtonItem::titleView(longTitle)->frame().width(), 220);
  useScreen(tablet());
  EXPECT_GT(MyBarButtonItem::titleView(longTitle)->frame().width(), 220);
  EXPECT_LE(MyBarButtonItem::titleView(longTitle)->frame().width(), 500);
}

TEST_F(NavigationButtonsTest, ClassOperationsUseTheirPictures) {
  auto back = MyBarButtonItem::navLeftBarButtonItem(guard_, [] {});
  EXPECT_EQ(kit::imageName(back->button()->imageForState(kit::ControlState::Normal)), "leftNavbar.png");
  EXPECT_EQ(kit::imageName(back->button()->imageForState(kit::ControlState::Highlighted)), "leftNavbar_over.png");
  // No size is passed in, so the item takes that of its normal picture.
  EXPECT_EQ(back->customView()->frame().size, kit::imageSize(kit::imageNamed("leftNavbar.png")));
  EXPECT_EQ(back->lab()->text(), "");

  auto left = MyBarButtonItem::navLeftBarButtonItemWithTitle("分类", kit::Color::white(), guard_, [] {});
  EXPECT_EQ(kit::imageName(left->button()->imageForState(kit::ControlState::Normal)), "nav_left.png");
  EXPECT_EQ(left->lab()->textColor(), kit::Color::white());
  auto right = MyBarButtonItem::navRightBarButtonItemWithTitle("更多", guard_, [] {});
  EXPECT_EQ(kit::imageName(right->button()->imageForState(kit::ControlState::Highlighted)), "nav_right_over.png");
  EXPECT_EQ(right->buttonType(), MyBarButtonItem::kRightButton);
  EXPECT_EQ(right->lab()->text(), "更多");

  useScreen(tablet());
  auto tabletBack = MyBarButtonItem::navLeftBarButtonItem(guard_, [] {});
  EXPECT_EQ(kit::imageName(tabletBack->button()->imageForState(kit::ControlState::Normal)), "leftNavbar_ipad.png");
  // An untitled left button gets the same -7 shift as type 0 without a title in the table above.
  EXPECT_EQ(tabletBack->button()->frame().x(), -7);
}

TEST_F(NavigationButtonsTest, TapsReachTheTargetWhileItLives) {
  int taps = 0;
  // Held by pointer so that the target can be destroyed halfway through, which guard_ cannot be.
  auto target = std::make_unique<kit::LifeGuard>();
  auto item = MyBarButtonItem::navRightBarButtonItemWithTitle("管理", *target, [&] { ++taps; });
  kit::View& view = show(*item);
  ASSERT_TRUE(kit::simulate::tap(view));
  EXPECT_EQ(taps, 1);
  item->setButtonEnabled(false);
  // The tap still lands on the view, hence true, but a disabled button does not run its action.
  EXPECT_TRUE(kit::simulate::tap(view));
  EXPECT_EQ(taps, 1);
  item->setButtonEnabled(true);
  // Once the guard is gone the button can still be tapped, yet the action is dropped and the count
  // stays at 1.
  target.reset();
  ASSERT_TRUE(kit::simulate::tap(view));
  EXPECT_EQ(taps, 1);

  item->changeRightTitle("完成");
  item->btnAction();  // no delegate: nothing
  item->setDelegate(this);
  item->btnAction();
  // One entry only: the call made before setDelegate left no trace, and the title is the changed
  // one.
  EXPECT_EQ(delegateCalls, (std::vector<std::string>{"完成"}));
  view.removeFromSuperview();
}

TEST_F(NavigationButtonsTest, TitledPictureButtonAndPlainBarButton) {
  const kit::Image picture = kit::imageNamed("nav_left.png");
  int taps = 0;
  MyBarButtonItem titled(picture, "保存", {60, 30}, guard_, [&] { ++taps; });
  EXPECT_EQ(kit::imageName(titled.button()->backgroundImageForState(kit::ControlState::Normal)), "nav_left.png");
  // The label is inset 5 points on each side: 60 - 2 x 5 = 50.
  EXPECT_EQ(titled.lab()->frame(), (kit::Rect{5, 0, 50, 30}));
  EXPECT_EQ(titled.lab()->textColor(), kit::Color::rgb(37, 77, 76));
  ASSERT_TRUE(kit::simulate::tap(show(titled)));
  EXPECT_EQ(taps, 1);

  const kit::Size size = kit::imageSize(picture);
  MyBarButton plain(
      picture, guard_, [&] { ++taps; }, kit::ControlEvent::TouchUpInside);
  EXPECT_EQ(plain.frame(), (kit::Rect{{0, 0}, size}));
  // Without a title the button sits 3 points down in a frame of the picture's size; with a title,
  // below, it starts at 0.
  EXPECT_EQ(plain.button()->frame(), (kit::Rect{{0, 3}, size}));
  MyBarButton withTitle(
      picture, guard_, [&] { ++taps; }, kit::ControlEvent::TouchUpInside, "设置");
  EXPECT_EQ(withTitle.button()->frame(), (kit::Rect{{0, 0}, size}));
  EXPECT_EQ(withTitle.button()->tag(), MyBarButton::kButtonTag);
  EXPECT_EQ(withTitle.button()->titleForState(kit::ControlState::Normal), "设置");
}

}  // namespace

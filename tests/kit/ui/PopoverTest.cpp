// kit::Popover: placement beside the rectangle, the content's appearance, taps outside asking the
// delegate, dismissal by code, and the panel in tree dumps.

#include <gtest/gtest.h>

#include "kit/ui/Popover.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"

namespace uitest {
namespace {

class Content : public kit::ViewController {
 public:
  void viewWillAppear(bool) override { ++appeared; }
  void viewWillDisappear(bool) override { ++disappeared; }
  int appeared = 0, disappeared = 0;
};

class Delegate : public kit::PopoverDelegate {
 public:
  bool popoverControllerShouldDismissPopover(kit::Popover&) override {
    ++asked;
    return allow;
  }
  void popoverControllerDidDismissPopover(kit::Popover&) override { ++dismissed; }
  const kit::LifeGuard& lifeGuard() const { return guard; }
  bool allow = false;
  int asked = 0, dismissed = 0;
  kit::LifeGuard guard;
};

class PopoverTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    anchor_ = std::make_shared<kit::View>(kit::Rect{0, 20, 320, 460});
    window().addSubview(anchor_);
    content_ = std::make_shared<Content>();
    popover_ = std::make_unique<kit::Popover>(content_);
    popover_->setPopoverContentSize({200, 150});
    popover_->setDelegate(&delegate_);
  }
  void TearDown() override {
    popover_.reset();
    anchor_->removeFromSuperview();
    UiTest::TearDown();
  }
  std::shared_ptr<kit::View> anchor_;
  std::shared_ptr<Content> content_;
  std::unique_ptr<kit::Popover> popover_;
  Delegate delegate_;
};

TEST_F(PopoverTest, PlacesThePanelBesideTheRectangleWithinTheWindow) {
  struct Case {
    kit::Rect rect;
    unsigned allowed;
    kit::Rect frame;
    unsigned arrow;
  } cases[] = {
      {{10, 10, 100, 30}, kit::PopoverArrowDirection::Any, {10, 73, 200, 150}, kit::PopoverArrowDirection::Up},
      {{100, 400, 100, 30}, kit::PopoverArrowDirection::Any, {50, 257, 200, 150}, kit::PopoverArrowDirection::Down},
      {{0, 100, 40, 40}, kit::PopoverArrowDirection::Left, {53, 65, 200, 150}, kit::PopoverArrowDirection::Left},
  };
  for (const Case& c : cases) {
    popover_->presentPopoverFromRect(c.rect, *anchor_, c.allowed, false);
    EXPECT_EQ(popover_->popoverFrame(), c.frame);
    EXPECT_EQ(popover_->popoverArrowDirection(), c.arrow);
    popover_->dismissPopoverAnimated(false);
  }
  EXPECT_EQ(content_->appeared, 3);
  EXPECT_EQ(content_->disappeared, 3);
  EXPECT_EQ(delegate_.dismissed, 0);  // dismissing by code reports nothing
}

TEST_F(PopoverTest, ATapOutsideAsksTheDelegateATapInsideDoesNot) {
  popover_->presentPopoverFromRect({10, 10, 100, 30}, *anchor_, kit::PopoverArrowDirection::Any, true);
  EXPECT_EQ(content_->view().frame().size, (kit::Size{200, 150}));
  const std::string dump = window().dumpTree();
  EXPECT_NE(dump.find("PopoverBackgroundView"), std::string::npos);
  EXPECT_NE(dump.find("PopoverContainerView (10,73 200x150)"), std::string::npos);

  ASSERT_TRUE(testsupport::pastDoubleClick());  // a panel just shown takes no press
  ASSERT_TRUE(kit::simulate::tap(content_->view()));
  EXPECT_EQ(delegate_.asked, 0);
  kit::simulate::tapScreen({300, 470});
  EXPECT_EQ(delegate_.asked, 1);
  EXPECT_TRUE(popover_->isPopoverVisible());

  delegate_.allow = true;
  kit::simulate::tapScreen({300, 470});
  EXPECT_FALSE(popover_->isPopoverVisible());
  EXPECT_EQ(delegate_.dismissed, 1);
  EXPECT_EQ(window().dumpTree().find("PopoverBackgroundView"), std::string::npos);
}

TEST_F(PopoverTest, APopoverThatGoesTakesItsPanelWithIt) {
  popover_->presentPopoverFromRect({10, 10, 100, 30}, *anchor_, kit::PopoverArrowDirection::Any, false);
  popover_.reset();
  EXPECT_EQ(window().dumpTree().find("Popover"), std::string::npos);
  EXPECT_EQ(content_->disappeared, 1);
}

// A white panel over a white page: the page behind goes darker, a dark frame runs round the panel
// with its arrow towards the rectangle, and a shadow falls below it.
TEST_F(PopoverTest, ThePanelStandsApartFromAPageOfItsOwnColour) {
  anchor_->setBackgroundColor(kit::Color::white());
  content_->view().setBackgroundColor(kit::Color::white());
  auto pixelAt = [&](kit::Point p) {
    const kit::Image shot = window().renderImage();
    const auto pixels = shot.premultipliedPixels();
    const std::uint32_t argb =
        pixels[static_cast<std::size_t>(static_cast<int>(p.y) * shot.width() + static_cast<int>(p.x))];
    return static_cast<int>((argb >> 8) & 0xff);  // green: the page, frame and shadow are all grey
  };
  const kit::Point behind{300, 470};
  const int pageAlone = pixelAt(behind);
  popover_->presentPopoverFromRect({10, 10, 100, 30}, *anchor_, kit::PopoverArrowDirection::Any, false);
  const kit::Rect panel = popover_->popoverFrame();
  EXPECT_EQ(panel, (kit::Rect{10, 73, 200, 150}));
  EXPECT_LT(pixelAt(behind), pageAlone - 60);                             // dimmed
  EXPECT_GT(pixelAt({panel.midX(), panel.midY()}), 250);                  // the panel itself is not
  EXPECT_LT(pixelAt({panel.minX() - 3, panel.midY()}), 60);               // the frame's left side
  EXPECT_LT(pixelAt({60, panel.minY() - 8}), 60);                         // the arrow, under the rectangle
  EXPECT_LT(pixelAt({panel.midX(), panel.maxY() + 8}), pixelAt(behind));  // the shadow under the frame
  const kit::Rect framed = popover_->popoverFrameWithArrow();
  EXPECT_EQ(framed, (kit::Rect{4, 60, 212, 169}));
}

}  // namespace
}  // namespace uitest

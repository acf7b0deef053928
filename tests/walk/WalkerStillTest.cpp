// The walk's wait for a screen at rest (walk::Walker::waitForStill): a view still animating towards
// its new frame is not at rest, though its tree already reads as where it goes.

#include <gtest/gtest.h>

#include <memory>

#include "kit/ui/Animator.h"
#include "kit/ui/UiFixture.h"
#include "walk/Walker.h"

namespace {

class WalkerStillTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    kit::ui::Animator::shared().setInstant(false);  // offscreen animations are otherwise instant
  }
  void TearDown() override {
    kit::ui::Animator::shared().setInstant(true);
    if (box_) box_->removeFromSuperview();
    box_.reset();
    UiTest::TearDown();
  }

  std::shared_ptr<kit::View> box_;
};

TEST_F(WalkerStillTest, AViewAnimatingIsNotAtRest) {
  box_ = std::make_shared<kit::View>(kit::Rect{0, 0, 100, 100});
  window().addSubview(box_);
  kit::View::animate(0.5, [&] { box_->setFrame({0, 200, 100, 100}); });
  ASSERT_TRUE(kit::ui::Animator::shared().hasAny());
  walk::Walker walker(window());
  ASSERT_TRUE(walker.waitForStill("the moved box"));
  EXPECT_FALSE(kit::ui::Animator::shared().hasAny()) << "the box was still moving when the screen read as at rest";
}

}  // namespace

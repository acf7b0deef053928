// The slide switch: taps toggle it, drags complete the change only past their thresholds, and every
// setStatus tells the delegate.

#include "screens/CustomSwitch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"

namespace {

struct Recorder : CustomSwitchDelegate {
  void customSwitchSetStatus(unsigned status) override { told.push_back(status); }
  const kit::LifeGuard& lifeGuard() const { return guard; }
  std::vector<unsigned> told;
  kit::LifeGuard guard;
};

class CustomSwitchTest : public uitest::UiTest {
 protected:
  // A switch of 195 x 40 pictures (a travel of 155 points) at (20, 100) in the window.
  CustomSwitch& makeSwitch(unsigned arrange, unsigned status) {
    const kit::Image picture = kit::imageNamed("guidebtn.png");
    sw_ = CustomSwitch::initWithOnImage(picture, picture, arrange);
    if (status == CustomSwitch::kOn) sw_->setStatus(CustomSwitch::kOn);
    sw_->setDelegate(&recorder_);
    root_ = std::make_shared<kit::ViewController>();
    root_->view().addSubview(sw_);
    sw_->setFrame({20, 100, sw_->frame().width(), sw_->frame().height()});
    window().setRootViewController(root_);
    kit::simulate::layoutAll();
    return *sw_;
  }
  // A finger put on the pill 175 points in, where a button lies in every state, moved by dx.
  void dragBy(double dx) {
    const kit::Point from = sw_->convertPointTo({175, 20}, nullptr);
    EXPECT_TRUE(kit::simulate::drag(from, {from.x + dx, from.y}, 10, 0.3));
  }

  Recorder recorder_;
  std::shared_ptr<CustomSwitch> sw_;
  std::shared_ptr<kit::ViewController> root_;
};

TEST_F(CustomSwitchTest, TapsToggleAndTellTheDelegate) {
  CustomSwitch& sw = makeSwitch(0, CustomSwitch::kOff);
  ASSERT_DOUBLE_EQ(sw.minusTranslate(), 155);
  ASSERT_TRUE(kit::simulate::tapAt(sw, {175, 20}));
  EXPECT_EQ(sw.status(), CustomSwitch::kOn);
  ASSERT_TRUE(kit::simulate::tapAt(sw, {175, 20}));
  EXPECT_EQ(sw.status(), CustomSwitch::kOff);
  EXPECT_EQ(recorder_.told, (std::vector<unsigned>{1, 0}));
}

TEST_F(CustomSwitchTest, SameStateAgainExchangesTheButtonsAndStillTells) {
  CustomSwitch& sw = makeSwitch(1, CustomSwitch::kOff);
  const kit::View* front = sw.customSwitch()->subviews().back().get();
  sw.setStatus(CustomSwitch::kOff);
  EXPECT_NE(sw.customSwitch()->subviews().back().get(), front);
  EXPECT_EQ(recorder_.told, (std::vector<unsigned>{0}));
  EXPECT_DOUBLE_EQ(sw.onButton()->transform().tx, 0) << "nothing slides";
}

TEST_F(CustomSwitchTest, DragsCompleteOnlyPastAThirdLeftwardsAndHalfRightwards) {
  struct Case {
    unsigned arrange, from;
    double dx;
    unsigned to;
    double translation;
  };
  const Case cases[] = {
      {0, 0, -30, 0, 155}, {0, 0, -70, 1, 0},   {0, 0, 70, 0, 155},  // a rightward drag of an off switch counts not
      {0, 1, 50, 1, 0},    {0, 1, 100, 0, 155},                      //
      {1, 0, 50, 0, 0},    {1, 0, 100, 1, 155},                      //
      {1, 1, -30, 1, 155}, {1, 1, -70, 0, 0},
  };
  for (const Case& c : cases) {
    recorder_.told.clear();
    CustomSwitch& sw = makeSwitch(c.arrange, c.from);
    dragBy(c.dx);
    const std::string name = "arrange " + std::to_string(c.arrange) + " from " + std::to_string(c.from) + " by " +
                             std::to_string(static_cast<int>(c.dx));
    EXPECT_EQ(sw.status(), c.to) << name;
    EXPECT_DOUBLE_EQ(sw.onButton()->transform().tx, c.translation) << name;
    EXPECT_DOUBLE_EQ(sw.offButton()->transform().tx, c.translation) << name;
    if (c.to == c.from)
      EXPECT_TRUE(recorder_.told.empty()) << name;
    else
      EXPECT_EQ(recorder_.told, (std::vector<unsigned>{c.to})) << name;
  }
}

}  // namespace

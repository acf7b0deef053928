// The slide switch: taps toggle it, drags complete the change only past their thresholds, and every
// setStatus tells the delegate.

#include "screens/CustomSwitch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SwitchPicture.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"

namespace {

// Statuses are kept in the order they were told, repeats included, so comparing the whole vector
// checks both the number of calls and their sequence. The guard is declared last and is therefore
// destroyed first, while the vector is still there.
struct Recorder : CustomSwitchDelegate {
  void customSwitchSetStatus(unsigned status) override { told.push_back(status); }
  const kit::LifeGuard& lifeGuard() const { return guard; }
  std::vector<unsigned> told;
  kit::LifeGuard guard;
};

using switchtest::Shown;

class CustomSwitchTest : public uitest::UiTest {
 protected:
  // A switch of the shipped 60 x 29 pictures (each a whole pill: a travel of 60 points) at (20, 100).
  CustomSwitch& makeSwitch(unsigned arrange, unsigned status) {
    // Each call replaces the switch and its root, so a reference returned earlier is not for use
    // after the next call.
    sw_ = CustomSwitch::initWithOnImage(kit::imageNamed("switch_on.png"), kit::imageNamed("switch_off.png"), arrange);
    // The starting status is set before the delegate is attached. Otherwise a switch made on would
    // leave a 1 in the record, and cases that expect silence would fail.
    if (status == CustomSwitch::kOn) sw_->setStatus(CustomSwitch::kOn);
    sw_->setDelegate(&recorder_);
    root_ = std::make_shared<kit::ViewController>();
    root_->view().addSubview(sw_);
    // Only the origin changes here; the size stays the one the switch took at its making.
    sw_->setFrame({20, 100, sw_->frame().width(), sw_->frame().height()});
    window().setRootViewController(root_);
    kit::simulate::layoutAll();
    return *sw_;
  }
  // A finger put on the middle of the pill, where the shown picture lies in every state, moved by dx.
  void dragBy(double dx) {
    // The pill is 60 x 29, so {30, 14} is its middle in whole points. The drag is given in
    // converted coordinates, which is why makeSwitch must have placed the switch and laid it out
    // first.
    const kit::Point from = sw_->convertPointTo({30, 14}, nullptr);
    EXPECT_TRUE(kit::simulate::drag(from, {from.x + dx, from.y}, 10, 0.3));
  }
  // The state's picture covers the whole pill: both ends and the middle show it.
  void expectShows(unsigned status, const std::string& name) {
    EXPECT_TRUE(switchtest::showsAcross(*sw_, status == CustomSwitch::kOn ? Shown::On : Shown::Off)) << name;
  }

  Recorder recorder_;
  std::shared_ptr<CustomSwitch> sw_;
  std::shared_ptr<kit::ViewController> root_;
};

TEST_F(CustomSwitchTest, TapsToggleTellTheDelegateAndShowTheStatesPicture) {
  for (unsigned arrange : {0u, 1u}) {
    // One recorder serves both passes: without the clearing, the second would end with {1, 0, 1,
    // 0}.
    recorder_.told.clear();
    const std::string name = "arrange " + std::to_string(arrange);
    CustomSwitch& sw = makeSwitch(arrange, CustomSwitch::kOff);
    ASSERT_DOUBLE_EQ(sw.minusTranslate(), 60);
    expectShows(CustomSwitch::kOff, name);
    ASSERT_TRUE(kit::simulate::tapAt(sw, {30, 14}));
    EXPECT_EQ(sw.status(), CustomSwitch::kOn);
    expectShows(CustomSwitch::kOn, name);
    ASSERT_TRUE(kit::simulate::tapAt(sw, {30, 14}));
    EXPECT_EQ(sw.status(), CustomSwitch::kOff);
    expectShows(CustomSwitch::kOff, name);
    EXPECT_EQ(recorder_.told, (std::vector<unsigned>{1, 0})) << name;
  }
}

TEST_F(CustomSwitchTest, ASwitchMadeOnShowsOnFromItsFirstDrawing) {
  for (unsigned arrange : {0u, 1u}) {
    makeSwitch(arrange, CustomSwitch::kOn);
    expectShows(CustomSwitch::kOn, "arrange " + std::to_string(arrange));
  }
}

TEST_F(CustomSwitchTest, SameStateAgainExchangesTheButtonsAndStillTells) {
  CustomSwitch& sw = makeSwitch(1, CustomSwitch::kOff);
  // The last subview is the one drawn in front. The pointer is kept for comparison only.
  const kit::View* front = sw.customSwitch()->subviews().back().get();
  sw.setStatus(CustomSwitch::kOff);
  EXPECT_NE(sw.customSwitch()->subviews().back().get(), front);
  EXPECT_EQ(recorder_.told, (std::vector<unsigned>{0}));
  EXPECT_DOUBLE_EQ(sw.onButton()->transform().tx, 0) << "nothing slides";
  expectShows(CustomSwitch::kOff, "again");
}

// With a travel of 60, a leftward drag must pass 20 points and a rightward one 30. So -15 falls
// back and -40 completes, while 20 falls back and 45 completes.
TEST_F(CustomSwitchTest, DragsCompleteOnlyPastAThirdLeftwardsAndHalfRightwards) {
  struct Case {
    unsigned arrange, from;
    double dx;
    unsigned to;
    double translation;
  };
  // In arrangement 0 the buttons rest at 60 when off and at 0 when on; in arrangement 1 it is the
  // other way round. Hence a leftward drag turns the switch on in the first and off in the second.
  const Case cases[] = {
      {0, 0, -15, 0, 60}, {0, 0, -40, 1, 0}, {0, 0, 40, 0, 60},  // a rightward drag of an off switch counts not
      {0, 1, 20, 1, 0},   {0, 1, 45, 0, 60},                     //
      {1, 0, 20, 0, 0},   {1, 0, 45, 1, 60},                     //
      {1, 1, -15, 1, 60}, {1, 1, -40, 0, 0},
  };
  for (const Case& c : cases) {
    recorder_.told.clear();
    CustomSwitch& sw = makeSwitch(c.arrange, c.from);
    dragBy(c.dx);
    const std::string name = "arrange " + std::to_string(c.arrange) + " from " + std::to_string(c.from) + " by " +
                             std::to_string(static_cast<int>(c.dx));
    EXPECT_EQ(sw.status(), c.to) << name;
    // Both buttons carry the same translation, and a drag that falls short must bring them back to
    // the exact resting place.
    EXPECT_DOUBLE_EQ(sw.onButton()->transform().tx, c.translation) << name;
    EXPECT_DOUBLE_EQ(sw.offButton()->transform().tx, c.translation) << name;
    expectShows(c.to, name);
    // A drag that falls short tells nothing, unlike a direct setStatus with the same state.
    if (c.to == c.from)
      EXPECT_TRUE(recorder_.told.empty()) << name;
    else
      EXPECT_EQ(recorder_.told, (std::vector<unsigned>{c.to})) << name;
  }
}

}  // namespace

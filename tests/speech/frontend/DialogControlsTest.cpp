// The recognition dialog's small controls on their own: the level meter's steps, the waiting
// curve's line on a stepped clock, and the finish list's three choices tapped.
#include <gtest/gtest.h>

#include "kit/Clock.h"
#include "kit/LifeGuard.h"
#include "kit/ui/Button.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "speech/frontend/dialog/FinishListControl.h"
#include "speech/frontend/dialog/PaintCurveControl.h"
#include "speech/frontend/dialog/VolumeControl.h"
#include "support/Spin.h"

namespace {

using namespace std::chrono_literals;

// Drives each control through its public calls and reads the outcome back from its views or its
// delegate. The meter answers at once, so its case needs no waiting. The curve moves on ticks of
// the installed test clock, so its case steps that clock until the wanted number of points is
// there. The finish list is driven by simulated taps on buttons found by title, and the recorded
// choices show which callback ran.
class VolumeControlTest : public uitest::UiTest {};

TEST_F(VolumeControlTest, EachPercentShowsExactlyItsLevelPicture) {
  // Level 2 is never reached: 20 to 39 already show the third arc.
  const std::pair<int, int> steps[] = {{-10, 0}, {0, 0},  {5, 0},  {6, 1},  {19, 1},  {20, 3},
                                       {39, 3},  {40, 4}, {59, 4}, {60, 5}, {100, 5}, {250, 5}};
  auto meter = std::make_shared<VolumeControl>(kit::Rect{0, 0, 70, 60});
  for (const auto& [percent, level] : steps) {
    EXPECT_EQ(VolumeControl::levelForPercent(percent), level) << percent;
    meter->setVolume(percent);
    EXPECT_EQ(meter->volume(), level) << percent;
    // The microphone comes first and always shows; the level pictures follow, tagged 0 to 5.
    std::vector<int> shown;
    for (std::size_t i = 1; i < meter->subviews().size(); ++i)
      if (!meter->subviews()[i]->isHidden()) shown.push_back(meter->subviews()[i]->tag());
    EXPECT_FALSE(meter->subviews().front()->isHidden());
    // Comparing the whole list also catches a picture left visible from the step before: going
    // from 19 to 20 must hide picture 1 as well as show 3.
    EXPECT_EQ(shown, std::vector<int>{level}) << percent;
  }
}

class PaintCurveControlTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    kit::Clock::install(&clock_);
  }
  void TearDown() override {
    // The installed pointer refers to a member of this fixture, so it is taken back before the
    // fixture is destroyed.
    kit::Clock::install(nullptr);
    UiTest::TearDown();
  }
  kit::TestClock clock_;
};

TEST_F(PaintCurveControlTest, EveryTickAddsAPointFiveToTheRightAndPastTheEdgeTheLineStartsAgain) {
  // A width of 12 leaves room for x 0, 5 and 10 only, so the line wraps after three points.
  auto curve = std::make_shared<PaintCurveControl>(kit::Rect{0, 0, 12, 40});
  window().addSubview(curve);
  curve->stop();
  EXPECT_TRUE(curve->isHidden());
  curve->start();
  EXPECT_TRUE(curve->isRefreshing());
  EXPECT_FALSE(curve->isHidden());
  ASSERT_TRUE(
      testsupport::stepClockUntil(clock_, 100ms, [&] { return testsupport::seen(curve->points().size()) == 3; }));
  std::vector<double> xs;
  for (const kit::Point& p : curve->points()) {
    xs.push_back(p.x);
    EXPECT_GE(p.y, 0);
    EXPECT_LT(p.y, 40);
  }
  EXPECT_EQ(xs, (std::vector<double>{0, 5, 10}));
  // The pencil sits on the tip.
  EXPECT_EQ(curve->penImageView().frame().origin.x, 10);
  // The bottom edge of the pencil picture, its top plus its height, touches the last point.
  EXPECT_EQ(curve->penImageView().frame().origin.y + curve->penImageView().frame().size.height,
            curve->points().back().y);
  // x 15 lies past the 12-point edge: the next tick clears the view and starts from the left.
  ASSERT_TRUE(
      testsupport::stepClockUntil(clock_, 100ms, [&] { return testsupport::seen(curve->points().size()) == 1; }));
  // A count of one means the old points were dropped; a line that merely went on would hold four.
  EXPECT_EQ(curve->points().front().x, 0);

  curve->stop();
  EXPECT_TRUE(curve->isHidden());
  EXPECT_FALSE(curve->isRefreshing());
  EXPECT_TRUE(curve->points().empty());
  EXPECT_EQ(curve->xPosition(), 0u);
  curve->removeFromSuperview();
}

class FinishListControlTest : public uitest::UiTest {
 protected:
  class Choices : public FinishListControlDelegate {
   public:
    void onResay(FinishListControl&) override { chosen.push_back("resay"); }
    // Logged as "replay", after the row that triggers it, not after the callback's name.
    void onResumeRecord(FinishListControl&) override { chosen.push_back("replay"); }
    void onGet(FinishListControl&) override { chosen.push_back("get"); }
    const kit::LifeGuard& lifeGuard() const { return guard_; }
    std::vector<std::string> chosen;

   private:
    kit::LifeGuard guard_;
  };
};

TEST_F(FinishListControlTest, EachOfTheThreeRowsTellsTheDelegateItsChoice) {
  auto list = std::make_shared<FinishListControl>(kit::Rect{0, 0, 240, 120}, kit::Image());
  window().addSubview(list);
  auto choices = std::make_shared<Choices>();
  list->setDelegate(choices.get());
  // The titles mean "get the result again", "speak again" and "play back the recording"; the
  // expected choices follow this tapping order.
  for (const char* title : {"重新获取结果", "重新说话", "录音回放"}) {
    auto* row = uitest::findView<kit::Button>(
        *list, [&](kit::Button& b) { return b.titleForState(kit::ControlState::Normal) == title; });
    ASSERT_NE(row, nullptr) << title;
    EXPECT_EQ(row->frame().size.width, 240) << title;
    ASSERT_TRUE(kit::simulate::tap(*row)) << title;
  }
  EXPECT_EQ(choices->chosen, (std::vector<std::string>{"get", "resay", "replay"}));
  // Without a delegate a tap is only a tap.
  list->setDelegate(nullptr);
  auto* first = uitest::findView<kit::Button>(*list, [](kit::Button&) { return true; });
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(kit::simulate::tap(*first));
  // Still three entries, so the last tap did not reach the former delegate.
  EXPECT_EQ(choices->chosen.size(), 3u);
  list->removeFromSuperview();
}

}  // namespace

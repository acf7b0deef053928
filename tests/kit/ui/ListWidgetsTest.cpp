// The kit's list widgets: a table's side index, the count badge, and the long-press recogniser
// (its minimum duration stepped on a test clock, and recognition beside another recogniser).

#include <gtest/gtest.h>

#include "kit/Clock.h"
#include "kit/ui/BadgeView.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/SectionIndexView.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TableView.h"
#include "kit/ui/UiFixture.h"
#include "support/Spin.h"

namespace {

using testsupport::seen;
using testsupport::spinUntil;

// Drives three list widgets with simulated touches and checks the resulting frames, offsets and
// gesture states. The table test feeds a table from a small data source whose titles it can
// change, then taps the index the table built from them. The badge test needs no window, since a
// badge takes its size from its text and scale. The long-press tests share a fixture that puts a
// button inside a larger view and swaps in a clock moved by hand, so each one touches down,
// advances the clock, lets timers run, and lifts.
class Sections : public kit::TableViewDataSource, public kit::SectionIndexDataSource {
 public:
  int numberOfSections(kit::TableView&) override { return 3; }
  int numberOfRows(kit::TableView&, int) override { return 20; }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath) override {
    return std::make_shared<kit::TableViewCell>();
  }
  std::vector<std::string> sectionIndexTitles(kit::TableView&) override { return titles; }
  const kit::LifeGuard& lifeGuard() const { return guard; }
  std::vector<std::string> titles{"A", "B", "#"};
  kit::LifeGuard guard;
};

class SectionIndexViewTest : public uitest::UiTest {};

TEST_F(SectionIndexViewTest, TitlesFollowTheDataSourceAndATouchShowsTheirSection) {
  Sections sections;
  auto table = std::make_shared<kit::TableView>(kit::Rect{0, 0, 320, 400});
  window().addSubview(table);
  table->setDataSource(&sections);
  kit::simulate::layoutAll();
  EXPECT_EQ(kit::sectionIndexTitles(*table), (std::vector<std::string>{"A", "B", "#"}));

  kit::SectionIndexView* index = nullptr;
  // The table adds the index itself, so the test finds it by type among the direct subviews; the
  // raw pointer stays owned by the table.
  for (const auto& sub : table->subviews())
    if (auto* found = dynamic_cast<kit::SectionIndexView*>(sub.get())) index = found;
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->frame().x(), 320 - kit::SectionIndexView::kWidth);
  // Three titles share the height, so the middle falls in the second third: title 1, counting from
  // 0, which must scroll to header 1.
  ASSERT_TRUE(kit::simulate::tapAt(*index, {8, index->bounds().height() / 2}));  // "B" in the middle
  EXPECT_DOUBLE_EQ(table->contentOffset().y, table->rectForHeader(1).y());
  // The index is a subview of what scrolls, so its frame has to move down by the offset to look
  // still.
  EXPECT_DOUBLE_EQ(index->frame().y(), table->contentOffset().y);  // it stays where it is shown

  sections.titles.clear();
  table->reloadData();
  EXPECT_TRUE(kit::sectionIndexTitles(*table).empty());
  window().setRootViewController(nullptr);
  // Out of the window, the table is held by the local pointer, which is declared after `sections`
  // and so released before it.
  table->removeFromSuperview();
}

TEST(BadgeViewTest, SizeFollowsTextAndScale) {
  kit::BadgeView small("3", kit::Color::white(), kit::Color::rgb(212, 67, 85), true, kit::Color::white(), 0.9, false);
  EXPECT_DOUBLE_EQ(small.frame().height(), kit::BadgeView::kHeight * 0.9);
  EXPECT_DOUBLE_EQ(small.frame().width(), small.frame().height());  // one digit: a circle
  kit::BadgeView wide("1288", kit::Color::white(), kit::Color::red(), true, kit::Color::white(), 1.0, false);
  EXPECT_GT(wide.frame().width(), wide.frame().height());
  EXPECT_FALSE(wide.isUserInteractionEnabled());
  wide.setBadgeText("2");
  // At scale 1.0 a single digit is kHeight wide again, so setting the text must shrink the frame
  // from its four-digit width.
  EXPECT_DOUBLE_EQ(wide.frame().width(), kit::BadgeView::kHeight);
  EXPECT_NE(wide.dumpTree().find("badge=2"), std::string::npos);
}

class LongPressGestureRecognizerTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    kit::Clock::install(&clock_);
    outer_ = std::make_shared<kit::View>(kit::Rect{0, 100, 320, 200});
    button_ = std::make_shared<kit::Button>(kit::Rect{100, 50, 80, 40});
    button_->addAction(kit::ControlEvent::TouchUpInside, [this](kit::Control&) { ++taps_; });
    outer_->addSubview(button_);
    window().addSubview(outer_);
  }
  void TearDown() override {
    outer_->removeFromSuperview();
    // The installed clock is a member of this fixture, so it has to be uninstalled before the
    // fixture is destroyed.
    kit::Clock::install(nullptr);
    UiTest::TearDown();
  }
  std::shared_ptr<kit::LongPressGestureRecognizer> press(kit::View& on, std::vector<kit::GestureState>& seen) {
    auto recogniser = std::make_shared<kit::LongPressGestureRecognizer>(
        [&seen](kit::GestureRecognizer& g) { seen.push_back(g.state()); });
    recogniser->setMinimumPressDuration(1.5);
    on.addGestureRecognizer(recogniser);
    return recogniser;
  }

  kit::TestClock clock_;
  std::shared_ptr<kit::View> outer_;
  std::shared_ptr<kit::Button> button_;
  int taps_ = 0;
};

TEST_F(LongPressGestureRecognizerTest, BeginsOnceTheClockPassesTheMinimumAndKeepsTheTapFromTheButton) {
  std::vector<kit::GestureState> seen;
  press(*button_, seen);
  ASSERT_TRUE(kit::simulate::touchDown(*button_));
  clock_.advance(std::chrono::milliseconds(1400));
  ASSERT_TRUE(testsupport::timersTurned());  // the press looked at the clock, 100 ms short of the minimum
  EXPECT_TRUE(seen.empty());
  // 1400 + 100 is exactly the 1500 ms minimum, so reaching it is enough to begin.
  clock_.advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(spinUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen.front(), kit::GestureState::Began);
  kit::simulate::lift();
  EXPECT_EQ(seen.back(), kit::GestureState::Ended);
  EXPECT_EQ(taps_, 0);
}

TEST_F(LongPressGestureRecognizerTest, AShortPressIsATap) {
  std::vector<kit::GestureState> seen;
  press(*button_, seen);
  ASSERT_TRUE(kit::simulate::touchDown(*button_));
  clock_.advance(std::chrono::milliseconds(1000));
  kit::simulate::lift();
  ASSERT_TRUE(testsupport::timersTurned());  // a long press that did not end with the lift would begin now
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(taps_, 1);
}

TEST_F(LongPressGestureRecognizerTest, TwoRecognisersShareThePressOnlyWhenTheirDelegateAllowsIt) {
  for (bool together : {false, true}) {
    SCOPED_TRACE(together);
    std::vector<kit::GestureState> inner, outer;
    auto first = press(*button_, inner);
    auto second = press(*outer_, outer);
    // Only the button's recogniser gets a delegate answer, so one side's consent must be enough
    // for both to begin.
    first->shouldRecognizeSimultaneously = [together](kit::GestureRecognizer&) { return together; };
    ASSERT_TRUE(kit::simulate::touchDown(*button_));
    clock_.advance(std::chrono::milliseconds(1600));
    // Counts recognisers that reported anything, not states: Began and Ended from one still make
    // 1.
    const auto recognised = [&] { return (inner.empty() ? 0 : 1) + (outer.empty() ? 0 : 1); };
    ASSERT_TRUE(spinUntil([&] { return seen(recognised()) == (together ? 2 : 1); }));
    if (!together) {
      ASSERT_TRUE(testsupport::timersTurned());  // the other one does not begin as well
    }
    kit::simulate::lift();
    EXPECT_EQ(recognised(), together ? 2 : 1);
    // Both go before the next pass, which adds two new ones, and before the vectors they write to
    // leave scope.
    button_->removeGestureRecognizer(first.get());
    outer_->removeGestureRecognizer(second.get());
  }
}

}  // namespace

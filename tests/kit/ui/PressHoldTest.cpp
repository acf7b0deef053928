// kit/ui/PressHold: a double click chooses nothing. A chooser opened by a press (a popover, an action
// sheet on the phone and the tablet, an alert with a choice) drops the second click of a double click
// that lands on it, and takes a click once the desktop's double-click interval has passed; an alert
// with a lone OK, which chooses nothing, takes it at once. Time runs on a test clock.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Popover.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "support/InstalledTestClock.h"
#include "support/PastDoubleClick.h"

namespace uitest {
namespace {

using std::chrono::milliseconds;

// Where a view's middle lies on the screen.
kit::Point middleOnScreen(const kit::View& view) {
  const kit::Rect inWindow = view.convertRectTo(view.bounds(), nullptr);
  const kit::Rect window = view.window()->frame();
  return inWindow.offsetBy(window.x(), window.y()).center();
}

class PressHoldTest : public UiTest, public kit::PopoverDelegate {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    clock_.emplace();
    // The opener covers the window, so a double click anywhere on it opens the chooser once and
    // lands its second click on whatever of the chooser lies there.
    opener_ = std::make_shared<kit::Button>(window().bounds());
    opener_->addAction(kit::ControlEvent::TouchUpInside, window().lifeGuard(), [this](kit::Control&) {
      ++opened_;
      show_();
    });
    window().addSubview(opener_);
  }
  void TearDown() override {
    closeChooser();
    opener_->removeFromSuperview();
    kit::Application::shared()->setOptions({});
    clock_.reset();
    UiTest::TearDown();
  }

  void popoverControllerDidDismissPopover(kit::Popover&) override { chosen_.push_back("closed"); }

 public:
  const kit::LifeGuard& lifeGuard() const { return guard_; }

 protected:
  void showPopover() {
    auto content = std::make_shared<kit::ViewController>();
    auto choice = std::make_shared<kit::Button>(kit::Rect{50, 50, 100, 50});
    choice->setTitle("选");
    choice->addAction(kit::ControlEvent::TouchUpInside, window().lifeGuard(),
                      [this](kit::Control&) { chosen_.push_back("选"); });
    content->view().addSubview(choice);
    popover_ = std::make_unique<kit::Popover>(content);
    popover_->setPopoverContentSize({200, 150});
    popover_->setDelegate(this);
    popover_->presentPopoverFromRect({100, 10, 100, 30}, window(), kit::PopoverArrowDirection::Any, false);
  }
  void showSheet() {
    sheet_ = kit::ActionSheet::make("", nullptr, "取消", "", {"确定"});
    sheet_->onClick = [this](kit::ActionSheet& sheet, int index) { chosen_.push_back(sheet.buttonTitle(index)); };
    sheet_->showInView(&window());
  }
  void showAlert(std::vector<std::string> others) {
    alert_ = kit::AlertView::make("提示", "", nullptr, "确定", std::move(others));
    alert_->onClick = [this](kit::AlertView& alert, int index) { chosen_.push_back(alert.buttonTitle(index)); };
    alert_->show();
  }
  void closeChooser() {
    if (popover_) popover_->dismissPopoverAnimated(false);
    popover_.reset();
    if (sheet_) sheet_->dismissWithClickedButtonIndex(sheet_->cancelButtonIndex());
    sheet_.reset();
    if (alert_) alert_->dismissWithClickedButtonIndex(alert_->cancelButtonIndex());
    alert_.reset();
  }
  bool chooserShown() const {
    return (popover_ && popover_->isPopoverVisible()) || (sheet_ && sheet_->isVisible()) ||
           (alert_ && alert_->isVisible());
  }

  std::optional<testsupport::InstalledTestClock> clock_;
  std::shared_ptr<kit::Button> opener_;
  std::function<void()> show_;
  int opened_ = 0;
  std::vector<std::string> chosen_;
  std::unique_ptr<kit::Popover> popover_;
  std::shared_ptr<kit::ActionSheet> sheet_;
  std::shared_ptr<kit::AlertView> alert_;
  kit::LifeGuard guard_;
};

TEST_F(PressHoldTest, ADoubleClickOnTheOpenerOpensTheChooserOnceAndChoosesNothing) {
  struct Case {
    const char* name;
    kit::Idiom idiom;
    std::function<void()> show;
    // Where on the screen a click chooses, with the chooser shown.
    std::function<kit::Point()> choice;
    const char* choiceMade;
    bool holds;  // whether the second click of the double click is dropped
  };
  auto beside = [](const kit::Rect& panel) { return kit::Point{panel.x() / 2, panel.midY()}; };
  const Case cases[] = {
      {"popover's button", kit::Idiom::Phone, [this] { showPopover(); },
       [this] { return middleOnScreen(*findButton(popover_->contentViewController().view(), "选")); }, "选", true},
      {"beside the popover", kit::Idiom::Phone, [this] { showPopover(); },
       [this] {
         return kit::Point{20, popover_->popoverFrame().maxY() + 40};
       },
       "closed", true},
      {"phone sheet's button", kit::Idiom::Phone, [this] { showSheet(); },
       [this] { return middleOnScreen(*findButton(*sheet_, "确定")); }, "确定", true},
      {"beside the tablet sheet", kit::Idiom::Tablet, [this] { showSheet(); },
       [&, this] { return beside(sheet_->panelFrame()); }, "取消", true},
      {"alert with a choice", kit::Idiom::Phone, [this] { showAlert({"删除"}); },
       [this] { return middleOnScreen(*findButton(*alert_, "删除")); }, "删除", true},
      {"alert with a lone OK", kit::Idiom::Phone, [this] { showAlert({}); },
       [this] { return middleOnScreen(*findButton(*alert_, "确定")); }, "确定", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::Application::shared()->setOptions({.idiom = c.idiom});
    show_ = c.show;
    // Where the choice lies, from a chooser opened by code and closed again.
    c.show();
    kit::simulate::layoutAll();
    const kit::Point at = c.choice();
    closeChooser();
    chosen_.clear();
    opened_ = 0;
    ASSERT_TRUE(testsupport::pastDoubleClick());

    kit::simulate::tapScreen(at);
    kit::simulate::tapScreen(at);
    EXPECT_EQ(opened_, 1);
    if (!c.holds) {
      EXPECT_EQ(chosen_, std::vector<std::string>{c.choiceMade});
      closeChooser();
      continue;
    }
    EXPECT_TRUE(chosen_.empty());
    EXPECT_TRUE(chooserShown());
    EXPECT_TRUE(kit::anyPressesHeld());

    clock_->advance(kit::doubleClickInterval() - milliseconds(1));
    kit::simulate::tapScreen(at);
    EXPECT_TRUE(chosen_.empty()) << "still within the interval";
    clock_->advance(milliseconds(2));
    kit::simulate::tapScreen(at);
    EXPECT_EQ(chosen_, std::vector<std::string>{c.choiceMade}) << "a click after the interval chooses";
    EXPECT_EQ(opened_, 1);
    closeChooser();
  }
}

}  // namespace
}  // namespace uitest

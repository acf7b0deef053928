// The shared composer state and the log-in form widgets.

#include <gtest/gtest.h>

#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/UiFixture.h"
#include "kit/ui/Simulate.h"
#include "share/LoginInputRectView.h"
#include "share/LoginTypeActionSheet.h"
#include "share/LoginTypeButton.h"
#include "share/WeiboShared.h"
#include "support/Spin.h"

namespace {

// Fills, clears and reads back the one WeiboShared object, then drives the log-in sheet and input
// row as a user would. That object outlives a test, so the expectations on its first values hold
// while nothing earlier in the process has changed it. The widget tests share a fixture that is
// also the sheet's delegate: a picked row is reported into the fixture's own fields, which the
// test reads afterwards.
class WeiboSharedTest : public ::testing::Test {};

TEST_F(WeiboSharedTest, OneInstanceWhoseClearedValuesDifferFromItsFirst) {
  auto& shared = WeiboShared::sharedData();
  EXPECT_EQ(&shared, &WeiboShared::sharedData());
  EXPECT_EQ(shared.sharePicName(), "PI000000000000000000-13-000000");
  EXPECT_EQ(shared.foodSendSourceType(), 0);
  EXPECT_FALSE(shared.content());
  shared.setContent("text");
  shared.setAtfriends(std::vector<std::string>{"@a"});
  shared.setNeedSaveImage(true);
  shared.setTopicId("t");
  shared.clear();
  EXPECT_EQ(shared.sharePicName(), "FI000000000000000000-13-000000");
  EXPECT_EQ(shared.foodSendSourceType(), 2);
  EXPECT_FALSE(shared.content());
  EXPECT_FALSE(shared.atfriends());
  EXPECT_FALSE(shared.needSaveImage());
  EXPECT_FALSE(shared.topicId());
}

class LoginWidgetsTest : public uitest::UiTest, public SwitchLoginTypeDelegate {
 public:
  // Notes the sheet's visibility at the moment of the call, since looking after didSelectRow
  // returns could not tell which came first.
  void DidSwitchLoginType(int row) override {
    told.push_back(row);
    sheetVisibleWhenTold = sheet_ && sheet_->isVisible();
  }
  const kit::LifeGuard& lifeGuard() const { return guard_; }

 protected:
  std::vector<int> told;
  // Starts as true so that a delegate that is not called cannot pass for one told after the sheet
  // went away.
  bool sheetVisibleWhenTold = true;
  std::shared_ptr<LoginTypeActionSheet> sheet_;
  kit::LifeGuard guard_;
};

TEST_F(LoginWidgetsTest, TheSheetGrowsBySpacersForItsHeight) {
  // The step lies between 89 and 90. Heights below 44 are accepted too: 40 leaves a table height
  // of -4 and 10 leaves -34, so the frame must keep a negative height as given.
  for (auto [height, spacers] : std::vector<std::pair<double, int>>{{89, 0}, {90, 1}, {190, 3}, {40, 0}, {10, 0}}) {
    LoginTypeActionSheet sheet(height, "登录方式");
    EXPECT_EQ(sheet.numberOfButtons(), spacers) << height;
    for (int i = 0; i < spacers; ++i) EXPECT_EQ(sheet.buttonTitle(i), " ");
    EXPECT_EQ(sheet.tableView().frame().height(), height - 44);
  }
}

TEST_F(LoginWidgetsTest, PickingARowTellsTheDelegateAfterTheSheetIsGone) {
  sheet_ = std::make_shared<LoginTypeActionSheet>(190, "登录方式");
  sheet_->setDelegate(this);
  sheet_->showInView(&window());
  ASSERT_TRUE(sheet_->isVisible());
  EXPECT_EQ(sheet_->items(), (std::vector<std::string>{"用户名/Email", "VANU号"}));
  auto cell = sheet_->cellForRow(sheet_->tableView(), {0, 1});
  EXPECT_EQ(cell->textLabel().text(), "VANU号");
  sheet_->didSelectRow(sheet_->tableView(), {0, 1});
  EXPECT_EQ(told, std::vector<int>{1});
  EXPECT_FALSE(sheetVisibleWhenTold);

  auto quiet = std::make_shared<LoginTypeActionSheet>(90, "t");
  quiet->showInView(&window());
  quiet->done();
  EXPECT_FALSE(quiet->isVisible());
  EXPECT_EQ(told, std::vector<int>{1});  // done and cancel only dismiss
}

TEST_F(LoginWidgetsTest, TheInputRowAndTheTypeButton) {
  LoginInputRectView row(kit::Rect(10, 10, 300, 38));
  row.setupLabelAndTextfield("账号", "请输入", 5);
  EXPECT_EQ(row.label().text(), "账号");
  EXPECT_EQ(row.textfield().returnKeyType(), kit::ReturnKeyType::Done);
  // The field takes what the label leaves of the row: 65 + 235 = 300 here, and 120 + 180 = 300 for
  // the row with a type button.
  EXPECT_EQ(row.textfield().frame(), kit::Rect(65, 0, 235, 38));
  auto shown = std::make_shared<LoginInputRectView>(kit::Rect(10, 60, 300, 38));
  window().addSubview(shown);
  LoginInputRectView& other = *shown;
  int taps = 0;
  other.setupTypeBtnWithTitle(
      "VANU号", guard_, [&] { ++taps; }, "号码", 6);
  EXPECT_EQ(other.textfield().returnKeyType(), kit::ReturnKeyType::Next);
  EXPECT_EQ(other.textfield().frame(), kit::Rect(120, 0, 180, 38));
  // The cast gives null both for a missing tag and for a view of another type, so the assertion
  // below covers either.
  auto* title = dynamic_cast<kit::Label*>(other.typeBtn()->viewWithTag(LoginTypeButton::kLabelTag));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "VANU号");
  auto* button = dynamic_cast<kit::Control*>(other.typeBtn()->viewWithTag(LoginTypeButton::kButtonTag));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*button));
  EXPECT_EQ(taps, 1);
  // The label found before the change is read again, so setTitle has to update that label and not
  // put a new one in its place.
  other.typeBtn()->setTitle("用户名/Email");
  EXPECT_EQ(title->text(), "用户名/Email");
}

}  // namespace

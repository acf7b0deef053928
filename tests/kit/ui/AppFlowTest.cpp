// A small app built the way the screens are: tabs holding navigation stacks, a long recipe table,
// a pushed detail screen with an alert, edit-mode deletion; checked through the view tree.

#include <gtest/gtest.h>

#include <filesystem>

#include "kit/ui/UiFixture.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Simulate.h"
#include "support/Spin.h"

namespace {

using namespace kit;

// Drives a two-tab app with simulated taps and checks the view tree, the alert log and the row
// data afterwards. The fixture puts a 300-row list in a navigation stack under the first tab.
// Tapping a row pushes a detail screen whose button raises an alert, and the alert's answer
// returns to that screen as a delegate call that writes its status label. The list screen is the
// data source and delegate of its own table, so names_ and the table's rows have to change
// together. Tests read table_ and status_ directly, and both are null until their screen's
// viewDidLoad has run.
class DetailScreen : public ViewController, public AlertViewDelegate {
 public:
  explicit DetailScreen(std::string name) : name_(std::move(name)) {
    setTitle(name_);
    setHidesBottomBarWhenPushed(true);
  }

  void viewDidLoad() override {
    auto label = std::make_shared<Label>(Rect{10, 20, 300, 60});
    label->setText(name_ + "：先把鸡蛋打散，加少许盐，再下锅翻炒至金黄。");
    // Zero means no line limit. The 22 full-width characters after the name need about 352 points
    // at size 16, more than the label's 300, so the text has to wrap.
    label->setNumberOfLines(0);
    label->setFont(Font::system(16));
    label->setTextColor(Color::grey(0.2));
    view().addSubview(label);
    status_ = std::make_shared<Label>(Rect{10, 100, 300, 30});
    view().addSubview(status_);
    auto remove = std::make_shared<Button>(Rect{110, 150, 100, 40}, ButtonType::RoundedRect);
    remove->setTitle("删除");
    // The lambda holds a plain this, so the action is registered with the screen's lifeGuard().
    remove->addAction(ControlEvent::TouchUpInside, lifeGuard(), [this](Control&) {
      auto alert = AlertView::make("确定删除?", "", this, "取消", {"确定"});
      // alertViewClickedButton checks this tag before it acts, and the flow test reads it back
      // from shownLog().
      alert->setTag(7);
      alert->show();
    });
    view().addSubview(remove);
  }

  // Tag and button must both match, so answering with "取消" leaves the status label as it was.
  void alertViewClickedButton(AlertView& alert, int index) override {
    if (alert.tag() == 7 && index == alert.firstOtherButtonIndex()) status_->setText("已删除");
  }

  std::shared_ptr<Label> status_;

 private:
  std::string name_;
};

class RecipeListScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  explicit RecipeListScreen(int rows) {
    // Each name keeps its starting number, so a test can tell which row went: once row 0 is
    // erased, row 0 reads "菜谱 #1".
    for (int i = 0; i < rows; ++i) names_.push_back("菜谱 #" + std::to_string(i));
    // The pushed detail screen's back button shows this title, and the flow test finds the button
    // by it.
    setTitle("菜谱");
    tabBarItem().title = "菜谱";
  }

  void viewDidLoad() override {
    table_ = std::make_shared<TableView>(view().bounds());
    // The frame above is only the view's size at load time; the flexible mask lets the table
    // follow when the bars change that size.
    table_->setAutoresizingMask(Autoresizing::FlexibleSize);
    table_->setDataSource(this);
    table_->setDelegate(this);
    view().addSubview(table_);
    // The handler reads isEditing() at each tap, so the same button both enters and leaves edit
    // mode.
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
        "管理", BarButtonItemStyle::Plain, [this] { table_->setEditing(!table_->isEditing(), true); }));
  }

  int numberOfRows(TableView&, int) override { return static_cast<int>(names_.size()); }
  std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
    auto cell = t.dequeueReusableCell("recipe");
    // Only what is the same for every row is set here, since a reused cell skips this block.
    if (!cell) {
      cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "recipe");
      cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
      cell->textLabel().setFont(Font::system(16));
    }
    // Set for new and reused cells alike, because a reused one may still carry the text of an
    // earlier row.
    cell->textLabel().setText(names_[static_cast<std::size_t>(ip.row)]);
    return cell;
  }
  bool supportsEditing(TableView&) override { return true; }
  void commitEditing(TableView& t, TableViewCellEditingStyle, IndexPath ip) override {
    // The name goes before deleteRows, so that numberOfRows already answers with the new count
    // (300 becomes 299) when the table takes the row out.
    names_.erase(names_.begin() + ip.row);
    t.deleteRows({ip}, TableViewRowAnimation::Top);
  }
  void didSelectRow(TableView& t, IndexPath ip) override {
    // Without this the row would still be selected when the user comes back from the detail
    // screen. The next line needs the screen to be inside a navigation stack.
    t.deselectRow(ip, true);
    navigationController()->pushViewController(std::make_shared<DetailScreen>(names_[static_cast<std::size_t>(ip.row)]),
                                               true);
  }

  std::shared_ptr<TableView> table_;
  std::vector<std::string> names_;
};

class AppFlowTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    list_ = std::make_shared<RecipeListScreen>(300);
    listNav_ = std::make_shared<NavigationController>(list_);
    auto other = std::make_shared<ViewController>();
    other->setTitle("收藏");
    other->tabBarItem().title = "收藏";
    auto otherNav = std::make_shared<NavigationController>(other);
    tabs_ = std::make_shared<TabBarController>();
    // The order here gives the tab indexes: the recipe list is 0 and "收藏" is 1.
    tabs_->setViewControllers({listNav_, otherNav});
    window().setRootViewController(tabs_);
    // Settles the frames before a test counts visible cells or taps anything.
    simulate::layoutAll();
  }

  std::shared_ptr<RecipeListScreen> list_;
  std::shared_ptr<NavigationController> listNav_;
  std::shared_ptr<TabBarController> tabs_;
};

TEST_F(AppFlowTest, TapPushesBackPopsEditDeletesAlertAnswers) {
  TableView& table = *list_->table_;
  ASSERT_EQ(table.numberOfRows(0), 300);
  // 460 - 44 bar - 49 tab bar = 367 points of table: rows 0..8 show.
  EXPECT_EQ(table.visibleCells().size(), 9u);

  // Tapping a row pushes its detail screen over the whole tab (the tab bar hides).
  ASSERT_TRUE(simulate::tap(*table.cellForRow({0, 2})));
  ASSERT_EQ(listNav_->viewControllers().size(), 2u);
  // A plain pointer into the stack, not to be used once the back button has popped the screen.
  auto* detail = dynamic_cast<DetailScreen*>(listNav_->topViewController());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->title(), "菜谱 #2");
  EXPECT_TRUE(tabs_->isTabBarHidden());
  EXPECT_FALSE(table.indexPathForSelectedRow().has_value());

  // The alert is answered ahead of time with its "确定" button.
  AlertView::queueAnswer(1);
  ASSERT_TRUE(simulate::tap(*uitest::findButton(detail->view(), "删除")));
  ASSERT_EQ(AlertView::shownLog().size(), 1u);
  EXPECT_EQ(AlertView::shownLog()[0].title, "确定删除?");
  EXPECT_EQ(AlertView::shownLog()[0].tag, 7);
  // The queued answer need not have arrived when the tap returns, so the loop runs until the label
  // changes.
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(detail->status_->text()) == "已删除"; }));
  EXPECT_TRUE(AlertView::visibleAlerts().empty());

  // The back button pops the detail screen and brings the tab bar back.
  auto* back = uitest::findButton(listNav_->navigationBar(), "菜谱");
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(simulate::tap(*back));
  EXPECT_EQ(listNav_->viewControllers().size(), 1u);
  EXPECT_FALSE(tabs_->isTabBarHidden());

  // Edit mode: the row's minus shows the delete button; pressing it deletes the row.
  ASSERT_TRUE(simulate::tap(*uitest::findButton(listNav_->navigationBar(), "管理")));
  ASSERT_TRUE(table.isEditing());
  TableViewCell* first = table.cellForRow({0, 0});
  // Asks for a button sitting directly on the cell, which passes over buttons nested deeper in it.
  auto* minus = uitest::findView<Button>(*first, [&](Button& b) { return b.superview() == first; });
  ASSERT_NE(minus, nullptr);
  ASSERT_TRUE(simulate::tap(*minus));
  // The minus only reveals the confirmation; commitEditing runs when "删除" is pressed.
  ASSERT_TRUE(first->showsDeleteConfirmation());
  ASSERT_TRUE(Screen::snapshot(outputPath("app_flow_editing.png")));
  ASSERT_TRUE(simulate::tap(*uitest::findButton(*first, "删除")));
  EXPECT_EQ(table.numberOfRows(0), 299);
  // The cell is asked for again because first belonged to the deleted row.
  EXPECT_EQ(table.cellForRow({0, 0})->textLabel().text(), "菜谱 #1");
  EXPECT_EQ(list_->names_.front(), "菜谱 #1");

  ASSERT_TRUE(simulate::tap(*uitest::findButton(listNav_->navigationBar(), "管理")));
  EXPECT_FALSE(table.isEditing());

  // The tree is dumped with the detail screen popped, one row deleted and edit mode off; the
  // expected file describes that state. An empty diff means a match.
  const std::string diff = simulate::compareWithFile(window().dumpTree(), expectedPath("kit/ui/expected/app_flow.txt"));
  EXPECT_TRUE(diff.empty()) << diff;
}

TEST_F(AppFlowTest, SwitchingTabsShowsTheOtherStack) {
  auto* bar = &tabs_->tabBar();
  auto* second = uitest::findButton(*bar, "收藏");
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(simulate::tap(*second));
  EXPECT_EQ(tabs_->selectedIndex(), 1);
  // The list's view leaves the window when its tab is not selected, though list_ keeps the screen
  // alive.
  EXPECT_EQ(list_->view().window(), nullptr);
  EXPECT_TRUE(second->isSelected());
}

// No answer is queued here, so unlike in the flow test the alert stays up until a button is
// tapped.
TEST_F(AppFlowTest, AnAlertWaitsForATapOnItsButtons) {
  ASSERT_TRUE(simulate::tap(*list_->table_->cellForRow({0, 1})));
  auto* detail = dynamic_cast<DetailScreen*>(listNav_->topViewController());
  ASSERT_TRUE(simulate::tap(*uitest::findButton(detail->view(), "删除")));
  ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
  AlertView& alert = *AlertView::visibleAlerts().front();
  EXPECT_EQ(alert.buttonTitle(alert.cancelButtonIndex()), "取消");
  ASSERT_TRUE(Screen::snapshot(outputPath("app_flow_alert.png")));
  // The screen under the alert takes no touches while it shows: no second alert.
  EXPECT_FALSE(simulate::tap(*uitest::findButton(detail->view(), "删除")));
  kit::Button& under = *uitest::findButton(detail->view(), "删除");
  // The button's centre is converted out of its own coordinates, so this tap goes by place on the
  // screen and not to a chosen view.
  simulate::tapScreen(under.convertPointTo(under.bounds().center(), nullptr));  // the finger lands on the alert
  EXPECT_EQ(AlertView::shownLog().size(), 1u);
  ASSERT_TRUE(testsupport::pastDoubleClick());  // an alert with a choice just shown takes no press
  ASSERT_TRUE(simulate::tap(*uitest::findButton(alert, "确定")));
  // Read without waiting: a real tap on the alert has reached the delegate by the time it returns.
  EXPECT_EQ(detail->status_->text(), "已删除");
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(AppFlowTest, SnapshotRendersChineseText) {
  // The detail screen is opened because its label holds a full Chinese sentence.
  ASSERT_TRUE(simulate::tap(*list_->table_->cellForRow({0, 3})));
  const std::string path = scratchPath("app_flow_detail.png");
  ASSERT_TRUE(window().snapshot(path));
  // 320 x 480 points at the phone's 2x scale.
  EXPECT_GT(std::filesystem::file_size(path), 2000u);
  // The whole screen, status bar included, for people to look at.
  ASSERT_TRUE(Screen::snapshot(outputPath("app_flow_screen.png")));
}

}  // namespace

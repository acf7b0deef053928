// The tablet shopping list in the shell's fifth tab, through the real list store and archives: the
// empty state, a recipe's card of rows, ticking by the line's button (kept across a restart), the
// delete question carrying its recipe, clearing, changes from the detail screen, and the share
// screen in its popover (a community log-in that ends after it closed told over the list).

#include <gtest/gtest.h>

#include <cmath>

#include "TabletFixture.h"
#include "kit/NotificationCenter.h"
#include "kit/Paths.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Popover.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "recipe/Community.h"
#include "screens/CookbookDetailViewController.h"
#include "share/screens/SendViewController.h"
#include "share/ShareInfoDao.h"
#include "share/UserDatabase.h"
#include "share/screens/ShareScreens.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"
#include "store/DiskCache.h"
#include "store/LaterStartUpPasses.h"
#include "support/FilePermissions.h"
#include "support/PastDoubleClick.h"
#include "support/Spin.h"
#include "tablet/TabletScreens.h"
#include "tablet/screens/ExAlertView.h"
#include "tablet/screens/ListViewController_iPad.h"
#include "tablet/shell/LeveyTabBarController.h"
#include "ui/CustomStatusBar.h"
#include "ui/ExButton.h"
#include "ui/MyBarButtonItem.h"

namespace tablettest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;
using TabletListScreen = ListViewController_iPad;
// Runs the tablet list inside the complete shell, on the tab with zero-based index 4. Recipes go
// into the list database and the archive, and the screen takes them up when it opens, on
// restoreAllList or when the detail screen posts a change. Deletions made on the screen are posted
// in turn for others to hear. Questions are answered from a queue that has to be filled before the
// tap that raises them, and the tests then spin the run loop until the screen has settled.
constexpr unsigned kListTab = 4;

// The helpers look everything up again from shell_ on each call instead of keeping pointers, so
// they go on working after a test has replaced the shell or the table has made new cells.
class ListViewController_iPadTest : public TabletTest {
 protected:
  void TearDown() override {
    window().setRootViewController(nullptr);
    shell_.reset();
    TabletTest::TearDown();
  }
  static CookItem dish(const std::string& id, std::vector<std::string> prepares) {
    CookItem item;
    item.cbId = id;
    item.cbName = "菜" + id;
    item.preparesList = std::move(prepares);
    return item;
  }
  static void putOnList(const CookItem& item) {
    // The two stores answer different questions: the database says which recipes are on the list,
    // the archive holds their lines and which of them are ticked. A recipe needs both to show as a
    // full card.
    ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(item));
    ASSERT_TRUE(CookItemArchive::storeCookItemToListWithCookItem(item));
  }
  TabletListScreen& open() {
    shell_ = makeTabletRoot([] { return 0.0; });
    window().setRootViewController(shell_);
    shell_->setSelectedIndex(kListTab);
    kit::simulate::layoutAll();
    return screen();
  }
  TabletListScreen& screen() {
    auto& stack = dynamic_cast<kit::NavigationController&>(*shell_->viewControllers()[kListTab]);
    // The front of the stack is the tab's root, so this finds the list even when another screen
    // lies on top of it.
    return dynamic_cast<TabletListScreen&>(*stack.viewControllers().front());
  }
  kit::TableViewCell& cellAt(kit::IndexPath ip) {
    kit::simulate::layoutAll();
    kit::TableViewCell* cell = screen().tableView().cellForRow(ip);
    EXPECT_NE(cell, nullptr) << ip.section << "/" << ip.row;
    // A missing row is recorded as a failure above, and this cell gives the returned reference
    // something to refer to. It is static because it has to outlive the call.
    static kit::TableViewCell none(kit::TableViewCellStyle::Default, "none");
    return cell ? *cell : none;
  }
  ExButton& rowButton(kit::IndexPath ip) {
    // Each row of a card is one large button, and the row's labels, strike line and delete button
    // sit inside it. The dash is the exception and hangs directly on the content view.
    return dynamic_cast<ExButton&>(*cellAt(ip).contentView().viewWithTag(TabletListScreen::kBackgroundTag));
  }
  ExButton& deleteButton(int section) {
    // The delete button is looked for in row 0, the head of the recipe's section.
    return dynamic_cast<ExButton&>(*rowButton({section, 0}).viewWithTag(TabletListScreen::kDeleteButtonTag));
  }
  std::string lineName(kit::IndexPath ip) {
    return dynamic_cast<kit::Label&>(*rowButton(ip).viewWithTag(TabletListScreen::kNameTag)).text();
  }
  // Reads the tick from what is drawn, the strike line being visible, and not from the recipe's
  // data.
  bool lineTicked(kit::IndexPath ip) { return !rowButton(ip).viewWithTag(TabletListScreen::kStrikeTag)->isHidden(); }
  // True only when the clear button and the footer are both there. False alone does not prove that
  // both are gone, which is why the empty-list test also checks each by itself.
  bool showsControls() {
    return screen().navigationItem().rightBarButtonItem() != nullptr &&
           screen().tableView().tableFooterView() != nullptr;
  }
  // Says only that no alert is on screen; work started by the answer may still be going on, so
  // clearing waits for more than this.
  bool idle() { return kit::AlertView::visibleAlerts().empty(); }

  std::shared_ptr<LeveyTabBarController> shell_;
};

TEST_F(ListViewController_iPadTest, AnEmptyListShowsOneRowWithoutClearOrFooter) {
  TabletListScreen& list = open();
  ASSERT_EQ(list.tableView().numberOfSections(), 1);
  ASSERT_EQ(list.tableView().numberOfRows(0), 1);
  // The notice uses the cell's own text label, not the card's button, so rowButton and lineName
  // are of no use on this row.
  EXPECT_EQ(cellAt({0, 0}).textLabel().text(), TabletListScreen::kEmptyText);
  EXPECT_FALSE(showsControls());
  EXPECT_EQ(list.navigationItem().rightBarButtonItem(), nullptr);
  EXPECT_EQ(list.tableView().tableFooterView(), nullptr);
}

// While a launch makes the list's table again, the list's tab says so in place of "empty"; once that
// is done, the recipes that are back show.
TEST_F(ListViewController_iPadTest, WhileTheListIsPutBackTheTabSaysSoThenShowsIt) {
  // The pass has nothing to run, so it lasts until finish is called and the test can look at the
  // tab while it is still under way.
  laterStartUpPasses::begin({.store = CookItemArchive::kListFolder, .rebuildsTable = true, .run = [] {}});
  // Ends the pass even when an ASSERT leaves the test early, so that it does not stay open for
  // later tests. On the normal path finish is called twice, once below and once from here.
  struct Finish {
    ~Finish() { laterStartUpPasses::finish(CookItemArchive::kListFolder); }
  } finishAnyway;
  shell_ = makeTabletRoot([] { return 0.0; });
  window().setRootViewController(shell_);
  kit::simulate::layoutAll();
  ASSERT_TRUE(kit::simulate::tap(*shell_->tabBar().buttons().at(kListTab)));
  TabletListScreen& list = screen();
  ASSERT_EQ(list.tableView().numberOfRows(0), 1);
  EXPECT_EQ(cellAt({0, 0}).textLabel().text(), TabletListScreen::kRestoringText);

  // The recipe is stored while the pass is still open, so it is already there when finish lets the
  // list load.
  putOnList(dish("a", {"鸡蛋:2个"}));
  laterStartUpPasses::finish(CookItemArchive::kListFolder);
  // Nothing asks the list to reload here; finishing the pass has to set that off by itself, and
  // the test waits until the loading is over.
  ASSERT_TRUE(spinUntil([&] { return !list.loading(); }));
  kit::simulate::layoutAll();
  ASSERT_EQ(list.tableView().numberOfSections(), 1);
  EXPECT_EQ(list.tableView().numberOfRows(0), 3);  // the head, one line, the closing row
  EXPECT_EQ(lineName({0, 1}), "鸡蛋");
}

// A list file the user may not read is said so in the empty list's row, never as an empty list.
TEST_F(ListViewController_iPadTest, AListThatCannotBeReadSaysSoInPlaceOfTheEmptyRow) {
  // Adding a recipe first makes sure the database file exists before its permissions are changed,
  // and that there is something an "empty" notice would hide.
  ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(CookItem{.cbId = "1", .cbName = "红烧肉"}));
  // All permission bits are taken away before the shell is built, so the list meets the locked
  // file on its very first read.
  testsupport::ModeFor unreadable(kit::Paths::documents() / "cookbook.db", std::filesystem::perms::none);
  testsupport::PermissionsApply asAUser;
  // Queued before opening, so an alert raised by the failed read does not wait for a user.
  kit::AlertView::queueAnswer(0);
  TabletListScreen& list = open();
  ASSERT_EQ(list.tableView().numberOfRows(0), 1);
  // Named by its file, with the fix the user can make.
  const std::string said = cellAt({0, 0}).textLabel().text();
  // Only the opening words, the file's name and the command are required; the wording between them
  // may change without breaking the test.
  EXPECT_TRUE(said.starts_with("购物清单无法读取") && said.find("cookbook.db") != std::string::npos &&
              said.find("chmod 600") != std::string::npos)
      << said;
}

TEST_F(ListViewController_iPadTest, ACardOfLinesTickedByTheirButtonsAcrossARestart) {
  putOnList(dish("a", {"五花肉:500克", "冰糖:30克", "葱姜"}));
  TabletListScreen& list = open();
  kit::TableView& table = list.tableView();
  ASSERT_EQ(table.numberOfRows(0), 5);
  std::vector<double> heights;
  for (int r = 0; r < 5; ++r) heights.push_back(table.rectForRow({0, r}).height());
  // Three lines again make five rows, but a line is 50 high here, against 65 on the phone's list
  // screen when the tablet shows it.
  EXPECT_EQ(heights, (std::vector<double>{50, 50, 50, 50, 20}));
  EXPECT_EQ(list.heightForHeader(table, 0), 30);
  EXPECT_TRUE(showsControls());
  EXPECT_EQ(table.tableFooterView()->frame().size, (kit::Size{600, 140}));  // the table places it below the rows
  // The button is set in from the edge of its cell by (1024 - 600) / 2 = 212, which centres the
  // 600-point card in a full-width row.
  EXPECT_EQ(rowButton({0, 0}).frame(), (kit::Rect{212, 0, 600, 50}));
  EXPECT_TRUE(cellAt({0, 1}).contentView().viewWithTag(TabletListScreen::kDashTag)->isHidden());
  EXPECT_FALSE(cellAt({0, 2}).contentView().viewWithTag(TabletListScreen::kDashTag)->isHidden());
  EXPECT_EQ(lineName({0, 1}), "五花肉");
  EXPECT_EQ(lineName({0, 3}), "葱姜") << "a line without \":\" is all name";

  // Row 2 is the second line, because the head takes row 0.
  ASSERT_TRUE(kit::simulate::tap(rowButton({0, 2})));
  EXPECT_TRUE(lineTicked({0, 2}));
  // The archive keeps the whole line as written, amount included, although the label shows only
  // the part before the ":".
  EXPECT_EQ(CookItemArchive::restoreCookItemFromListWithCookID("a")->doneList, (std::vector<std::string>{"冰糖:30克"}));
  // Loading the list again must give the same tick, which shows that it does not live only in the
  // cell that was tapped.
  list.restoreAllList();
  EXPECT_TRUE(lineTicked({0, 2}));
  // A new screen (a restart) reads the tick from the archive; a second tap unticks.
  window().setRootViewController(nullptr);
  // With the window's root already cleared, this lets go of the fixture's reference too, so open
  // below starts from a new shell and a new list screen.
  shell_.reset();
  open();
  EXPECT_TRUE(lineTicked({0, 2}));
  // The neighbouring line stays as it was, so a tick belongs to one line and not to the whole
  // card.
  EXPECT_FALSE(lineTicked({0, 1}));
  ASSERT_TRUE(kit::simulate::tap(rowButton({0, 2})));
  EXPECT_FALSE(lineTicked({0, 2}));
}

TEST_F(ListViewController_iPadTest, TheDeleteQuestionCarriesItsRecipeUntilTheListIsEmpty) {
  for (const char* id : {"a", "b"}) putOnList(dish(id, {"盐:少许"}));
  TabletListScreen& list = open();  // newest first: b, a
  std::vector<std::string> posted;
  // Comes after the vector so that it is destroyed first, while what the callback writes to still
  // exists.
  kit::LifeGuard guard;
  kit::NotificationCenter::defaultCenter().addObserver(
      guard, CookbookDetailViewController::kListChangeFromList, [&](const kit::Notification& n) {
        // A post without a recipe would be noted as "-" and fail the comparison below, instead of
        // dereferencing null.
        posted.push_back(n.objectAs<CookItem>() ? n.objectAs<CookItem>()->cbId : "-");
      });

  kit::AlertView::queueAnswer(0);  // "取消"
  ASSERT_TRUE(kit::simulate::tap(deleteButton(0)));
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  EXPECT_EQ(kit::AlertView::shownLog().back().message, "确定删除 菜b ?");
  EXPECT_EQ(list.items().size(), 2u);

  // Index 1 confirms in this alert and 0 cancels, the reverse of the action sheet on the phone's
  // list screen, where 0 deletes.
  kit::AlertView::queueAnswer(1);
  ASSERT_TRUE(kit::simulate::tap(deleteButton(0)));
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  // A single entry also proves that the cancelled question before it posted nothing.
  EXPECT_EQ(posted, std::vector<std::string>{"b"});
  EXPECT_FALSE(CookbookDBTools::checkIfInListDB(dish("b", {})));
  ASSERT_EQ(list.items().size(), 1u);
  // One section is left for the one recipe left, as each recipe has a section of its own.
  EXPECT_EQ(list.tableView().numberOfSections(), 1);

  // The last one: the list empties, and "清空" and the footer go with the delayed reload.
  kit::AlertView::queueAnswer(1);
  ASSERT_TRUE(kit::simulate::tap(deleteButton(0)));
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  EXPECT_TRUE(list.items().empty());
  // The items are gone as soon as the alert has been answered, but the controls follow later, so
  // this has to be waited for and cannot be checked directly.
  ASSERT_TRUE(spinUntil([&] { return !showsControls(); }));
  EXPECT_EQ(cellAt({0, 0}).textLabel().text(), TabletListScreen::kEmptyText);
  EXPECT_EQ(posted, (std::vector<std::string>{"b", "a"}));
}

TEST_F(ListViewController_iPadTest, ClearingAllAndChangesFromTheDetailScreen) {
  TabletListScreen& list = open();
  // The detail screen adds a recipe, then takes it off again.
  const CookItem added = dish("d", {"鸡蛋:2个"});
  // The store is changed before the notification goes out, because the list looks there to learn
  // what happened.
  putOnList(added);
  // The same notification with the same recipe is posted again further down with the opposite
  // effect. The list adds the recipe if the database has it and drops it if not; the message
  // itself does not say which.
  kit::NotificationCenter::defaultCenter().post(CookbookDetailViewController::kListChangeFromDetail, added);
  ASSERT_EQ(list.items().size(), 1u);
  EXPECT_TRUE(showsControls());
  // Only the database entry is removed and the archived copy is left alone, so being on the list
  // is decided by the database.
  ASSERT_TRUE(CookbookDBTools::deleteCookItemFromListDB(added));
  kit::NotificationCenter::defaultCenter().post(CookbookDetailViewController::kListChangeFromDetail, added);
  EXPECT_TRUE(list.items().empty());
  EXPECT_FALSE(showsControls());

  for (const char* id : {"x", "y"}) putOnList(dish(id, {"油:适量"}));
  // Writing to the stores directly tells the screen nothing, so it is made to load the two recipes
  // before they are cleared.
  list.restoreAllList();
  std::vector<CookItem> cleared;
  kit::LifeGuard guard;
  kit::NotificationCenter::defaultCenter().addObserver(guard, CookbookDetailViewController::kListChangeFromList,
                                                       [&](const kit::Notification& n) {
                                                         // Clearing sends all its recipes together under
                                                         // "items", where a single deletion sends its recipe
                                                         // as the notification's object. Posts without that
                                                         // entry are passed over.
                                                         if (auto* items = n.info<std::vector<CookItem>>("items"))
                                                           cleared = *items;
                                                       });
  kit::AlertView::queueAnswer(1);
  list.deleteAll();
  // The alert closes before the clearing is done, so both have to be over before the list is
  // checked.
  ASSERT_TRUE(spinUntil([&] { return idle() && !list.clearing(); }));
  EXPECT_EQ(kit::AlertView::shownLog().back().message, TabletListScreen::kDeleteAllQuestion);
  EXPECT_TRUE(list.items().empty());
  EXPECT_TRUE(CookbookDBTools::restoreAllCookbookID().empty());
  // The list is empty by now, yet the post holds both recipes, so they have to be gathered before
  // they are removed.
  ASSERT_EQ(cleared.size(), 2u) << "the items as they were";
  EXPECT_FALSE(showsControls());
}

// The footer's button opens the share screen in a 540 x 550 popover with the newest recipe's cached
// picture and its address; the screen's close takes the popover down. An empty list passes neither.
TEST_F(ListViewController_iPadTest, SharingOpensTheShareScreenInAPopoverThatItsCloseTakesDown) {
  registerShareScreens();
  CookItem older = dish("a", {"五花肉:500克"}), newer = dish("b", {"冰糖:30克"});
  older.cbMiddlePic = "http://127.0.0.1:9/pics/a_m.jpg";
  newer.cbMiddlePic = "http://127.0.0.1:9/pics/b_m.jpg";
  putOnList(older);
  putOnList(newer);
  // 8 * 6 = 48 pixels, one value for each; the width of 8 is what the share screen's picture is
  // compared with below.
  const kit::Image plate = kit::Image::fromPremultipliedPixels(8, 6, std::vector<std::uint32_t>(48, 0xFF3366CCu));
  // Pictures are cached under the md5 of their address. Only the newer recipe's picture is put
  // there, so a share screen made from the older one would come up without a picture.
  ASSERT_TRUE(DiskCache::sharedCache().setData(md5(newer.cbMiddlePic), plate.encodePng().value()));
  TabletListScreen& list = open();
  auto* shareButton = uitest::findView<kit::Button>(*list.tableView().tableFooterView());
  ASSERT_NE(shareButton, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*shareButton));

  kit::Popover* popover = list.sharePopover();
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(popover->popoverContentSize(), (kit::Size{540, 550}));
  auto& nav = dynamic_cast<kit::NavigationController&>(popover->contentViewController());
  EXPECT_EQ(nav.view().cornerRadius(), 10);
  auto* share = dynamic_cast<SendViewController*>(nav.topViewController());
  ASSERT_NE(share, nullptr);
  // No recipe and no original picture are handed over: what is shared is the list, and only the
  // link and its picture come from the newest recipe.
  EXPECT_FALSE(share->cookItem());
  EXPECT_TRUE(share->originalImage().isNull());
  EXPECT_EQ(share->weixinUrl(), newer.cbMiddlePic);
  EXPECT_EQ(share->weixinImage().width(), plate.width());
  // The popover and its screens may be gone after this, so the pointers taken from them are not
  // used again until share is set anew from the second popover.
  share->padClose();
  EXPECT_EQ(list.sharePopover(), nullptr);

  ASSERT_TRUE(CookbookDBTools::deleteAllCookItemFromListDB());
  list.restoreAllList();
  // An empty list has no footer and therefore no button to tap, so the action is called directly.
  list.onLoveNotice();
  ASSERT_NE(list.sharePopover(), nullptr);
  share = dynamic_cast<SendViewController*>(
      dynamic_cast<kit::NavigationController&>(list.sharePopover()->contentViewController()).topViewController());
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(share->weixinUrl(), "");
  EXPECT_TRUE(share->weixinImage().isNull());
  // Closes from the list's side this time, where the first popover was closed through the share
  // screen; both ways must leave the list without a popover.
  list.sendViewClose();
  EXPECT_EQ(list.sharePopover(), nullptr);
}

// The community's log-in from the share screen's strip, held at the service while the popover is
// closed with the screen's ×: the list keeps the closed popover's screen, and the composer in it,
// alive and hidden. The answer is told over the list as a log-in left is.
TEST_F(ListViewController_iPadTest, ACommunityLogInWhosePopoverClosedIsTold) {
  registerShareScreens();
  // The log-in is read back through ShareInfoDao at the end, so the user database has to be ready
  // before anything is stored.
  ASSERT_TRUE(share::initUserDb());
  putOnList(dish("a", {"五花肉:500克"}));
  // The status bar is one shared object whose log outlives a test, so it is emptied to make the
  // exact comparison below hold.
  CustomStatusBar::sharedInstance().clearShownLog();
  // Requests that match the log-in's name are held without an answer until the misbehaviour is
  // cleared, which lets the test close the popover in between.
  standin().misbehaviour().add({.fault = standins::Fault::Hold, .match = "login_md5"});
  TabletListScreen& list = open();
  auto* shareButton = uitest::findView<kit::Button>(*list.tableView().tableFooterView());
  ASSERT_TRUE(shareButton && kit::simulate::tap(*shareButton));
  ASSERT_NE(list.sharePopover(), nullptr);
  auto& share = dynamic_cast<SendViewController&>(
      *dynamic_cast<kit::NavigationController&>(list.sharePopover()->contentViewController()).topViewController());
  ASSERT_TRUE(testsupport::pastDoubleClick());
  kit::Button& vanu = share.networkButton(SendViewController::kVanu);
  const double page = share.shareStrip().frame().width();
  // Scrolls to the start of the page the button is on, so that it can be tapped. With pages of 500
  // and a button at 620, for example, floor(620 / 500) * 500 gives 500.
  share.shareStrip().setContentOffset({std::floor(vanu.frame().x() / page) * page, 0}, false);
  kit::simulate::layoutAll();
  ASSERT_TRUE(kit::simulate::tap(vanu));
  BlogQuickSendViewController* composer = share.vanuComposer();
  ASSERT_NE(composer, nullptr);
  composer->nameField()->setText(standins::recipe::kSampleName);
  composer->passwordField()->setText(standins::recipe::kSamplePassword);
  ASSERT_TRUE(
      kit::simulate::tap(*composer->vanuSignInView()->viewWithTag(BlogQuickSendViewController::kLoginButtonTag)));
  // The popover may be closed only after the request has reached the service; closed sooner, the
  // test would not show a log-in that was already under way.
  ASSERT_TRUE(spinUntil([&] { return seen(requestsEnding("login_md5.php")) == 1u; }));

  auto* close = dynamic_cast<MyBarButtonItem*>(share.navigationItem().leftBarButtonItem());
  ASSERT_TRUE(close && close->button() && kit::simulate::tap(*close->button()));
  ASSERT_EQ(list.sharePopover(), nullptr);
  // Lifted only now that the popover is gone, so the answer is bound to arrive after the close.
  standin().misbehaviour().clear();

  ASSERT_TRUE(spinUntil([] { return !CustomStatusBar::sharedInstance().shownLog().empty(); }));
  // Comparing the whole log also shows that the message was given once and that nothing else was
  // said.
  EXPECT_EQ(CustomStatusBar::sharedInstance().shownLog(),
            std::vector<std::string>{BlogQuickSendViewController::kLoggedInAlone});
  // The log-in counts although its screen was closed: the account is stored as switched on.
  EXPECT_TRUE(ShareInfoDao().autoLoadShareInfo("vanu").on);
}

}  // namespace
}  // namespace tablettest

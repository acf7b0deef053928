// The tablet favourites in the shell's fourth tab, through the real favourites store and archives
// and the recipe stand-in's pictures: the empty state leading to the category tab, cards four to a
// row, management mode's badges and clear-all row, deleting and clearing, opening archived recipes,
// and card pictures downloaded once, only for the cards shown, to files that do not stay behind.

#include <gtest/gtest.h>

#include <filesystem>

#include "TabletFixture.h"
#include "kit/EventLoop.h"
#include "kit/NotificationCenter.h"
#include "kit/Paths.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/Timer.h"
#include "kit/WorkUnderway.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "screens/CookbookDetailViewController.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/DiskCache.h"
#include "store/LaterStartUpPasses.h"
#include "support/FilePermissions.h"
#include "support/PastDoubleClick.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "tablet/TabletScreens.h"
#include "tablet/screens/MyCollectViewController_ipad.h"
#include "tablet/shell/LeveyTabBarController.h"
#include "ui/ExButton.h"
#include "ui/MyBarButtonItem.h"

namespace tablettest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;
using TabletCollectScreen = MyCollectViewController_ipad;
constexpr unsigned kFavouritesTab = 3;

class MyCollectViewController_ipadTest : public TabletTest {
 protected:
  void SetUp() override {
    TabletTest::SetUp();
    CookDataBase::create_cook_db();  // as the app does at launch
  }
  void TearDown() override {
    window().setRootViewController(nullptr);
    shell_.reset();
    alone_.reset();
    TabletTest::TearDown();
  }
  CookItem dish(const std::string& id, const std::string& picture = "user_1001.jpg") {
    CookItem item;
    item.cbId = id;
    item.cbName = "菜" + id;
    item.cbSmallPic = picture.empty() ? "" : standin().url("pics/" + picture);
    return item;
  }
  // As the detail screen keeps them: the store row and the archive.
  static void keep(const CookItem& item) {
    ASSERT_TRUE(CookDataBase::insert_collect(item));
    ASSERT_TRUE(CookItemArchive::storeCookItemToFavoriteWithCookItem(item));
  }
  TabletCollectScreen& open() {
    shell_ = makeTabletRoot([] { return 0.0; });
    window().setRootViewController(shell_);
    shell_->setSelectedIndex(kFavouritesTab);
    kit::simulate::layoutAll();
    auto* screen = dynamic_cast<TabletCollectScreen*>(stack().viewControllers().front().get());
    EXPECT_NE(screen, nullptr);
    return *screen;
  }
  // The shell on its first tab, then the favourites' tab button tapped, as a user reaches them.
  TabletCollectScreen& tapOpen() {
    shell_ = makeTabletRoot([] { return 0.0; });
    window().setRootViewController(shell_);
    kit::simulate::layoutAll();
    tapTab(kFavouritesTab);
    return screen();
  }
  void tapTab(unsigned tab) {
    std::string alerts;
    for (const auto& shown : kit::AlertView::shownLog()) alerts += " \"" + shown.title + ": " + shown.message + "\"";
    EXPECT_TRUE(kit::simulate::tap(*shell_->tabBar().buttons().at(tab))) << "alerts shown:" << alerts;
    kit::simulate::layoutAll();
  }
  // The screen in a stack of its own, without the shell (whose home asks the stand-in for pictures).
  TabletCollectScreen& openAlone() {
    alone_ = std::make_shared<kit::NavigationController>(std::make_shared<TabletCollectScreen>());
    window().setRootViewController(alone_);
    kit::simulate::layoutAll();
    return screen();
  }
  kit::NavigationController& stack() {
    if (alone_) return *alone_;
    return dynamic_cast<kit::NavigationController&>(*shell_->viewControllers()[kFavouritesTab]);
  }
  TabletCollectScreen& screen() { return dynamic_cast<TabletCollectScreen&>(*stack().viewControllers().front()); }
  kit::TableViewCell* cell(int row) {
    kit::simulate::layoutAll();
    return screen().tableView().cellForRow({0, row});
  }
  ImageTextGrid* grid(int row, int position) {
    kit::TableViewCell* c = cell(row);
    if (!c) return nullptr;
    return dynamic_cast<ImageTextGrid*>(c->contentView().viewWithTag(TabletCollectScreen::kFirstGridTag + position));
  }
  ExButton* badge(int row, int position) {
    kit::TableViewCell* c = cell(row);
    return c ? dynamic_cast<ExButton*>(c->contentView().viewWithTag(1 + position)) : nullptr;
  }
  std::vector<double> rowHeights() {
    std::vector<double> heights;
    kit::TableView& table = screen().tableView();
    for (int r = 0; r < table.numberOfRows(0); ++r) heights.push_back(table.rectForRow({0, r}).height());
    return heights;
  }
  bool picturesShown(std::size_t count) {
    return spinUntil([&] { return seen(screen().iconsInMemory()) >= count; });
  }
  static std::size_t filesIn(const std::filesystem::path& folder) {
    std::error_code ignored;
    if (!std::filesystem::exists(folder, ignored)) return 0;
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
  }

  std::shared_ptr<LeveyTabBarController> shell_;
  std::shared_ptr<kit::NavigationController> alone_;
};

TEST_F(MyCollectViewController_ipadTest, WithoutFavouritesOneTallRowLeadsToTheCategoryTab) {
  TabletCollectScreen& favourites = open();
  kit::TableView& table = favourites.tableView();
  ASSERT_EQ(table.numberOfRows(0), 1);
  EXPECT_EQ(table.rectForRow({0, 0}).height(), table.frame().height() - 88);
  EXPECT_EQ(favourites.navigationItem().rightBarButtonItem(), nullptr);
  EXPECT_EQ(table.tableHeaderView()->frame(), (kit::Rect{0, 0, 1024, 12}));
  kit::Button* offer = uitest::findView<kit::Button>(*cell(0), [](kit::Button& b) {
    return b.frame().size == kit::Size{280, 48};
  });
  ASSERT_NE(offer, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*offer));
  EXPECT_EQ(shell_->selectedIndex(), 1u);
}

// A favourites file the user may not read is said so in place of the cards, never as the empty
// state's offer, and so again when the tab is left and chosen again.
TEST_F(MyCollectViewController_ipadTest, AStoreThatCannotBeReadSaysSoInPlaceOfTheEmptyState) {
  keep(dish("a"));
  testsupport::ModeFor unreadable(CookDataBase::dataFilePath(), std::filesystem::perms::none);
  testsupport::PermissionsApply asAUser;
  kit::AlertView::queueAnswer(0);
  TabletCollectScreen& favourites = open();
  for (const unsigned tab : {kFavouritesTab, 0u, kFavouritesTab}) {
    shell_->setSelectedIndex(tab);
    kit::simulate::layoutAll();
  }
  ASSERT_EQ(favourites.tableView().numberOfRows(0), 1);
  // Named by its file, with the fix the user can make.
  const std::string said = cell(0)->textLabel().text();
  EXPECT_TRUE(said.starts_with("收藏无法读取") && said.find("cook_collect.db") != std::string::npos &&
              said.find("chmod 600") != std::string::npos)
      << said;
  EXPECT_EQ(uitest::findView<kit::Button>(*cell(0), [](kit::Button&) { return true; }), nullptr);
}

// While a launch makes the favourites' table again, the tab says so in place of the cards (not the
// empty state's offer); once that is done, the favourites that are back show.
TEST_F(MyCollectViewController_ipadTest, WhileTheFavouritesArePutBackTheTabSaysSoThenShowsThem) {
  laterStartUpPasses::begin({.store = CookItemArchive::kFavoriteFolder, .rebuildsTable = true, .run = [] {}});
  struct Finish {
    ~Finish() { laterStartUpPasses::finish(CookItemArchive::kFavoriteFolder); }
  } finishAnyway;
  TabletCollectScreen& favourites = tapOpen();
  kit::TableView& table = favourites.tableView();
  ASSERT_EQ(table.numberOfRows(0), 1);
  ASSERT_NE(cell(0), nullptr);
  EXPECT_EQ(cell(0)->textLabel().text(), TabletCollectScreen::kRestoringText);
  EXPECT_EQ(table.rectForRow({0, 0}).height(), table.frame().height() - 88);
  EXPECT_EQ(uitest::findView<kit::Button>(*cell(0), [](kit::Button&) { return true; }), nullptr);

  for (const char* id : {"a", "b"}) keep(dish(id, ""));
  laterStartUpPasses::finish(CookItemArchive::kFavoriteFolder);
  EXPECT_EQ(rowHeights(), (std::vector<double>{264}));
  ASSERT_NE(grid(0, 0), nullptr);
  EXPECT_EQ(grid(0, 0)->label().text(), "菜b");
  EXPECT_EQ(grid(0, 1)->label().text(), "菜a");
}

TEST_F(MyCollectViewController_ipadTest, CardsFourToARowWithPicturesDownloadedOnce) {
  const std::size_t tmpBefore = filesIn(kit::Paths::tmp());
  for (const char* id : {"a", "b", "c", "d", "e"}) keep(dish(id));
  TabletCollectScreen& favourites = openAlone();
  EXPECT_EQ(rowHeights(), (std::vector<double>{264, 264}));
  // Newest first: "e" leads; the second row shows one card and hides three grids.
  ASSERT_NE(grid(0, 0), nullptr);
  EXPECT_EQ(grid(0, 0)->label().text(), "菜e");
  EXPECT_EQ(grid(0, 0)->frame(), (kit::Rect{36, 24, 220, 220}));
  EXPECT_EQ(grid(0, 3)->frame().x(), 768);
  EXPECT_EQ(grid(1, 0)->label().text(), "菜a");
  for (int p = 1; p < 4; ++p) EXPECT_TRUE(grid(1, p)->isHidden()) << p;

  // Five favourites share one picture: asked for once, cached on disk and shown on every card.
  ASSERT_TRUE(picturesShown(1));
  ASSERT_TRUE(spinUntil([&] { return !kit::imageName(grid(0, 0)->imageView().image()).starts_with("list_default"); }));
  EXPECT_EQ(standin().requests().withPathEnding("user_1001.jpg").size(), 1u);
  EXPECT_TRUE(DiskCache::sharedCache().hasCacheForKey(md5(dish("a").cbSmallPic)));
  EXPECT_EQ(filesIn(kit::Paths::tmp()), tmpBefore) << "no download file stays behind";

  // A favourite kept on the detail screen while this one lives gets its picture as well.
  keep(dish("f", "user_1002.jpg"));
  kit::NotificationCenter::defaultCenter().post(CookbookDetailViewController::kMyCollectChange);
  ASSERT_TRUE(picturesShown(2));
  EXPECT_EQ(standin().requests().withPathEnding("user_1002.jpg").size(), 1u);
  EXPECT_EQ(grid(0, 0)->label().text(), "菜f");
  EXPECT_EQ(favourites.items().size(), 6u);
}

// A long list asks only for the pictures of the cards shown; a card scrolled into view asks for its own.
TEST_F(MyCollectViewController_ipadTest, OnlyTheCardsShownAskForTheirPictures) {
  constexpr int kFavourites = 40;  // ten rows, of which three fit the screen
  for (int i = 0; i < kFavourites; ++i) keep(dish("many" + std::to_string(i), "many_" + std::to_string(i) + ".jpg"));
  TabletCollectScreen& favourites = openAlone();
  const auto settled = [&] { return favourites.queueArray().front()->requestsCount() == 0; };
  const auto shownCards = [&] {
    std::size_t shown = 0;
    for (kit::TableViewCell* c : favourites.tableView().visibleCells())
      for (int p = 0; p < TabletCollectScreen::kPerRow; ++p)
        if (auto* g = c->contentView().viewWithTag(TabletCollectScreen::kFirstGridTag + p); g && !g->isHidden())
          ++shown;
    return shown;
  };
  ASSERT_TRUE(spinUntil(settled));
  const std::size_t shown = shownCards();
  ASSERT_GT(shown, 0u);
  ASSERT_LT(shown, static_cast<std::size_t>(kFavourites));
  EXPECT_EQ(standin().requests().withPathEnding(".jpg").size(), shown) << "a picture asked for a card not shown";
  EXPECT_TRUE(standin().requests().withPathEnding("/many_0.jpg").empty()) << "the oldest card lies far below";

  // Scrolled to the end, the oldest favourite's card asks for its picture.
  for (int turn = 0; turn < 20 && favourites.tableView().cellForRow({0, 9}) == nullptr; ++turn) {
    ASSERT_TRUE(kit::simulate::dragView(favourites.tableView(), 0, -500));
    kit::simulate::layoutAll();
  }
  ASSERT_TRUE(spinUntil([&] { return !standin().requests().withPathEnding("/many_0.jpg").empty(); }));
}

TEST_F(MyCollectViewController_ipadTest, AnHtmlReplyKeepsThePlaceholderAndIsNotCached) {
  standin().misbehaviour().add({standins::Fault::NotXml, {}, "user_1003", 1});
  keep(dish("h", "user_1003.jpg"));
  const std::size_t tmpBefore = filesIn(kit::Paths::tmp());
  openAlone();
  ASSERT_TRUE(spinUntil([&] { return seen(standin().requests().withPathEnding("user_1003.jpg").size()) == 1; }));
  // The reply reloads the table: wait for that turn, then look.
  ASSERT_TRUE(spinUntil([&] { return seen(filesIn(kit::Paths::tmp())) == tmpBefore; }));
  kit::processEvents();
  EXPECT_EQ(kit::imageName(grid(0, 0)->imageView().image()), "list_default.png");
  EXPECT_FALSE(DiskCache::sharedCache().hasCacheForKey(md5(dish("h", "user_1003.jpg").cbSmallPic)));
  EXPECT_EQ(screen().iconsInMemory(), 0u);
}

// A card whose picture load ends without one, answered 404 or held past its time, shows the
// placeholder with its ring still, so no timer runs for it; the next visit of the tab asks again.
TEST_F(MyCollectViewController_ipadTest, AFailedPictureStopsItsRingUntilTheNextVisit) {
  struct Case {
    const char* what;
    standins::Fault fault;
    const char* picture;  // each case a picture of its own
  };
  for (const Case c : {Case{"answered 404", standins::Fault::Status, "user_1004.jpg"},
                       Case{"held", standins::Fault::Hold, "user_1005.jpg"}}) {
    SCOPED_TRACE(c.what);
    standin().misbehaviour().clear();
    standin().misbehaviour().add({.fault = c.fault, .match = c.picture, .times = -1, .status = 404});
    // The home under the shell shows the same picture as an author's and asks for it on its own
    // turns: the card's address is marked so that only the card's asks are counted.
    CookItem card = dish(c.what, c.picture);
    card.cbSmallPic += "?card";
    keep(card);
    const auto asks = [&] {
      std::size_t n = 0;
      for (const auto& r : standin().requests().withPathEnding(c.picture)) n += r.query == "card";
      return n;
    };
    std::optional<testsupport::SteppedTimeouts> timeouts;
    if (c.fault == standins::Fault::Hold) timeouts.emplace();

    TabletCollectScreen& favourites = tapOpen();
    ASSERT_NE(grid(0, 0), nullptr);
    EXPECT_TRUE(grid(0, 0)->activityView().isAnimating()) << "the ring turns while the picture may come";
    ASSERT_TRUE(spinUntil([&] { return seen(asks()) == 1; }));
    const auto ended = [&] { return favourites.queueArray().front()->requestsCount() == 0; };
    // The home under the shell asks the stand-in too: stepped past their time-out, its requests
    // would fail and its alert cover the tab bar. The picture alone is left when the clock moves.
    if (timeouts) {
      ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 1; }));
      ASSERT_TRUE(timeouts->stepUntil(ended, std::chrono::seconds(5), 60)) << "the held picture never ended";
    } else {
      ASSERT_TRUE(spinUntil(ended));
    }
    kit::processEvents();
    ASSERT_NE(grid(0, 0), nullptr);
    EXPECT_EQ(kit::imageName(grid(0, 0)->imageView().image()), "list_default.png");
    EXPECT_FALSE(grid(0, 0)->activityView().isAnimating());
    // A turning ring never lets its timer go; what else moved (the tab coming in) comes to rest.
    EXPECT_TRUE(spinUntil([] { return kit::runningTimers().empty(); }))
        << kit::runningTimers().size() << " timers run after the load ended";
    timeouts.reset();

    // Another tab, then this one again: the picture is asked for once more, and comes.
    standin().misbehaviour().clear();
    const std::size_t asked = asks();
    EXPECT_EQ(asked, c.fault == standins::Fault::Hold ? 2u : 1u) << "the attempts before the visit";
    tapTab(0);
    tapTab(kFavouritesTab);
    ASSERT_TRUE(spinUntil([&] { return seen(asks()) == asked + 1; }));
    ASSERT_TRUE(picturesShown(1));
    ASSERT_TRUE(spinUntil(testsupport::appSettled));
    EXPECT_EQ(asks(), asked + 1) << "asked again more than once";
    window().setRootViewController(nullptr);
    shell_.reset();
    ASSERT_TRUE(CookDataBase::delete_collects({dish(c.what).cbId}));
  }
}

TEST_F(MyCollectViewController_ipadTest, ManagementModeDeletesByBadgeClearsAllAndStillOpensRecipes) {
  for (const char* id : {"a", "b", "c", "d", "e"}) keep(dish(id, ""));
  TabletCollectScreen& favourites = open();
  favourites.manage();
  EXPECT_EQ(rowHeights(), (std::vector<double>{264, 264, 100}));
  ASSERT_NE(badge(1, 0), nullptr);
  EXPECT_EQ(badge(1, 0)->frame(), (kit::Rect{221, 209, 54, 54}));
  EXPECT_FALSE(badge(1, 0)->isHidden());
  EXPECT_TRUE(badge(1, 1)->isHidden());
  EXPECT_NE(uitest::findButton(*cell(2), TabletCollectScreen::kClearAllText), nullptr);

  // "取消" (the second other button) keeps the card; "确定" deletes "a", the card of row 1.
  kit::ActionSheet::queueAnswer(1);
  ASSERT_TRUE(kit::simulate::tap(*badge(1, 0)));
  ASSERT_TRUE(spinUntil([] { return kit::ActionSheet::visibleSheets().empty(); }));
  EXPECT_EQ(favourites.items().size(), 5u);
  kit::ActionSheet::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(*badge(1, 0)));
  ASSERT_TRUE(spinUntil([] { return kit::ActionSheet::visibleSheets().empty(); }));
  EXPECT_EQ(favourites.items().size(), 4u);
  EXPECT_EQ(CookDataBase::query_collect_all()->size(), 4u);
  EXPECT_EQ(rowHeights(), (std::vector<double>{264, 100}));

  // A card opens its archived recipe in management mode too; one whose archive is gone stays and,
  // tapped, says that it is not there.
  std::filesystem::remove(kit::Paths::documents() / CookItemArchive::kFavoriteFolder / "e");
  kit::AlertView::clearShownLog();
  kit::AlertView::queueAnswer(0);
  grid(0, 0)->click();
  ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog().back().message, TabletCollectScreen::kRecordMissing);
  EXPECT_EQ(stack().viewControllers().size(), 1u);
  grid(0, 1)->click();
  ASSERT_EQ(stack().viewControllers().size(), 2u);
  auto* detail = dynamic_cast<CookbookDetailViewController*>(stack().topViewController());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->cookItem().cbId, "d");
  stack().popViewController(false);

  // Clear-all asks first; "确定" empties the store and leaves management mode.
  kit::AlertView::queueAnswer(1);
  ASSERT_TRUE(kit::simulate::tap(*uitest::findButton(*cell(1), TabletCollectScreen::kClearAllText)));
  ASSERT_TRUE(spinUntil([&] { return kit::AlertView::visibleAlerts().empty() && !favourites.clearing(); }));
  EXPECT_TRUE(favourites.items().empty());
  EXPECT_FALSE(favourites.isEditableMode());
  EXPECT_TRUE(CookDataBase::query_collect_all()->empty());
  EXPECT_EQ(favourites.tableView().numberOfRows(0), 1);
}

TEST_F(MyCollectViewController_ipadTest, DeletingTheLastFavouriteLeavesManagementMode) {
  keep(dish("z", ""));
  TabletCollectScreen& favourites = open();
  favourites.manage();
  kit::ActionSheet::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(*badge(0, 0)));
  ASSERT_TRUE(spinUntil([] { return kit::ActionSheet::visibleSheets().empty(); }));
  EXPECT_FALSE(favourites.isEditableMode());
  EXPECT_EQ(favourites.navigationItem().rightBarButtonItem(), nullptr);
  EXPECT_EQ(favourites.tableView().numberOfRows(0), 1);
  EXPECT_EQ(favourites.tableView().rectForRow({0, 0}).height(), favourites.tableView().frame().height() - 88);
}

// The tablet asks in a panel of its own: "确定" and one "取消", and a tap beside it keeps the card.
TEST_F(MyCollectViewController_ipadTest, TheDeleteQuestionIsAPanelWithOneCancel) {
  keep(dish("a", ""));
  TabletCollectScreen& favourites = open();
  auto* manage = dynamic_cast<MyBarButtonItem*>(favourites.navigationItem().rightBarButtonItem());
  ASSERT_TRUE(manage && manage->button());
  ASSERT_TRUE(kit::simulate::tap(*manage->button()));
  auto ask = [&]() -> kit::ActionSheet* {
    if (!kit::simulate::tap(*badge(0, 0)) || !testsupport::pastDoubleClick()) return nullptr;
    auto sheets = kit::ActionSheet::visibleSheets();
    return sheets.size() == 1 ? sheets.front() : nullptr;
  };
  kit::ActionSheet* sheet = ask();
  ASSERT_NE(sheet, nullptr);
  kit::simulate::layoutAll();
  std::vector<std::string> shown;
  for (auto& v : sheet->subviews())
    if (auto* b = dynamic_cast<kit::Button*>(v.get()); b && !b->isHidden()) shown.push_back(b->currentTitle());
  EXPECT_EQ(shown, (std::vector<std::string>{"确定", "取消"}));
  const kit::Rect panel = sheet->panelFrame();
  EXPECT_LE(panel.width(), 320);
  EXPECT_GT(panel.minX(), 300);

  ASSERT_TRUE(kit::simulate::tap(*uitest::findButton(*sheet, "取消")));
  EXPECT_TRUE(kit::ActionSheet::visibleSheets().empty());
  ASSERT_NE(ask(), nullptr);
  kit::simulate::tapScreen({60, 400});  // beside the panel
  EXPECT_TRUE(kit::ActionSheet::visibleSheets().empty());
  EXPECT_EQ(favourites.items().size(), 1u);

  sheet = ask();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*uitest::findButton(*sheet, "确定")));
  EXPECT_TRUE(favourites.items().empty());
}

}  // namespace
}  // namespace tablettest

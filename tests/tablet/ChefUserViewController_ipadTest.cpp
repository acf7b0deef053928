// The tablet author page: the profile and the first page under the overlay, the rows of three with
// the more row, later pages without repeats, the pulls that do nothing, offline, and the profile
// reply's edge cases.

#include <gtest/gtest.h>

#include <optional>

#include "TabletFixture.h"
#include "kit/Timer.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "store/DiskCache.h"
#include "support/RequestFailures.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "tablet/TabletScreens.h"
#include "tablet/screens/ChefUserViewController_ipad.h"
#include "tablet/screens/MainViewController_iPad.h"
#include "tablet/shell/LeveyTabBarController.h"
#include "ui/ChefUserViewController.h"
#include "ui/ImageTextGrid.h"
#include "ui/MoreTableCell.h"

namespace tablettest {
namespace {

using testsupport::holds;
using testsupport::seen;
using testsupport::spinUntil;

const char* const kAuthor = "1001";

CookItem recipeNumbered(int n) {
  CookItem item;
  item.cbId = "r" + std::to_string(n);
  item.cbName = "菜" + std::to_string(n);
  return item;
}

std::vector<CookItem> recipes(int from, int to) {
  std::vector<CookItem> out;
  for (int n = from; n < to; ++n) out.push_back(recipeNumbered(n));
  return out;
}

// A list reply holding recipes r`from` to r`to` (excluded) of a list of `total`.
std::string listReply(int from, int to, int total) {
  std::string xml = "<xml><result>0000</result><total>" + std::to_string(total) + "</total>";
  for (int n = from; n < to; ++n) {
    xml += "<cookbook><user-id>" + std::string(kAuthor) + "</user-id><cb-id>r" + std::to_string(n) +
           "</cb-id><cb-name>菜" + std::to_string(n) + "</cb-name></cookbook>";
  }
  return xml + "</xml>";
}

class ChefUserViewController_ipadTest : public TabletTest {
 protected:
  ChefUserViewController_ipad& open(const std::string& uid = kAuthor) {
    page_ = std::make_shared<ChefUserViewController_ipad>();
    nav_ = std::make_shared<kit::NavigationController>(page_);
    window().setRootViewController(nav_);
    page_->setupWithUid(uid);
    return *page_;
  }
  std::size_t pageRequests() { return requestsEnding("get_cookbook_by_uid.php"); }
  void TearDown() override {
    window().setRootViewController(nullptr);
    nav_.reset();
    page_.reset();
    TabletTest::TearDown();
  }
  std::shared_ptr<ChefUserViewController_ipad> page_;
  std::shared_ptr<kit::NavigationController> nav_;
};

TEST_F(ChefUserViewController_ipadTest, ProfileAndFirstPageLoadUnderTheOverlayTheProfileIsNotCached) {
  ChefUserViewController_ipad& page = open();
  EXPECT_TRUE(kit::ProgressHud::isVisible());
  ASSERT_TRUE(spinUntil([&] { return page.infoRequestFinish() && !page.items().empty(); }));
  EXPECT_FALSE(kit::ProgressHud::isVisible());
  EXPECT_EQ(page.nameLabel().text(), "王大厨");
  EXPECT_EQ(page.cityLabel().text(), "广州   粤菜");
  EXPECT_EQ(page.jobLabel().text(), "酒店行政总厨");
  EXPECT_FALSE(page.userIconV().isHidden());
  EXPECT_EQ(standin().requests().withPathEnding("get_cookbook_by_uid.php").front().query, "uid=1001&s=0&l=12");
  ASSERT_TRUE(spinUntil([&] { return !page.userIcon().image().isNull(); }));

  open();
  ASSERT_TRUE(spinUntil([&] { return seen(requestsEnding("get_chef_info_by_uid.php")) == 2; }));
  EXPECT_EQ(pageRequests(), 1u);  // the first page came from the cache
}

TEST_F(ChefUserViewController_ipadTest, ACachedProfileWithoutAUserIsShownEmptyAndADamagedCachedPageIsAskedAgain) {
  const std::string infoKey = md5(standin().url(ChefUserViewController::userInfoPath(kAuthor)));
  const std::string pageKey = md5(standin().url(ChefUserViewController::cookbookPath(kAuthor, 0, 12)));
  DiskCache::sharedCache().setString(infoKey, "<xml><result>0000</result></xml>");
  DiskCache::sharedCache().setString(pageKey, "<xml><result>00");
  ChefUserViewController_ipad& page = open();
  EXPECT_TRUE(DiskCache::sharedCache().hasCacheForKey(infoKey));
  EXPECT_FALSE(DiskCache::sharedCache().hasCacheForKey(pageKey)) << "a cached page that does not parse goes";
  ASSERT_TRUE(spinUntil([&] { return !page.items().empty() && !page.isLoadingNew(); }));
  EXPECT_EQ(pageRequests(), 1u);
  EXPECT_EQ(requestsEnding("get_chef_info_by_uid.php"), 0u) << "the cached profile served";
  EXPECT_TRUE(page.nameLabel().text().empty());
  EXPECT_FALSE(page.isOverlayShown());
}

TEST_F(ChefUserViewController_ipadTest, RowsOfThreeWithAMoreRowOnlyAfterAFullPage) {
  struct Case {
    int shown, total, rows;
  } cases[] = {{13, 20, 6}, {11, 20, 4}, {12, 12, 4}, {0, 0, 1} /* the one row: nothing listed */};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    auto shown = std::make_shared<ChefUserViewController_ipad>();
    ChefUserViewController_ipad& page = *shown;
    page.view();
    page.setIsLoadingNew(true);
    page.showPage(recipes(0, c.shown), c.total);
    EXPECT_EQ(page.numberOfRows(page.tableView(), 0), c.rows);
    if (c.shown > 0) {
      EXPECT_EQ(page.heightForRow(page.tableView(), {0, 0}), 244);
    }
    if (c.rows == 6) {
      EXPECT_EQ(page.heightForRow(page.tableView(), {0, 5}), 44);
    }
  }
}

TEST_F(ChefUserViewController_ipadTest, ALaterPageDropsRepeatsAndPullsThatCannotLoadDoNothing) {
  ChefUserViewController_ipad& page = open();
  ASSERT_TRUE(spinUntil([&] { return page.infoRequestFinish() && !page.items().empty() && !page.isLoadingNew(); }));
  const std::size_t shown = page.items().size();
  // The service sends the same recipes again: nothing is listed twice.
  page.setIsLoadingMore(true);
  page.getCookListWithUid(kAuthor, 0, 12, ChefUserViewController_ipad::kFromNetwork);
  ASSERT_TRUE(spinUntil([&] { return !page.isLoadingMore(); }));
  EXPECT_EQ(page.items().size(), shown);

  const std::size_t before = pageRequests();
  page.pullUpToRefresh();  // everything is shown already
  page.setIsLoadingNew(true);
  page.pullDownToRefresh();  // a first page is loading
  // Neither pull asks: whatever they set going has reached the stand-in and been answered by now.
  ASSERT_TRUE(spinUntil(testsupport::appSettled));
  EXPECT_EQ(pageRequests(), before);
}

// A pull over the recipes shown that ends without a list, whatever the way (no network, no answer,
// an error status, a reply that does not read): the recipes stay, a strip over them says the load
// failed, nothing turns, and a tap on the strip loads the first page again, the strip giving the
// table its own header back.
TEST_F(ChefUserViewController_ipadTest, AFailedPullOverTheRecipesShownIsToldWithARetry) {
  struct Failure {
    const char* name;
    std::optional<standins::Fault> fault;  // none: no network
    const char* alert;                     // what the screen alerts once, if anything
  };
  const Failure failures[] = {{"offline", std::nullopt, RequestUIViewController::kNoNetworkTitle},
                              {"no answer", standins::Fault::Drop, RequestUIViewController::kRequestFailedTitle},
                              {"an error status", standins::Fault::Status, nullptr},
                              {"a reply that does not read", standins::Fault::NotXml, nullptr}};
  // One failure on a page of its own; a row that fails ends there, and the next runs.
  const auto tryRow = [&](const Failure& failure) {
    ChefUserViewController_ipad& page = open();
    ASSERT_TRUE(spinUntil([&] { return page.infoRequestFinish() && !page.items().empty() && !page.isLoadingNew(); }));
    const std::string shownFirst = page.items().front().cbId;
    const kit::View* ownHeader = page.tableView().tableHeaderView();
    const auto stripShown = [&] {
      kit::simulate::layoutAll();
      return uitest::findLabel(page.tableView(), CookbookListViewController::kLoadFailedText);
    };
    if (failure.fault) {
      standin().misbehaviour().add({.fault = *failure.fault, .match = "get_cookbook_by_uid", .times = -1});
    } else {
      setNetwork("none");
    }
    if (failure.alert) kit::AlertView::queueAnswer(0);  // the user closes it
    const std::size_t alertsBefore = failure.alert ? static_cast<std::size_t>(alertsTitled(failure.alert)) : 0;
    const kit::Point top = page.tableView().convertPointTo({300, 40}, nullptr);
    ASSERT_TRUE(kit::simulate::drag(top, {top.x, top.y + 200}, 20, 0.4));
    ASSERT_TRUE(spinUntil([&] { return stripShown() != nullptr && !page.isLoadingNew(); })) << page.view().dumpTree();
    EXPECT_EQ(page.items().front().cbId, shownFirst) << "the recipes shown stay";
    if (failure.alert) {
      EXPECT_EQ(static_cast<std::size_t>(alertsTitled(failure.alert)), alertsBefore + 1);
    }
    EXPECT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty() && kit::runningTimers().empty(); }))
        << kit::runningTimers().size() << " timers run under the failure";
    EXPECT_EQ(page.refreshHeader()->state(), kit::RefreshState::Normal);

    setNetwork("wifi");
    standin().misbehaviour().clear();
    const std::size_t asked = pageRequests();
    ASSERT_TRUE(kit::simulate::tap(*stripShown()));
    ASSERT_TRUE(spinUntil([&] {
      return holds(pageRequests() == asked + 1 && !page.isLoadingNew())
             << pageRequests() - asked << " pages asked since the tap, loading " << page.isLoadingNew();
    }));
    ASSERT_TRUE(spinUntil(testsupport::appSettled));
    EXPECT_EQ(pageRequests(), asked + 1) << "the tap asked more than once";
    EXPECT_EQ(stripShown(), nullptr);
    EXPECT_EQ(page.tableView().tableHeaderView(), ownHeader) << "the page's own header is back";
    EXPECT_EQ(page.items().front().cbId, shownFirst);
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    tryRow(failure);
    kit::AlertView::clearAnswers();
    setNetwork("wifi");
    standin().misbehaviour().clear();
  }
}

// The page's rows are its own, but its more row is the lists' one: a next page that ends without
// one, whatever the way (no network, no answer, an error status, a reply that does not read, a
// failed result, an answer held past its time-out), leaves the recipes shown and the row saying the
// load failed; a tap on it, with the service answering again, shows the next recipes.
TEST_F(ChefUserViewController_ipadTest, AFailedNextPageIsToldOnTheMoreRowAndATapLoadsIt) {
  testsupport::SteppedTimeouts timeouts;
  // The first 12 of the author's 24 recipes, kept from an earlier visit.
  const std::string firstPageKey = md5(standin().url(ChefUserViewController::cookbookPath(kAuthor, 0, 12)));
  DiskCache::sharedCache().setString(firstPageKey, listReply(0, 12, 24));
  using Failure = testsupport::RequestFailure;
  const auto& failures = testsupport::kEveryRequestFailure;
  const auto moreRowSaying = [&](const std::string& title) -> kit::Label* {
    kit::simulate::layoutAll();
    kit::Label* label = uitest::findLabel(page_->tableView(), title);
    return label && label->isShownInWindow() ? label : nullptr;
  };
  const auto scrollToMoreRow = [&](const std::string& title) -> kit::Label* {
    kit::TableView& table = page_->tableView();
    for (int turn = 0; turn < 20; ++turn) {
      if (kit::Label* row = moreRowSaying(title)) {
        const kit::Rect inTable = row->convertRectTo(row->bounds(), &table);
        if (inTable.maxY() <= table.contentOffset().y + table.bounds().height()) return row;
      }
      if (!kit::simulate::wheelAt(table, table.bounds().center(), 2)) return nullptr;
    }
    return nullptr;
  };
  // One failure on a page of its own; a row that fails ends there, and the next runs.
  const auto tryRow = [&](const Failure& failure) {
    ChefUserViewController_ipad& page = open();
    ASSERT_TRUE(spinUntil([&] {
      return page.items().size() == 12 && !page.isLoadingNew() && !page.isOverlayShown() &&
             standin().requests().inFlight() == 0;
    }));
    const auto shown = page.items();
    kit::Label* more = scrollToMoreRow(MoreTableCell::kMoreTitle);
    ASSERT_NE(more, nullptr) << page.view().dumpTree();
    if (failure.fault) {
      standin().misbehaviour().add({.fault = *failure.fault, .match = "get_cookbook_by_uid", .times = -1});
    } else {
      setNetwork("none");
    }
    ASSERT_TRUE(kit::simulate::tap(*more));
    if (failure.fault == standins::Fault::Hold) {
      ASSERT_TRUE(spinUntil([&] { return standin().requests().inFlight() == 1; }));
      EXPECT_TRUE(page.isLoadingMore()) << "held, the row shows its load";
      ASSERT_TRUE(timeouts.stepUntil([&] { return !page.isLoadingMore(); }, std::chrono::seconds(10), 10));
    }
    ASSERT_TRUE(spinUntil([&] { return !page.isLoadingMore(); }));
    EXPECT_NE(moreRowSaying(MoreTableCell::kLoadFailedTitle), nullptr) << page.view().dumpTree();
    EXPECT_EQ(moreRowSaying(MoreTableCell::kMoreTitle), nullptr);
    EXPECT_EQ(page.items(), shown) << "the recipes shown stay";
    for (auto* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0);

    setNetwork("wifi");
    standin().misbehaviour().clear();
    standin().misbehaviour().add({.fault = standins::Fault::Status,
                                  .match = "get_cookbook_by_uid",
                                  .status = 200,
                                  .body = listReply(12, 24, 24),
                                  .type = "text/xml"});
    kit::Label* failed = scrollToMoreRow(MoreTableCell::kLoadFailedTitle);
    ASSERT_NE(failed, nullptr) << page.view().dumpTree();
    ASSERT_TRUE(kit::simulate::tap(*failed));
    ASSERT_TRUE(spinUntil([&] { return page.items().size() == 24 && !page.isLoadingMore(); })) << "the next page came";
    EXPECT_EQ(standin().requests().withPathEnding("get_cookbook_by_uid.php").back().param("s"), "12");
    EXPECT_EQ(moreRowSaying(MoreTableCell::kLoadFailedTitle), nullptr);
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    tryRow(failure);
    for (auto* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0);
    setNetwork("wifi");
    standin().misbehaviour().clear();
    window().setRootViewController(nullptr);
    nav_.reset();
    page_.reset();
  }
}

// A recipe's picture that could not be had (answered 404) leaves its tile the placeholder with the
// ring still, as on every list: no tile turns for ever over a picture that will not come.
TEST_F(ChefUserViewController_ipadTest, ATileWhosePictureFailedStopsItsRing) {
  standin().misbehaviour().add({.fault = standins::Fault::Status, .match = "_s.jpg", .times = -1, .status = 404});
  ChefUserViewController_ipad& page = open();
  ASSERT_TRUE(spinUntil([&] { return !page.items().empty() && !page.isLoadingNew(); }));
  const std::size_t pictures = page.items().size();
  ASSERT_TRUE(spinUntil([&] {
    return seen(standin().requests().withPathEnding("_s.jpg").size()) >= pictures &&
           standin().requests().inFlight() == 0;
  }));
  const auto turningTiles = [&] {
    kit::simulate::layoutAll();
    int turning = 0;
    for (int row = 0; row < page.tileRowCount(); ++row) {
      kit::TableViewCell* cell = page.tableView().cellForRow({0, row});
      for (int k = 0; cell && k < ChefUserViewController_ipad::kTilesPerRow; ++k) {
        auto* tile = dynamic_cast<ImageTextGrid*>(
            cell->contentView().viewWithTag(ChefUserViewController_ipad::kFirstTileTag + k));
        if (tile && !tile->isHidden() && tile->activityView().isAnimating()) ++turning;
      }
    }
    return turning;
  };
  EXPECT_TRUE(spinUntil([&] { return seen(turningTiles()) == 0; })) << "tiles still turning";
}

TEST_F(ChefUserViewController_ipadTest, OfflineWithNothingCachedTheOverlayStillGoes) {
  setNetwork("none");
  ChefUserViewController_ipad& page = open();
  EXPECT_FALSE(kit::ProgressHud::isVisible());
  EXPECT_FALSE(page.isOverlayShown());
  EXPECT_EQ(alertsTitled("您的网络好像出问题了!请检查网络!"), 1);
  EXPECT_TRUE(page.items().empty());
}

TEST_F(ChefUserViewController_ipadTest, ProfileRepliesAndTheHeaderRules) {
  struct Case {
    std::string reply;
    int code;
    std::string name;
  } cases[] = {
      {"<xml><result>0000</result><user><id>9</id><nickname>小王</nickname></user></xml>", 0, "小王"},
      {"<xml><result>0000</result></xml>", 0, ""},
      {"<xml><result>0001</result><user><nickname>x</nickname></user></xml>", -2, "keep"},
      {"not xml", -1, "keep"},
      {"", -3, "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    ChefInfo info;
    info.userName = "keep";
    EXPECT_EQ(ChefUserViewController_ipad::parseUserInfo(info, c.reply), c.code);
    EXPECT_EQ(info.userName, c.name);
    EXPECT_TRUE(info.city.empty());
  }
  EXPECT_EQ(ChefUserViewController_ipad::cityLine(" 广 州 ", "粤菜"), "广州   粤菜");
  auto shown = std::make_shared<ChefUserViewController_ipad>();
  ChefUserViewController_ipad& page = *shown;
  page.view();
  ChefInfo info;
  info.isChef = "0";
  page.updateHeaderView(info);
  EXPECT_TRUE(page.userIconV().isHidden());
  info.isChef = "1";
  page.updateHeaderView(info);
  EXPECT_FALSE(page.userIconV().isHidden());
}

// Opened from a home card's author in the tablet shell, the page hides the tab bar: its grey
// profile column and the line beside it reach the window's bottom edge, where the bar was.
TEST_F(ChefUserViewController_ipadTest, TheProfileColumnReachesTheBottomOnceTheTabBarIsHidden) {
  auto shell = makeTabletRoot([] { return 0.0; });
  window().setRootViewController(shell);
  auto& homeStack = dynamic_cast<kit::NavigationController&>(*shell->viewControllers().at(0));
  auto* home = dynamic_cast<MainViewController_iPad*>(homeStack.topViewController());
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(spinUntil([&] { return home->numberOfCookItems() > 0 && !home->subjectViews().empty(); }));
  kit::simulate::layoutAll();
  ASSERT_TRUE(kit::simulate::tap(home->subjectViews()[0]->uBtn()));
  auto* page = dynamic_cast<ChefUserViewController_ipad*>(homeStack.topViewController());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(spinUntil([&] { return page->infoRequestFinish() && !page->items().empty(); }));
  kit::simulate::layoutAll();
  const kit::Rect column = page->profileColumn().convertRectTo(page->profileColumn().bounds(), nullptr);
  EXPECT_EQ(column.maxY(), window().bounds().maxY());
  EXPECT_TRUE(kit::simulate::canTouch(page->profileColumn(), {100, page->profileColumn().bounds().height() - 5}));
  EXPECT_EQ(page->descLabel().frame().maxY(), page->profileColumn().frame().maxY() - 20);
  window().setRootViewController(nullptr);
}

}  // namespace
}  // namespace tablettest

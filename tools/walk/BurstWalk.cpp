#include "walk/BurstWalk.h"

#include "walk/BurstRoutes.h"

#include <set>
#include <tuple>
#include <typeinfo>

#include "kit/EventLoop.h"
#include "kit/WorkUnderway.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/Popover.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/View.h"
#include "kit/ui/WebView.h"
#include "kit/ui/Window.h"
#include "partners/sina/SinaWeiboAuthorizeView.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/CustomSwitch.h"
#include "screens/ListViewController.h"
#include "screens/MoreViewController.h"
#include "screens/SearchCookListViewController.h"
#include "screens/SearchViewController.h"
#include "share/send/BlogQuickSendViewController.h"
#include "share/screens/SendViewController.h"
#include "share/screens/ShareViewController.h"
#include "share/atfriends/FriendCacheStore.h"
#include "share/atfriends/WeiboFriendViewCtl.h"
#include "store/CookbookDBTools.h"
#include "tablet/screens/ChefCookbookViewController_ipad.h"
#include "tablet/screens/ChefUserViewController_ipad.h"
#include "tablet/screens/MainCookView_iPad.h"
#include "tablet/screens/MainViewController_iPad.h"
#include "tablet/screens/SearchViewController_ipad.h"
#include "tablet/shell/LeveyTabBarController.h"
#include "ui/ChefCookListViewController.h"
#include "ui/ChefCookbookViewController.h"
#include "ui/ChefUserViewController.h"
#include "ui/CookbookListViewController.h"
#include "ui/DSURLView.h"
#include "ui/MainCookView.h"
#include "ui/MoreTableCell.h"
#include "ui/CommunitySignIn.h"
#include "ui/GuideViewController.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"
#include "walk/FirstStart.h"
#include "walk/Walker.h"

namespace walk::burst {
namespace {

// The first-run guide paged through; the update offer's alert comes up.
bool toUpdateOffer(Walker& w, double pageDrag) {
  auto* guide = w.waitForScreen<GuideViewController>("the first-run guide");
  if (!guide || !w.drag(guide->scrollView(), -pageDrag, 0, "the guide's pages")) return false;
  if (!w.waitFor("the guide's last page",
                 [&] { return guide->allPageViewed() && !guide->scrollView().isDecelerating(); }))
    return false;
  if (!guide->endButton() || !w.tap(*guide->endButton(), "the guide's end button")) return false;
  return w.waitToSee(Find::byText("取消")) != nullptr;
}

// Friends of the bound Sina Weibo account (user 1) mentioned before, in the friend cache: the
// mention picker opens on them (its recent list), so that a click that lands in it ticks one.
void putMentionedSinaFriends() {
  DBOper::initDB();
  std::vector<FriendEntry> friends;
  for (int i = 1; i <= 12; ++i)
    friends.push_back({std::to_string(2800000000LL + i), "吃货" + std::to_string(i), {}, {}});
  DBOper::import_friends("sina_1", friends);
  for (const FriendEntry& mentioned : friends) DBOper::update_friends_selcet("sina_1", mentioned.id);
}

std::optional<Target> sinaRow(Walker& w) {
  auto* screen = w.topAs<ShareViewController>();
  return targetAt(w, screen ? screen->tableView().cellForRow({0, ShareViewController::kSinaRow}) : nullptr,
                  "分享设置's 新浪微博 row");
}

std::optional<Target> detailShare(Walker& w) {
  auto* detail = w.topAs<CookbookDetailViewController>();
  return targetAt(w, detail ? detail->dock().viewWithTag(CookbookDetailViewController::kShareTag) : nullptr,
                  "the detail's 分享");
}

// share settings' community row, tapped: the sheet that asks to log in or sign up.
bool toSignInSheet(Walker& w) {
  auto* screen = toShareSettings(w) ? w.topAs<ShareViewController>() : nullptr;
  kit::View* row = screen ? screen->tableView().cellForRow({0, ShareViewController::kVanuRow}) : nullptr;
  return row && w.tap(*row, "分享设置's community row") && w.waitToSee(Find::byText(ui::kSignInSheetTitle)) &&
         w.waitForStill("the sign-in sheet");
}

// A typed word's results in 搜索.
bool toSearchResults(Walker& w) {
  auto* shell = toPhoneHome(w) ? dynamic_cast<PTTabBarController*>(w.window().rootViewController()) : nullptr;
  if (!shell || !w.tap(shell->tabButton(1), "搜索's tab button")) return false;
  auto* search = w.waitForScreen<SearchViewController>("搜索");
  if (!search || !w.tap(search->searchBar(), "the search field")) return false;
  w.type("鸡");
  w.pressReturn();
  auto* results = w.waitForScreen<SearchCookListViewController>("the results");
  return results && w.waitFor("the results fill in", [&] { return !results->items().empty(); }) &&
         w.waitForStill("the results");
}

// The recipe's share chooser, then the community's log-in panel it opens (no account logged in).
std::optional<Target> communityLogInClose(Walker& w) {
  auto* detail = toCategoryRecipe(w) ? w.topAs<CookbookDetailViewController>() : nullptr;
  kit::View* share = detail ? detail->dock().viewWithTag(CookbookDetailViewController::kShareTag) : nullptr;
  if (!share || !w.tap(*share, "the recipe's 分享")) return std::nullopt;
  kit::View* vanu = nullptr;
  if (!w.waitFor("the chooser's community button",
                 [&] {
                   kit::View* background = w.find(Find::byPicture("shbg.png"));
                   vanu = background && background->superview()
                              ? background->superview()->viewWithTag(BlogQuickSendViewController::kItemVanu)
                              : nullptr;
                   return vanu && kit::simulate::canTouch(*vanu, vanu->bounds().center());
                 }) ||
      !w.waitForStill("the chooser") || !w.tap(*vanu, "the chooser's community button"))
    return std::nullopt;
  kit::View* close = w.waitToSee(Find::byPicture("login_close.png"));
  w.waitForStill("the community's log-in");
  return targetAt(w, close, "the log-in's close button");
}

// The share screen from 购物单 with a line typed in it, then a partner's log-in page from its strip
// (the account not bound), loaded.
bool toPartnerLogIn(Walker& w, int network) {
  auto* share = toListShare(w) ? w.topAs<SendViewController>() : nullptr;
  if (!share || !w.tap(share->textView(), "the share screen's text")) return false;
  w.type(kTypedLine);
  return w.tap(share->networkButton(network), "the share strip's network button") &&
         w.waitForPageLoaded("the log-in page") && w.waitForStill("the log-in page");
}

// The log-in page's own 取消, inside the page: where the page lays it out, on the screen.
std::optional<Target> pageCancel(Walker& w) {
  auto* page = w.findAs<kit::WebView>(Find::byClass("WebView"));
  if (!page) {
    w.fail("the log-in page is not shown");
    return std::nullopt;
  }
  std::string at;
  page->evaluateJavaScript(
      "(() => { const r = document.getElementById('cancel').getBoundingClientRect();"
      " return (r.left + r.width / 2) + ',' + (r.top + r.height / 2); })()",
      [&](const std::string& value) { at = value.empty() ? "none" : value; });
  if (!w.waitFor("where the page's 取消 is", [&] { return !at.empty(); })) return std::nullopt;
  const std::size_t comma = at.find(',');
  if (comma == std::string::npos) {
    w.fail("the log-in page has no 取消");
    return std::nullopt;
  }
  return targetAt(w, page, "the page's 取消",
                  kit::Point{std::stod(at.substr(0, comma)), std::stod(at.substr(comma + 1))});
}

// The link at the end of a recipe's tips, scrolled into view with the wheel: it opens the in-app web
// page, which comes under the pointer and loads there while a burst's later clicks come.
std::optional<Target> tipsLink(Walker& w) {
  auto* detail = toCategoryRecipe(w) ? w.topAs<CookbookDetailViewController>() : nullptr;
  if (!detail) return std::nullopt;
  DSURLLabel* link = nullptr;
  auto linkInView = [&] {
    link = w.findAs<DSURLLabel>(Find::byClass("DSURLLabel").in(detail->view()));
    return link && kit::simulate::canTouch(*link, link->bounds().center());
  };
  for (int notch = 0; notch < 40 && !linkInView(); ++notch)
    if (!w.wheel(detail->scrollView(), 1, "the recipe, down to its tips")) return std::nullopt;
  if (!link || !linkInView()) {
    w.fail("the recipe's tips show no link");
    return std::nullopt;
  }
  w.waitForStill("the recipe's tips");
  return targetAt(w, link, "the link in the recipe's tips");
}

// A button of the tablet detail's dock, by its tag.
std::optional<Target> tabletDock(Walker& w, int tag, const std::string& what) {
  auto* detail = toTabletDetail(w) ? w.topAs<CookbookDetailViewController>() : nullptr;
  kit::View* button = detail ? detail->dock().viewWithTag(tag) : nullptr;
  return targetAt(w, button, what);
}

// The log-in page gone and the share screen back on top with the line typed on it and no alert: a
// log-in the user closed ends as cancelled, and no click of the burst reached the screen beneath.
// Tencent Weibo's page closes on a timer of its own once the service has answered, which settling
// cannot see.
bool backOnShareScreen(Walker& w) {
  return w.waitFor("the log-in page's close, back on the share screen with its text", [&] {
    auto* share = w.topAs<SendViewController>();
    return share && !w.shows(Find::byClass("WebView")) && kit::AlertView::visibleAlerts().empty() &&
           share->textView().text().find(kTypedLine) != std::string::npos;
  });
}

// The share screen's 分享 with a line typed (the bound accounts picked): one press posts.
std::optional<Target> shareSend(Walker& w) {
  auto* share = toListShare(w) ? w.topAs<SendViewController>() : nullptr;
  if (!share || !w.tap(share->textView(), "the share screen's text")) return std::nullopt;
  w.type(kTypedLine);
  w.waitForStill("the share screen");
  return targetAt(w, &share->sendButton(), "the share screen's 分享");
}

// The share screen gone after its post: it closes on a timer of its own once the post is sent.
bool shareScreenClosed(Walker& w) {
  return w.waitFor("the share screen's own close", [&] { return w.topAs<SendViewController>() == nullptr; });
}

// What keeps the app from being settled, as a list ("" when nothing): presses a chooser holds, the
// app's requests and workers under way, requests in flight at the services.
std::string stillGoing(std::size_t inFlightAtServices) {
  std::string going;
  if (kit::anyPressesHeld()) going += " presses held;";
  if (const std::size_t n = kit::httpRequestsUnderway()) going += " " + std::to_string(n) + " of the app's requests;";
  if (const std::size_t n = kit::detachedWorkRunning()) going += " " + std::to_string(n) + " of the app's workers;";
  if (inFlightAtServices) going += " " + std::to_string(inFlightAtServices) + " requests in flight at the services;";
  return going;
}

// The mention picker on show: on top, or kept by the share screen on top (its ticks live on).
const WeiboFriendViewCtl* shownPicker(kit::ViewController* top) {
  if (auto* picker = dynamic_cast<WeiboFriendViewCtl*>(top)) return picker;
  auto* share = dynamic_cast<SendViewController*>(top);
  return share ? share->weiBoFrient() : nullptr;
}

// The friends ticked in the picker, network and name, in the order ticked.
std::string ticksOf(const WeiboFriendViewCtl& picker) {
  std::string ticks = "[";
  for (const FriendRecord& record : picker.allSelectFriends())
    if (record) ticks += record->partner_name + ":" + record->friend_name + ";";
  return ticks + "]";
}

}  // namespace

std::vector<Control> phoneControls() {
  return {
      {"update offer's 取消", [](Walker& w) { return toUpdateOffer(w, 200) ? targetText(w, "取消") : std::nullopt; }},
      {"home's 分类", [](Walker& w) { return toPhoneHome(w) ? targetText(w, "分类") : std::nullopt; }},
      {"recipe title in 分类", [](Walker& w) { return toCategories(w) ? lowestRecipeTitle(w) : std::nullopt; }},
      {"recipe's 返回",
       [](Walker& w) {
         return toCategoryRecipe(w) ? targetAt(w, w.navigationBackButton(), "the recipe's 返回") : std::nullopt;
       }},
      {"home's 更多", [](Walker& w) { return toPhoneHome(w) ? targetText(w, "更多") : std::nullopt; }},
      {"更多's 分享设置", [](Walker& w) { return toMore(w) ? targetText(w, "分享设置") : std::nullopt; }},
      {"更多's 清理缓存", [](Walker& w) { return toMore(w) ? targetText(w, "清理缓存") : std::nullopt; }},
      {"清理缓存's 确定",
       [](Walker& w) {
         return toMore(w) && w.tap(Find::byText("清理缓存")) && w.waitToSee(Find::byText("确定"))
                    ? targetText(w, "确定")
                    : std::nullopt;
       }},
      {"更多's 关于", [](Walker& w) { return toMore(w) ? targetText(w, "关于") : std::nullopt; }},
      {"sign-in sheet's 注册", [](Walker& w) { return toSignInSheet(w) ? targetText(w, "注册") : std::nullopt; }},
      {"sign-in sheet's 登录", [](Walker& w) { return toSignInSheet(w) ? targetText(w, "登录") : std::nullopt; }},
      {"search result's title", [](Walker& w) { return toSearchResults(w) ? lowestRecipeTitle(w) : std::nullopt; }},
      {"home's 搜索 tab",
       [](Walker& w) -> std::optional<Target> {
         auto* shell = toPhoneHome(w) ? dynamic_cast<PTTabBarController*>(w.window().rootViewController()) : nullptr;
         return targetAt(w, shell ? &shell->tabButton(1) : nullptr, "搜索's tab button");
       }},
      {"community log-in's close", communityLogInClose},
      {"更多's picture switch",
       [](Walker& w) -> std::optional<Target> {
         auto* more = toMore(w) ? w.topAs<MoreViewController>() : nullptr;
         kit::TableViewCell* row = more ? more->tableView().cellForRow({0, 0}) : nullptr;
         return targetAt(w, row ? row->contentView().viewWithTag(101) : nullptr, "the picture switch");
       }},
      {"recipe tips' link (the in-app page)", tipsLink},
  };
}

std::vector<Control> seededPhoneControls(const std::function<void()>& bindAccounts) {
  const auto listAndAccounts = [bindAccounts] {
    putTwoRecipesOnTheList();
    bindAccounts();
  };
  return {
      {"购物单's delete ×",
       [](Walker& w) {
         return toShoppingList(w) ? targetAt(w, w.find(Find::byPicture("shop_delete.png")), "购物单's delete ×")
                                  : std::nullopt;
       },
       putTwoRecipesOnTheList},
      {"购物单 delete's 确定",
       [](Walker& w) {
         return toShoppingList(w) && w.tap(Find::byPicture("shop_delete.png")) && w.waitToSee(Find::byText("确定"))
                    ? targetText(w, "确定")
                    : std::nullopt;
       },
       putTwoRecipesOnTheList},
      {"清空's 取消",
       [](Walker& w) {
         return toShoppingList(w) && w.tapNavigationRight("购物单's 清空") && w.waitToSee(Find::byText("确定"))
                    ? targetText(w, "取消")
                    : std::nullopt;
       },
       putTwoRecipesOnTheList},
      {"更多's 分享设置 (accounts bound)",
       [](Walker& w) { return toMore(w) ? targetText(w, "分享设置") : std::nullopt; }, bindAccounts},
      {"unbind question's 确定",
       [](Walker& w) {
         std::optional<Target> row = toShareSettings(w) ? sinaRow(w) : std::nullopt;
         if (!row) return row;
         kit::simulate::tapScreen(row->at);
         return w.waitToSee(Find::byText(ShareViewController::kUnbindQuestion)) ? targetText(w, "确定") : std::nullopt;
       },
       bindAccounts},
      {"share screen's @",
       [](Walker& w) {
         return toListShare(w) ? targetAt(w, w.find(Find::byPicture("atfriends.png")), "the share screen's @")
                               : std::nullopt;
       },
       [listAndAccounts] {
         listAndAccounts();
         putMentionedSinaFriends();
       }},
      {"share screen's 分享 (accounts bound)", shareSend, listAndAccounts, shareScreenClosed},
  };
}

std::vector<Control> partnerLogInControls() {
  return {
      {"Sina log-in page's ×",
       [](Walker& w) {
         return toPartnerLogIn(w, SendViewController::kSina)
                    ? targetAt(w, w.find(Find::byPicture(SinaWeiboAuthorizeView::kCloseImage)), "the page's ×")
                    : std::nullopt;
       },
       putTwoRecipesOnTheList, backOnShareScreen},
      {"Sina log-in page's own 取消",
       [](Walker& w) { return toPartnerLogIn(w, SendViewController::kSina) ? pageCancel(w) : std::nullopt; },
       putTwoRecipesOnTheList, backOnShareScreen},
      {"Tencent log-in's 取消",
       [](Walker& w) { return toPartnerLogIn(w, SendViewController::kTencent) ? targetText(w, "取消") : std::nullopt; },
       putTwoRecipesOnTheList, backOnShareScreen},
      {"Tencent log-in page's own 取消",
       [](Walker& w) { return toPartnerLogIn(w, SendViewController::kTencent) ? pageCancel(w) : std::nullopt; },
       putTwoRecipesOnTheList, backOnShareScreen},
  };
}

std::vector<Control> tallPhoneControls() {
  return {
      {"recipe title in 分类", [](Walker& w) { return toCategories(w) ? lowestRecipeTitle(w) : std::nullopt; }},
      {"recipe's 返回",
       [](Walker& w) {
         return toCategoryRecipe(w) ? targetAt(w, w.navigationBackButton(), "the recipe's 返回") : std::nullopt;
       }},
  };
}

std::vector<Control> tabletControls(const std::function<void()>& bindAccounts) {
  return {
      {"home's 查看详细",
       [](Walker& w) { return toTabletHome(w) ? targetAt(w, firstCardDetailButton(w), "查看详细") : std::nullopt; }},
      {"home's 更多 (settings popover)",
       [](Walker& w) { return toTabletHome(w) ? targetText(w, "更多") : std::nullopt; }},
      {"detail's 分享 (accounts bound)", [](Walker& w) { return toTabletDetail(w) ? detailShare(w) : std::nullopt; },
       bindAccounts},
      {"detail's 收藏",
       [](Walker& w) { return tabletDock(w, CookbookDetailViewController::kFavoriteTag, "the detail's 收藏"); }},
      {"detail's 加入清单",
       [](Walker& w) { return tabletDock(w, CookbookDetailViewController::kAddTag, "the detail's 加入清单"); }},
  };
}

// The share screen on top once it has made its mention picker, a moment after it opens, which
// settling cannot see.
bool shareScreenWithPicker(Walker& w) {
  return w.waitFor("the share screen's mention picker", [&] {
    auto* share = w.topAs<SendViewController>();
    return share && share->weiBoFrient() != nullptr;
  });
}

// The 确定 of the sheet in front (the managed grid lies under it, and its own 确定 in the bar).
std::optional<Target> sheetConfirm(Walker& w) {
  const auto sheets = kit::ActionSheet::visibleSheets();
  return targetAt(w, sheets.empty() ? nullptr : w.find(Find::byText("确定").in(*sheets.back())), "the sheet's 确定");
}

std::vector<Control> changingPhoneControls() {
  return {
      {"购物单's 叫TA回家吃饭",
       [](Walker& w) {
         return toShoppingList(w) ? targetAt(w, w.find(Find::byPicture("shop_love_notice.png")), "叫TA回家吃饭")
                                  : std::nullopt;
       },
       putTwoRecipesOnTheList, shareScreenWithPicker},
  };
}

std::vector<Control> changingTabletControls(const std::function<void()>& bindQZone) {
  return {
      {"detail's 分享 (QQ Zone bound)", [](Walker& w) { return toTabletDetail(w) ? detailShare(w) : std::nullopt; },
       bindQZone},
      {"收藏 delete's 确定",
       [](Walker& w) { return toTabletFavouriteDeleteQuestion(w) ? sheetConfirm(w) : std::nullopt; }, putTwoFavourites},
  };
}

namespace {

// 搜索, reached from the home by its tab button.
SearchViewController* toSearch(Walker& w) {
  auto* shell = toPhoneHome(w) ? dynamic_cast<PTTabBarController*>(w.window().rootViewController()) : nullptr;
  if (!shell || !w.tap(shell->tabButton(1), "搜索's tab button")) return nullptr;
  return w.waitForScreen<SearchViewController>("搜索");
}

// A retry row shown with `text`, at rest: where on it the pointer clicks (its middle, or `local`).
std::optional<Target> retryRow(Walker& w, const std::string& text, std::optional<kit::Point> local = {}) {
  kit::View* row = w.waitToSee(Find::byText(text));
  if (!row || !w.waitForStill("the retry row")) return std::nullopt;
  return targetAt(w, row, "the retry row", local);
}

// A recipe list's failed first page: the row that says so fills the list; where on it the pointer
// clicks is where the list's first recipe comes once the retry is answered (its picture's middle).
std::optional<Target> listRetryRow(Walker& w) {
  const auto& grid = CookbookListViewController::gridLayout();
  return retryRow(w, CookbookListViewController::kLoadFailedText,
                  kit::Point{grid.gridX.front() + grid.gridSize / 2, grid.gridY + grid.gridSize / 2});
}

// A recipe list pulled down past its header's trigger, as a finger does: its refresh fails, and the
// strip that says so lies over the first row of recipes; clicked near its foot over the first
// recipe, where the recipe's picture lies once the strip has given the list's own header back.
std::optional<Target> refreshStrip(Walker& w, CookbookListViewController* list) {
  if (!list || !w.drag(list->tableView(), 0, 200, "the list")) return std::nullopt;
  kit::View* strip = w.waitToSee(Find::byText(ui::kRefreshFailedText).in(list->tableView()));
  if (!strip || !w.waitForStill("the refresh's strip")) return std::nullopt;
  const auto& grid = CookbookListViewController::gridLayout();
  return targetAt(w, strip, "the refresh's strip",
                  kit::Point{grid.gridX.front() + grid.gridSize / 2, ui::kRefreshFailedHeight - 4});
}

// A recipe list dragged up past its end, as a finger does, until its next page has failed: the more
// row that says so, at rest; clicked where the next page's first recipe comes.
std::optional<Target> moreRow(Walker& w, CookbookListViewController* list) {
  kit::View* row = nullptr;
  for (int pull = 0; list && pull < 4 && !row; ++pull) {
    if (!w.drag(list->tableView(), 0, -400, "the list")) return std::nullopt;
    w.waitFor("the next page's end", [&] { return !list->isLoadingMore(); });
    row = w.find(Find::byText(MoreTableCell::kLoadFailedTitle).in(list->tableView()));
  }
  if (!row) {
    w.fail("the list's more row never said its page failed");
    return std::nullopt;
  }
  if (!w.waitForStill("the more row")) return std::nullopt;
  const auto& grid = CookbookListViewController::gridLayout();
  return targetAt(w, row, "the more row", kit::Point{grid.gridX.front() + grid.gridSize / 2, grid.moreRowHeight / 2});
}

// The home's recipes refreshed in vain: the app sent to the background and brought back (as the
// desktop does when its window is minimised and restored), which refreshes them, and the strip that
// says the refresh failed over the recipes' top, at rest; clicked where it lies over the first
// recipe (`x` across it).
std::optional<Target> homeRefreshStrip(Walker& w, kit::View* strip, double x) {
  kit::Application* app = kit::Application::shared();
  if (!strip || !app) return std::nullopt;
  app->enterBackground();
  kit::processEvents();
  app->enterForeground();
  if (!w.waitFor("the refresh's strip", [&] { return !strip->isHidden(); }) || !w.waitForStill("the refresh's strip"))
    return std::nullopt;
  return targetAt(w, strip, "the refresh's strip", kit::Point{x, ui::kRefreshFailedHeight / 2});
}

// The tablet's tab `index` opened by its button in the bar, from the tablet's home.
bool toTabletTab(Walker& w, std::size_t index, const std::string& what) {
  auto* shell = toTabletHome(w) ? dynamic_cast<LeveyTabBarController*>(w.window().rootViewController()) : nullptr;
  return shell && shell->tabBar().buttons().size() > index && w.tap(*shell->tabBar().buttons()[index], what);
}

// The tablet's results for a typed word, opened.
bool toTabletSearchResults(Walker& w) {
  auto* search = toTabletTab(w, 2, "搜索's tab") ? w.waitForScreen<SearchViewController_ipad>("搜索") : nullptr;
  if (!search || !w.tap(search->searchBar(), "the search field")) return false;
  w.type("鸡");
  w.pressReturn();
  return w.waitForScreen<SearchCookListViewController>("the results") != nullptr;
}

// A recipe list answered: its recipes in, none loading.
bool listAnswered(const CookbookListViewController* list) {
  return list && !list->items().empty() && !list->isLoadingNew();
}

// The refresh answered: the list in again and the strip gone.
bool refreshAnswered(Walker& w, CookbookListViewController* list) {
  return listAnswered(list) && !w.shows(Find::byText(ui::kRefreshFailedText).in(list->tableView()));
}

// The page of 分类 on show: the first (全部), where it opens.
ChefCookListViewController* categoryPage(Walker& w) {
  auto* screen = w.topAs<ChefCookbookViewController>();
  return screen && !screen->viewControllers().empty() ? screen->viewControllers().front().get() : nullptr;
}

// The home, phone or tablet, its first load failed: the retry view over its pages or cards (the
// two say the same).
std::optional<Target> homeRetryRow(Walker& w, const std::string& stopPrefix, double pageDrag,
                                   std::optional<kit::Point> local = {}) {
  if (!firstStart(w, stopPrefix, pageDrag)) return std::nullopt;
  return retryRow(w, MainViewController::kRetryText, local);
}

}  // namespace

std::vector<RetryRow> tabletRetryRows() {
  return {
      {"搜索's tips (tablet)", "get_cookbook_tips",
       [](Walker& w) -> std::optional<Target> {
         auto* shell =
             toTabletHome(w) ? dynamic_cast<LeveyTabBarController*>(w.window().rootViewController()) : nullptr;
         if (!shell || shell->tabBar().buttons().size() < 3 || !w.tap(*shell->tabBar().buttons()[2], "搜索's tab"))
           return std::nullopt;
         auto* search = w.waitForScreen<SearchViewController_ipad>("搜索");
         if (!search || !w.tap(search->searchBar(), "the search field")) return std::nullopt;
         w.type("鸡");
         // The row fills the list: clicked where the first tip comes (rows 44 high).
         kit::View* row = w.waitToSee(Find::byText(SearchViewController::kTipsFailedText));
         if (!row || !w.waitForStill("the retry row")) return std::nullopt;
         return targetAt(w, row, "the retry row", kit::Point{row->bounds().center().x, 22});
       },
       [](Walker& w) {
         auto* search = w.topAs<SearchViewController_ipad>();
         return search && !search->keywordTips().empty();
       }},
      {"home's failed first load (tablet)", "get_recommend_cookbook",
       [](Walker& w) {
         // Clicked where the first card comes: the retry view lies over the row of cards.
         return homeRetryRow(w, "tablet-", 700,
                             kit::Point{MainViewController_iPad::kMargin + MainViewController_iPad::kCardWidth / 2,
                                        MainViewController_iPad::kCardHeight / 2});
       },
       [](Walker& w) {
         auto* home = w.topAs<MainViewController_iPad>();
         return home && home->numberOfCookItems() > 0;
       },
       Service::Recipe, 400},
      {"home's failed refresh strip (tablet)",
       "get_recommend_cookbook",
       [](Walker& w) -> std::optional<Target> {
         auto* home = w.topAs<MainViewController_iPad>();
         return homeRefreshStrip(w, home ? &home->refreshFailedStrip() : nullptr,
                                 MainViewController_iPad::kMargin + MainViewController_iPad::kCardWidth / 2);
       },
       [](Walker& w) {
         auto* home = w.topAs<MainViewController_iPad>();
         return home && home->refreshFailedStrip().isHidden() && kit::httpRequestsUnderway() == 0;
       },
       Service::Recipe,
       400,
       {},
       toTabletHome},
      {"分类's failed first page (tablet)", "get_cookbook_by_chef",
       [](Walker& w) -> std::optional<Target> {
         if (!toTabletTab(w, 1, "分类's tab")) return std::nullopt;
         return w.waitForScreen<ChefCookbookViewController_ipad>("分类") ? listRetryRow(w) : std::nullopt;
       },
       [](Walker& w) { return listAnswered(categoryPage(w)); }, Service::Recipe, 400},
      {"results' failed first page (tablet)", "get_cookbook_list_by_keyword",
       [](Walker& w) { return toTabletSearchResults(w) ? listRetryRow(w) : std::nullopt; },
       [](Walker& w) { return listAnswered(w.topAs<SearchCookListViewController>()); }, Service::Recipe, 400},
      {"results' failed refresh strip (tablet)",
       "get_cookbook_list_by_keyword",
       [](Walker& w) { return refreshStrip(w, w.topAs<SearchCookListViewController>()); },
       [](Walker& w) { return refreshAnswered(w, w.topAs<SearchCookListViewController>()); },
       Service::Recipe,
       400,
       {},
       [](Walker& w) {
         if (!toTabletSearchResults(w)) return false;
         auto* results = w.topAs<SearchCookListViewController>();
         return results && w.waitFor("the results fill in", [&] { return listAnswered(results); }) &&
                w.waitForStill("the results");
       }},
      {"author page's failed first page (tablet)", "get_cookbook_by_uid",
       [](Walker& w) -> std::optional<Target> {
         auto* home = toTabletHome(w) ? w.topAs<MainViewController_iPad>() : nullptr;
         MainCookView_iPad* card = home && !home->subjectViews().empty() ? home->subjectViews().front().get() : nullptr;
         if (!card || !w.tap(card->uBtn(), "the card's author")) return std::nullopt;
         // The author's page lays its own grid out beside the profile: clicked where its first
         // recipe comes (24, 24 and 220 square).
         kit::View* row = w.waitForScreen<ChefUserViewController_ipad>("the author's page")
                              ? w.waitToSee(Find::byText(CookbookListViewController::kLoadFailedText))
                              : nullptr;
         if (!row || !w.waitForStill("the retry row")) return std::nullopt;
         return targetAt(w, row, "the retry row", kit::Point{24 + 110, 24 + 110});
       },
       [](Walker& w) { return listAnswered(w.topAs<ChefUserViewController_ipad>()); }, Service::Recipe, 400},
  };
}

std::vector<RetryRow> phoneRetryRows(const std::function<void()>& bindSina) {
  return {
      {"搜索's hot keywords", "get_cookbook_hotkey",
       [](Walker& w) -> std::optional<Target> {
         // The whole page is the retry row; clicked where the keywords' first one comes (the grid's
         // first place, 20,10 and 90 by 28), as the user's click anywhere on it is a retry.
         return toSearch(w) ? retryRow(w, SearchViewController::kHotLoadFailedText, kit::Point{65, 24}) : std::nullopt;
       },
       [](Walker& w) {
         auto* search = w.topAs<SearchViewController>();
         return search && !search->hotKeywords().empty();
       }},
      {"搜索's tips", "get_cookbook_tips",
       [](Walker& w) -> std::optional<Target> {
         SearchViewController* search = toSearch(w);
         if (!search || !w.tap(search->searchBar(), "the search field")) return std::nullopt;
         w.type("鸡");
         return retryRow(w, SearchViewController::kTipsFailedText);
       },
       [](Walker& w) {
         auto* search = w.topAs<SearchViewController>();
         return search && !search->keywordTips().empty();
       }},
      {"home's failed first load", "get_recommend_cookbook", [](Walker& w) { return homeRetryRow(w, "", 200); },
       [](Walker& w) {
         auto* home = w.topAs<MainViewController>();
         return home && home->numberShown() > 0;
       },
       Service::Recipe, 400},
      {"home's failed refresh strip",
       "get_recommend_cookbook",
       [](Walker& w) -> std::optional<Target> {
         auto* home = w.topAs<MainViewController>();
         return homeRefreshStrip(w, home ? &home->refreshFailedStrip() : nullptr,
                                 home ? home->refreshFailedStrip().bounds().center().x : 0);
       },
       [](Walker& w) {
         auto* home = w.topAs<MainViewController>();
         return home && home->refreshFailedStrip().isHidden() && kit::httpRequestsUnderway() == 0;
       },
       Service::Recipe,
       400,
       {},
       toPhoneHome},
      {"分类's failed first page", "get_cookbook_by_chef",
       [](Walker& w) -> std::optional<Target> {
         if (!toPhoneHome(w) || !w.tap(Find::byText("分类"))) return std::nullopt;
         return w.waitForScreen<ChefCookbookViewController>("分类") ? listRetryRow(w) : std::nullopt;
       },
       [](Walker& w) { return listAnswered(categoryPage(w)); }, Service::Recipe, 400},
      {"results' failed first page", "get_cookbook_list_by_keyword",
       [](Walker& w) -> std::optional<Target> {
         SearchViewController* search = toSearch(w);
         if (!search || !w.tap(search->searchBar(), "the search field")) return std::nullopt;
         w.type("鸡");
         w.pressReturn();
         return w.waitForScreen<SearchCookListViewController>("the results") ? listRetryRow(w) : std::nullopt;
       },
       [](Walker& w) { return listAnswered(w.topAs<SearchCookListViewController>()); }, Service::Recipe, 400},
      {"results' failed refresh strip",
       "get_cookbook_list_by_keyword",
       [](Walker& w) { return refreshStrip(w, w.topAs<SearchCookListViewController>()); },
       [](Walker& w) { return refreshAnswered(w, w.topAs<SearchCookListViewController>()); },
       Service::Recipe,
       400,
       {},
       toSearchResults},
      {"results' failed more row",
       "get_cookbook_list_by_keyword",
       [](Walker& w) { return moreRow(w, w.topAs<SearchCookListViewController>()); },
       [](Walker& w) {
         auto* results = w.topAs<SearchCookListViewController>();
         return results && !results->isLoadingMore() &&
                results->items().size() > static_cast<std::size_t>(CookbookListViewController::gridLayout().pageSize);
       },
       Service::Recipe,
       400,
       {},
       toSearchResults},
      {"分类's failed refresh strip",
       "get_cookbook_by_chef",
       [](Walker& w) { return refreshStrip(w, categoryPage(w)); },
       [](Walker& w) { return refreshAnswered(w, categoryPage(w)); },
       Service::Recipe,
       400,
       {},
       toCategories},
      {"author page's failed first page", "get_cookbook_by_uid",
       [](Walker& w) -> std::optional<Target> {
         auto* home = toPhoneHome(w) ? w.topAs<MainViewController>() : nullptr;
         kit::View* author = home ? w.find(Find::byClass("MainCookView")) : nullptr;
         auto* page = dynamic_cast<MainCookView*>(author);
         if (!page || !w.tap(page->uBtn(), "the recipe's author")) return std::nullopt;
         return w.waitForScreen<ChefUserViewController>("the author's page") ? listRetryRow(w) : std::nullopt;
       },
       [](Walker& w) { return listAnswered(w.topAs<ChefUserViewController>()); }, Service::Recipe, 400},
      {"mention picker's failed friend list", "friendships/friends.json",
       [](Walker& w) -> std::optional<Target> {
         // The share screen fetches the friends when it opens and the picker again when it shows:
         // both fail. The picker opens on the friends mentioned before (none in a fresh home); the
         // followed tab lists every friend once the retry brings them.
         if (!toListShare(w) || !w.tap(Find::byPicture("atfriends.png"))) return std::nullopt;
         if (!w.waitForScreen<WeiboFriendViewCtl>("the mention picker") || !w.tap(Find::byText("关注的人")))
           return std::nullopt;
         // Clicked where the first friend comes: under the first letter's header (30 high), rows 50 high.
         kit::View* row = w.waitToSee(Find::byText(WeiboFriendViewCtl::kLoadFailedText));
         if (!row || !w.waitForStill("the retry row")) return std::nullopt;
         return targetAt(w, row, "the retry row", kit::Point{row->bounds().center().x, 30 + 25});
       },
       [](Walker& w) {
         auto* picker = w.topAs<WeiboFriendViewCtl>();
         if (!picker || picker->isRecentMode()) return false;
         const auto sina = picker->allKeys().find("sina");
         return sina != picker->allKeys().end() && !sina->second.empty();
       },
       Service::Sina, 100,
       [bindSina] {
         putTwoRecipesOnTheList();
         bindSina();
       }},
  };
}

bool settle(Walker& w, const std::function<std::size_t()>& inFlightAtServices) {
  std::string going;
  const auto quiet = [&] {
    going = stillGoing(inFlightAtServices());
    return going.empty();
  };
  return w.waitForStill("what the clicks set going", quiet) || w.fail("still going:" + going);
}

namespace {

// The share screen wherever it is, under whatever covers it: among the screens of the window (each
// one's children and what it presented) or in a popover laid on it.
SendViewController* shareScreenIn(kit::ViewController* screen) {
  if (!screen) return nullptr;
  if (auto* share = dynamic_cast<SendViewController*>(screen)) return share;
  for (const auto& child : screen->childViewControllers())
    if (SendViewController* share = shareScreenIn(child.get())) return share;
  return shareScreenIn(screen->presentedViewController());
}

SendViewController* shareScreenAnywhere(Walker& w) {
  if (SendViewController* share = shareScreenIn(w.window().rootViewController())) return share;
  for (const auto& layer : w.window().subviews())
    if (kit::Popover* popover = kit::Popover::withLayer(*layer))
      if (SendViewController* share = shareScreenIn(&popover->contentViewController())) return share;
  return nullptr;
}

}  // namespace

std::string shownScreen(Walker& w, bool withStripPage) {
  kit::ViewController* top = w.topScreen();
  std::string shown = top ? typeid(*top).name() : "none";
  if (kit::NavigationController* stack = top ? top->navigationController() : nullptr)
    shown += " (" + std::to_string(stack->viewControllers().size()) + " deep)";
  for (kit::AlertView* alert : kit::AlertView::visibleAlerts()) shown += " + alert " + alert->title();
  for (kit::ActionSheet* sheet : kit::ActionSheet::visibleSheets()) shown += " + sheet " + sheet->title();
  if (w.shows(Find::byClass("PopoverBackgroundView"))) shown += " + popover";
  if (w.shows(Find::byClass("WebView"))) shown += " + web page";
  // The share screen's text under any layer too: a key let through to it shows, whatever covers it.
  // Its strip's page only while it is on top, where a click can turn it, and only where asked.
  if (SendViewController* share = shareScreenAnywhere(w)) {
    shown += ", text \"" + share->textView().text() + "\"";
    if (withStripPage && share == dynamic_cast<SendViewController*>(top))
      shown += ", strip page " + std::to_string(share->pageControl().currentPage());
  }
  if (const WeiboFriendViewCtl* picker = shownPicker(top)) shown += ", ticks " + ticksOf(*picker);
  return shown;
}

bool noise(const std::string& path) {
  // The recipe service's statistics reports, QQ Connect's usage reports and its SDK's statistics.
  static const std::set<std::string> statistics = {
      "/rireze/mtmpfile/phone_tj.php", "/rireze/mtmpfile/phone_tj_post.php", "/report/report", "/qqconnectutil/sdk"};
  if (statistics.contains(path)) return true;
  // A page's icon, which the web engine asks for on its own when a page has loaded (or not, when
  // the page closes first).
  if (path == "/favicon.ico") return true;
  for (const char* picture : {".jpg", ".png", ".gif", ".jpeg"})
    if (path.ends_with(picture)) return true;
  return false;
}

}  // namespace walk::burst

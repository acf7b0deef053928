// The tablet route. Each part starts and ends on the home tab's root with nothing presented and no
// popover up, so that a part that fails leaves the next one a known place to start from.

#include "app/walk/TabletWalk.h"

#include "app/walk/Walker.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Popover.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "screens/CookbookDetailViewController.h"
#include "tablet/screens/ChefCookbookViewController_ipad.h"
#include "tablet/screens/ChefUserViewController_ipad.h"
#include "tablet/screens/ListViewController_iPad.h"
#include "tablet/screens/MainViewController_iPad.h"
#include "tablet/screens/MyCollectViewController_ipad.h"
#include "tablet/screens/SearchViewController_ipad.h"
#include "tablet/screens/StepShowViewController_iPad.h"
#include "tablet/shell/LeveyTabBar.h"
#include "tablet/shell/LeveyTabBarController.h"
#include "ui/GuideViewController.h"

namespace walk {
namespace {

using namespace std::chrono_literals;

// The guide: paged by a drag to its last page, left by its end button; then the update offer over
// the home screen, declined.
bool firstStart(Walker& w) {
  auto* guide = w.waitForScreen<GuideViewController>("the first-run guide");
  if (!guide) return false;
  w.arrive("tablet-guide");
  if (!w.drag(guide->scrollView(), -700, 0, "the guide's pages")) return false;
  if (!w.waitFor("the guide's last page", [&] { return guide->allPageViewed() && !guide->scrollView().isDecelerating(); }))
    return false;
  if (!guide->endButton() || !w.tap(*guide->endButton(), "the guide's end button")) return false;
  if (w.waitToSee(Find::byText("取消"), 15s)) {
    w.arrive("tablet-update-alert");
    if (!w.tap(Find::byText("取消"))) return false;
    if (!w.waitFor("the update offer goes", [] { return !Walker::alertShown(); })) return false;
  }
  return true;
}

LeveyTabBarController* shell(Walker& w) { return dynamic_cast<LeveyTabBarController*>(w.window().rootViewController()); }

MainViewController_iPad* homeRoot(Walker& w) {
  return w.waitForScreen<MainViewController_iPad>("the tablet home screen", 15s);
}

// The navigation bar's left (back) button of the screen on top.
bool tapBack(Walker& w, const std::string& what) {
  kit::ViewController* top = w.topScreen();
  kit::NavigationController* nav = top ? top->navigationController() : nullptr;
  if (!nav) return w.fail(what + ": no navigation bar to go back with");
  // The tablet's back button is a picture that reads "返回"; some screens title it instead.
  for (const Find& back : {Find::byPicture("leftNavbar_ipad.png"), Find::byText("返回")})
    if (kit::View* button = w.find(back.in(nav->navigationBar()))) return w.tap(*button, what + "'s 返回");
  return w.fail(what + ": no 返回 button in the navigation bar");
}

// Opens tab `index` by its button in the tablet's bar.
template <class T>
T* openTab(Walker& w, unsigned index, const std::string& what) {
  LeveyTabBarController* tabs = shell(w);
  if (!tabs || index >= tabs->tabBar().buttons().size()) {
    w.fail("no tab bar button for " + what);
    return nullptr;
  }
  if (!w.tap(*tabs->tabBar().buttons()[index], "the " + what + " tab")) return nullptr;
  return w.waitForScreen<T>(what);
}

// Closes the popover on top by a tap beside its panel, as a user does.
bool tapBesidePopover(Walker& w, const std::string& what) {
  kit::View* layer = w.find(Find::byClass("PopoverBackgroundView"));
  if (!layer) return w.fail(what + ": no popover is shown");
  if (!w.tapAt(*layer, 8, layer->bounds().height() - 8, "beside " + what)) return false;
  return w.waitFor(what + " closes", [&] { return !w.shows(Find::byClass("PopoverBackgroundView")); });
}

bool home(Walker& w) {
  auto* home = homeRoot(w);
  if (!home || !w.waitFor("the home's recipes", [&] { return home->numberOfCookItems() > 0; }, 15s)) return false;
  w.settle(1500ms);  // the first cards' pictures
  w.arrive("tablet-home");
  // The row of cards pages by a drag, and back.
  if (w.drag(home->scrollView(), -600, 0, "the home's card row"))
    w.waitFor("the next cards", [&] { return home->pageIndex() > 0 && !home->scrollView().isDecelerating(); });
  if (w.drag(home->scrollView(), 600, 0, "the home's card row"))
    w.waitFor("the first cards again", [&] { return home->pageIndex() == 0 && !home->scrollView().isDecelerating(); });
  return true;
}

// The step list from the detail's "横": read, scrolled with the wheel, left by 返回 and by Escape.
bool stepList(Walker& w, CookbookDetailViewController& detail) {
  const Walker::Mark onDetail = w.here();
  for (int way = 0; way < 2; ++way) {
    if (!w.tap(Find::byPicture("rotate_view_ipad.png").in(detail.view()))) return false;  // "横"
    auto* steps = w.waitForScreen<StepShowViewController_iPad>("the step list");
    if (!steps) return false;
    if (way == 0) {
      w.arrive("tablet-steps");
      w.expect(Find::byText("步骤"), "the step list's title");
      w.wheel(steps->view(), 3, "the step list");
      if (!tapBack(w, "the step list")) return false;
    } else {
      w.pressEscape();
    }
    if (!w.backTo(onDetail, way == 0 ? "the step list's 返回" : "Escape on the step list")) return false;
  }
  return true;
}

// The share button's chooser in its popover, then each partner network's log-in page from it, left
// by its own close button; the chooser is left by a tap beside it.
bool shareChooser(Walker& w, CookbookDetailViewController& detail) {
  if (!detail.shareButton() || !w.tap(*detail.shareButton(), "the detail's share button")) return false;
  if (!w.waitToSee(Find::byClass("PopoverBackgroundView"))) return false;
  w.settle(300ms);
  w.arrive("tablet-share-chooser");
  return tapBesidePopover(w, "the share chooser");
}

// A network's button in the share chooser's popover (the composer's item tags: 2 Sina Weibo,
// 3 Tencent Weibo, 4 QQ Zone).
kit::View* chooserItem(Walker& w, int tag) {
  kit::View* panel = w.find(Find::byClass("PopoverContainerView"));
  return panel ? panel->viewWithTag(tag) : nullptr;
}

// Each partner network's log-in page from the share chooser, looked at and closed.
void partnerLogIns(Walker& w, CookbookDetailViewController& detail) {
  const Walker::Mark onDetail = w.here();
  // Each page, its close button, and what the page shows once loaded.
  const struct {
    int tag;
    const char* stop;
    Find close;
  } networks[] = {{2, "tablet-login-sina", Find::byPicture("SinaWeibo.bundle/images/close.png")},
                  {3, "tablet-login-tencent", Find::byText("取消")},
                  {4, "tablet-login-qq", Find::byText("关闭")}};
  for (const auto& network : networks) {
    if (!detail.shareButton() || !w.tap(*detail.shareButton(), "the detail's share button")) return;
    if (!w.waitFor("the share chooser", [&] { return chooserItem(w, network.tag) != nullptr; })) return;
    w.settle(300ms);
    if (!w.tap(*chooserItem(w, network.tag), std::string("the chooser's button for ") + network.stop)) return;
    w.settle(1500ms);
    w.arrive(network.stop);
    kit::View* close = w.waitToSee(network.close);
    if (!close || !w.tap(*close, std::string("the close button of ") + network.stop)) return;
    if (!w.backTo(onDetail, std::string("closing ") + network.stop)) return;
    if (!w.waitFor("the log-in page goes", [&] { return !w.shows(Find::byClass("WebView")); })) return;
  }
}

bool detail(Walker& w, MainViewController_iPad& home) {
  const Walker::Mark onHome = w.here();
  auto* card = home.subjectViews().empty() ? nullptr : home.subjectViews().front().get();
  if (!card) return w.fail("the home shows no card");
  if (!w.tap(Find::byText("查看详细").in(*card))) return false;
  auto* detail = w.waitForScreen<CookbookDetailViewController>("the recipe's detail");
  if (!detail) return false;
  w.settle(1000ms);
  w.arrive("tablet-detail");
  w.expect(Find::byText("材料"), "the detail");
  // Kept as a favourite and put on the shopping list with the dock's buttons.
  w.tap(detail->favoriteButton(), "the detail's favourite button");
  w.settle(300ms);
  w.tap(detail->addButton(), "the detail's shopping-list button");
  w.settle(300ms);
  shareChooser(w, *detail);
  partnerLogIns(w, *detail);
  stepList(w, *detail);
  if (!tapBack(w, "the detail")) return false;
  return w.backTo(onHome, "the detail's 返回");
}

bool author(Walker& w, MainViewController_iPad& home) {
  const Walker::Mark onHome = w.here();
  auto* card = home.subjectViews().empty() ? nullptr : home.subjectViews().front().get();
  if (!card) return w.fail("the home shows no card");
  if (!w.tap(Find::byPicture("uico_2_ipad.png").in(*card))) return false;
  auto* chef = w.waitForScreen<ChefUserViewController_ipad>("the author's page");
  if (!chef || !w.waitFor("the author's recipes", [&] { return chef->infoRequestFinish() && !chef->items().empty(); }, 15s))
    return false;
  w.settle(1000ms);
  w.arrive("tablet-author");
  if (!tapBack(w, "the author's page")) return false;
  return w.backTo(onHome, "the author's page's 返回");
}

// The settings panel from the home's "更多", in its popover.
bool morePanel(Walker& w) {
  const Walker::Mark onHome = w.here();
  if (!w.tap(Find::byText("更多"))) return false;
  if (!w.waitToSee(Find::byText("分享设置"))) return false;
  w.arrive("tablet-more");
  tapBesidePopover(w, "the settings panel");
  return w.backTo(onHome, "the settings panel closed");
}

// The shake screen from the home's "摇一摇", a shake there, and back.
bool shake(Walker& w) {
  const Walker::Mark onHome = w.here();
  if (!w.tap(Find::byText("摇一摇"))) return false;
  if (!w.waitFor("the shake screen", [&] { return w.topScreen() != onHome.screen; })) return false;
  w.settle(500ms);
  w.arrive("tablet-shake");
  // The shake's list covers the screen and hides the bar: its handle brings both back.
  if (w.waitToSee(Find::byPicture("arrow_up.png"), 2s)) {
    w.tap(Find::byPicture("arrow_up.png"));
    w.waitFor("the shake screen's bar", [&] { return w.bars().navigation; });
  }
  if (!tapBack(w, "the shake screen")) return false;
  return w.backTo(onHome, "the shake screen's 返回");
}

bool tabs(Walker& w) {
  if (auto* categories = openTab<ChefCookbookViewController_ipad>(w, 1, "categories")) {
    (void)categories;
    w.waitFor("the category's recipes", [&] { return !w.shows(Find::byText("搜索结果为空")); }, 15s);
    w.settle(500ms);
    w.arrive("tablet-categories");
  }
  if (openTab<SearchViewController_ipad>(w, 2, "search")) w.arrive("tablet-search");
  if (openTab<MyCollectViewController_ipad>(w, 3, "favourites")) w.arrive("tablet-favourites");
  if (openTab<ListViewController_iPad>(w, 4, "shopping list")) w.arrive("tablet-shopping-list");
  return openTab<MainViewController_iPad>(w, 0, "home") != nullptr;
}

}  // namespace

bool walkTablet(Walker& w) {
  const std::size_t before = w.failures().size();
  firstStart(w);
  if (home(w)) {
    MainViewController_iPad& main = *homeRoot(w);
    detail(w, main);
    author(w, main);
    morePanel(w);
    shake(w);
  }
  tabs(w);
  return w.failures().size() == before;
}

}  // namespace walk

// The tablet route. Each part starts and ends on the home tab's root with nothing presented and no
// popover up, so that a part that fails leaves the next one a known place to start from.

#include "walk/TabletWalk.h"

#include "walk/Walker.h"
#include "walk/FirstStart.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Popover.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/ShakeViewController.h"
#include "tablet/screens/ChefCookbookViewController_ipad.h"
#include "tablet/screens/ChefUserViewController_ipad.h"
#include "tablet/screens/ListViewController_iPad.h"
#include "tablet/screens/MainViewController_iPad.h"
#include "tablet/screens/MyCollectViewController_ipad.h"
#include "tablet/screens/SearchViewController_ipad.h"
#include "tablet/screens/StepShowViewController_iPad.h"
#include "tablet/shell/LeveyTabBar.h"
#include "tablet/shell/LeveyTabBarController.h"

namespace walk {
// The stops of this walk; the other form factor's walk has stops of the same names.
namespace tablet {
namespace {

LeveyTabBarController* shell(Walker& w) {
  return dynamic_cast<LeveyTabBarController*>(w.window().rootViewController());
}

MainViewController_iPad* homeRoot(Walker& w) {
  return w.waitForScreen<MainViewController_iPad>("the tablet home screen");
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

// Whether every page whose slot is in the home's row has its card there.
bool everyCardInView(Walker& w, MainViewController_iPad& home) {
  const kit::ScrollView& row = home.scrollView();
  const double left = row.contentOffset().x, right = left + row.frame().width();
  for (std::size_t page = 0; page < home.subjectViews().size(); ++page) {
    const double x = MainViewController_iPad::kStride * static_cast<double>(page) + MainViewController_iPad::kMargin;
    if (x + MainViewController_iPad::kCardWidth <= left || x >= right) continue;
    const auto& card = home.subjectViews()[page];
    if (!card || card->superview() != &row || card->frame().x() != x)
      return w.fail("page " + std::to_string(page) + " of the home's row is in view without its card");
  }
  return true;
}

// The mouse wheel turns the row a page a notch, down and back up: every card in view is drawn.
void rowAfterWheel(Walker& w, MainViewController_iPad& home) {
  if (w.wheel(home.scrollView(), 1, "the home's card row"))
    w.waitFor("the wheel's next cards", [&] { return home.pageIndex() > 0; });
  everyCardInView(w, home);
  if (w.wheel(home.scrollView(), -1, "the home's card row"))
    w.waitFor("the wheel's first cards", [&] { return home.pageIndex() == 0; });
  w.waitForStill("the home's card row");
  w.arrive("tablet-home-wheel");
  everyCardInView(w, home);
}

bool home(Walker& w) {
  auto* home = homeRoot(w);
  if (!home || !w.waitFor("the home's recipes", [&] { return home->numberOfCookItems() > 0; })) return false;
  w.waitFor("the first cards' pictures", [&] {
    for (const auto& card : home->subjectViews())
      if (card && card->isLoadingPicture()) return false;
    return true;
  });
  w.waitForStill("the tablet home screen");
  w.arrive("tablet-home");
  // The row of cards pages by a drag, and back.
  if (w.drag(home->scrollView(), -600, 0, "the home's card row"))
    w.waitFor("the next cards", [&] { return home->pageIndex() > 0 && !home->scrollView().isDecelerating(); });
  if (w.drag(home->scrollView(), 600, 0, "the home's card row"))
    w.waitFor("the first cards again", [&] { return home->pageIndex() == 0 && !home->scrollView().isDecelerating(); });
  rowAfterWheel(w, *home);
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

// The dock's share button, tapped.
bool tapShare(Walker& w, CookbookDetailViewController& detail) {
  kit::View* share = detail.dock().viewWithTag(CookbookDetailViewController::kShareTag);
  return share ? w.tap(*share, "the detail's share button") : w.fail("the detail has no share button");
}

// The share button's chooser in its popover, then each partner network's log-in page from it, left
// by its own close button; the chooser is left by a tap beside it.
bool shareChooser(Walker& w, CookbookDetailViewController& detail) {
  if (!tapShare(w, detail)) return false;
  if (!w.waitToSee(Find::byClass("PopoverBackgroundView"))) return false;
  w.waitForStill("the share chooser");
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
    if (!tapShare(w, detail)) return;
    if (!w.waitFor("the share chooser", [&] { return chooserItem(w, network.tag) != nullptr; })) return;
    w.waitForStill("the share chooser");
    if (!w.tap(*chooserItem(w, network.tag), std::string("the chooser's button for ") + network.stop)) return;
    if (!w.waitForPageLoaded(network.stop)) return;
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
  w.waitForStill("the recipe's detail");
  w.arrive("tablet-detail");
  w.expect(Find::byText("材料"), "the detail");
  // Kept as a favourite and put on the shopping list with the dock's buttons.
  w.tapThenNotice(detail->favoriteButton(), "the detail's favourite button", "collect_tips.png");
  w.tapThenNotice(detail->addButton(), "the detail's shopping-list button", "addtolist_tips.png");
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
  if (!chef || !w.waitFor("the author's recipes", [&] { return chef->infoRequestFinish() && !chef->items().empty(); }))
    return false;
  w.waitForStill("the author's page");
  w.arrive("tablet-author");
  if (!tapBack(w, "the author's page")) return false;
  return w.backTo(onHome, "the author's page's 返回");
}

// The community row without an account offers to log in or sign up; "注册" opens the sign-up screen,
// which its 返回 closes.
bool signUp(Walker& w, kit::View& panel) {
  if (!w.tap(Find::byText("Vanu").in(panel))) return false;
  if (!w.waitToSee(Find::byText("注册"))) return false;
  w.arrive("tablet-sign-in-sheet");
  if (!w.tap(Find::byText("注册"))) return false;
  // Presented over the whole window from the panel's own stack.
  const Find form = Find::byText("请输入你的Email地址");
  if (!w.waitToSee(form)) return false;
  w.waitForStill("the sign-up screen");
  w.arrive("tablet-sign-up");
  // Field to field by Tab, as on a desktop keyboard.
  const Find typed = Find::byText("小厨");
  if (w.tap(form)) {
    w.type("cook@example.com\t小厨");
    w.expect(typed, "the sign-up form after Tab");
  }
  if (!w.tap(Find::byPicture("leftNavbar_ipad.png"))) return false;
  return w.waitFor("the sign-up screen closes", [&] { return !w.shows(typed) && !w.shows(form); }) &&
         w.waitToSee(Find::byText("分享设置").in(panel)) != nullptr;
}

// The settings panel from the home's "更多", in its popover.
bool morePanel(Walker& w) {
  const Walker::Mark onHome = w.here();
  if (!w.tap(Find::byText("更多"))) return false;
  if (!w.waitToSee(Find::byText("分享设置"))) return false;
  w.arrive("tablet-more");
  kit::View* panel = w.find(Find::byClass("PopoverContainerView"));
  if (panel) {
    // Clearing the cache asks first.
    if (w.tap(Find::byText("清理缓存").in(*panel)) && w.waitToSee(Find::byText("确定"))) {
      w.arrive("tablet-more-cache");
      w.tap(Find::byText("确定"));
      w.waitFor("the cache question goes", [] { return !Walker::alertShown(); });
      w.waitFor("the cache notice goes", [&] { return !w.shows(Find::byClass("HudView")); });
    }
    // About, inside the panel, and back.
    if (w.tap(Find::byText("关于").in(*panel)) && w.waitToSee(Find::byText("关于").in(*panel))) {
      w.waitForStill("About");
      w.arrive("tablet-about");
      if (kit::View* back = w.find(Find::byPicture("leftNavbar_ipad.png").in(*panel)))
        w.tap(*back, "About's 返回");
      else
        w.fail("About has no 返回 in the panel");
      w.waitToSee(Find::byText("清理缓存").in(*panel));
    }
    // A partner's log-in from the panel (Sina Weibo's page), closed again.
    if (w.tap(Find::byText("新浪微博").in(*panel))) {
      if (kit::View* close = w.waitToSee(Find::byPicture("SinaWeibo.bundle/images/close.png"))) {
        w.arrive("tablet-more-login-sina");
        w.tap(*close, "the Sina Weibo log-in page's close button");
        w.waitFor("the log-in page goes", [&] { return !w.shows(Find::byClass("WebView")); });
      }
    }
    signUp(w, *panel);
  }
  if (w.shows(Find::byClass("PopoverBackgroundView"))) tapBesidePopover(w, "the settings panel");
  return w.backTo(onHome, "the settings panel closed");
}

// A recipe of the shake's list, and back: the shake screen shows its bars and its way back again.
bool shakeRecipe(Walker& w, ShakeViewController& screen) {
  const Walker::Mark onShake = w.here();
  const std::string name = screen.cookbookArray().front().cookbookName;
  if (!screen.cookbookList() || !w.tap(Find::byText(name).in(*screen.cookbookList()))) return false;
  if (!w.waitForScreen<CookbookDetailViewController>(name + "'s detail")) return false;
  if (!tapBack(w, name + "'s detail")) return false;
  if (!w.backTo(onShake, name + "'s detail's 返回")) return false;
  w.arrive("tablet-shake-after-recipe");
  return w.bars().navigation && w.bars().tab ? true : w.fail("the shake screen came back without its bars");
}

// The shake screen from the home's "摇一摇", one of its recipes, and back.
bool shake(Walker& w) {
  const Walker::Mark onHome = w.here();
  if (!w.tap(Find::byText("摇一摇"))) return false;
  auto* screen = w.waitForScreen<ShakeViewController>("the shake screen");
  if (!screen) return false;
  // The shake's recipes come up over the screen, the bars staying; a tap on their handle lowers them.
  const auto listUp = [&] { return !screen->cookbookArray().empty() && screen->coverView()->frame().y() == 0; };
  if (!w.waitFor("the shake's recipes", [&] { return screen->coverView() && listUp(); })) return false;
  // The handle turns to point down a moment after the list has come up.
  if (!w.waitToSee(Find::byPicture("arrow_down.png"))) return false;
  w.waitForStill("the shake's recipes");
  w.arrive("tablet-shake");
  shakeRecipe(w, *screen);
  kit::View* handle = w.find(Find::byPicture("arrow_down.png"));
  if (!handle) return w.fail("the shake's recipes have no handle");
  if (!w.tap(*handle, "the handle of the shake's recipes")) return false;
  if (!w.waitFor("the shake's recipes lowered", [&] { return !listUp(); })) return false;
  if (!tapBack(w, "the shake screen")) return false;
  return w.backTo(onHome, "the shake screen's 返回");
}

// Opens the recipe whose title `title` shows under `within`, looks at it and goes back.
bool openRecipeAndBack(Walker& w, const std::string& title, const kit::View& within, const std::string& stop) {
  const Walker::Mark from = w.here();
  // The recipe's picture card (its title lies on the card's picture).
  kit::View* card = nullptr;
  for (kit::View* grid : w.findAll(Find::byClass("ImageTextGrid").in(within)))
    if (w.find(Find::byText(title).in(*grid)) && kit::simulate::canTouch(*grid, grid->bounds().center())) card = grid;
  if (!card) return w.fail("no card of " + title + " to tap");
  if (!w.tap(*card, title + "'s card")) return false;
  if (!w.waitForScreen<CookbookDetailViewController>(title + "'s detail")) return false;
  w.waitForStill(title + "'s detail");
  if (!stop.empty()) w.arrive(stop);
  if (!tapBack(w, title + "'s detail")) return false;
  return w.backTo(from, title + "'s detail's 返回");
}

// The categories: a category's recipes by its menu button, one opened.
void categories(Walker& w) {
  auto* screen = openTab<ChefCookbookViewController_ipad>(w, 1, "categories");
  if (!screen) return;
  const auto loaded = [&] { return !w.shows(Find::byText("搜索结果为空")); };
  w.waitFor("the category's recipes", loaded);
  w.waitForStill("the category's recipes");
  w.arrive("tablet-categories");
  if (!w.tap(Find::byText("煲汤类"))) return;
  w.waitFor("the soups", loaded);
  w.waitForStill("the soups");
  w.arrive("tablet-category-soups");
  if (kit::View* first = w.find(Find::byClass("ImageTextGrid").in(screen->view())))
    if (kit::View* title = w.find(Find::byClass("Label").in(*first)))
      openRecipeAndBack(w, dynamic_cast<kit::Label*>(title) ? dynamic_cast<kit::Label*>(title)->text() : "",
                        screen->view(), "tablet-category-recipe");
}

// Search: a hot keyword's results and back, the history, a typed search, the voice panel.
void search(Walker& w) {
  auto* screen = openTab<SearchViewController_ipad>(w, 2, "search");
  if (!screen) return;
  w.waitFor("the hot keywords", [&] { return !screen->hotKeywords().empty(); });
  w.arrive("tablet-search");
  const Walker::Mark onSearch = w.here();
  if (w.tap(Find::byText("红烧肉").in(screen->view()))) {
    if (w.waitFor("the keyword's results", [&] { return w.topScreen() != onSearch.screen; })) {
      w.waitForStill("the keyword's results");
      w.arrive("tablet-search-results");
      if (tapBack(w, "the search results")) w.backTo(onSearch, "the search results' 返回");
    }
  }
  if (w.tap(Find::byText("历史搜索").in(screen->view()))) {
    w.waitToSee(Find::byText("红烧肉").in(screen->keywordTipsTableView()));
    w.arrive("tablet-search-history");
    w.tap(Find::byText("最爱搜索").in(screen->view()));
  }
  if (w.tap(screen->searchBar(), "the search field")) {
    w.type("排骨");
    w.waitForStill("the typed word's tips");
    w.arrive("tablet-search-typed");
    w.pressReturn();
    if (w.waitFor("the typed search's results", [&] { return w.topScreen() != onSearch.screen; })) {
      w.waitForStill("the typed search's results");
      if (tapBack(w, "the typed search's results")) w.backTo(onSearch, "the typed search's results' 返回");
    }
  }
  if (w.tap(screen->voiceButton(), "the voice search button")) {
    if (w.waitToSee(Find::byPicture("start_voice_ipad.png"))) {
      w.arrive("tablet-voice");
      w.tap(Find::byPicture("pop_close.png"));
      w.waitFor("the voice panel closes", [&] { return !w.shows(Find::byPicture("start_voice_ipad.png")); });
    }
  }
}

// Favourites: one opened and back, then managed: its delete corner, confirmed.
void favourites(Walker& w) {
  auto* screen = openTab<MyCollectViewController_ipad>(w, 3, "favourites");
  if (!screen) return;
  w.waitFor("the favourites", [&] { return !screen->items().empty(); });
  w.waitForStill("the favourites");
  w.arrive("tablet-favourites");
  if (screen->items().empty()) return;
  const std::string title = screen->items().front().cbName;
  openRecipeAndBack(w, title, screen->view(), "");
  if (!w.tap(Find::byText("管理"))) return;
  w.waitForStill("the favourites' delete buttons");
  w.arrive("tablet-favourites-manage");
  if (!w.tap(Find::byPicture("collect_delete.png").in(screen->view()))) return;
  if (!w.waitToSee(Find::byText("确定"))) return;
  w.arrive("tablet-favourites-delete");
  w.tap(Find::byText("确定"));
  w.waitFor("the favourite goes", [&] { return screen->items().empty() && !Walker::alertShown(); });
}

// The shopping list: an ingredient ticked, the share popover, a recipe deleted.
void shoppingList(Walker& w) {
  auto* screen = openTab<ListViewController_iPad>(w, 4, "shopping list");
  if (!screen) return;
  w.waitFor("the shopping list", [&] { return !screen->items().empty(); });
  w.arrive("tablet-shopping-list");
  w.tap(Find::byText("排骨").in(screen->view()));
  w.waitForStill("the ticked ingredient");
  if (w.tap(Find::byPicture("shop_love_notice_ipad.png").in(screen->view()))) {
    if (kit::View* panel = w.waitToSee(Find::byClass("PopoverContainerView"))) {
      w.waitForStill("the share panel");
      w.arrive("tablet-shopping-list-share");
      if (kit::View* close = w.find(Find::byPicture("pop_close.png").in(*panel)))
        w.tap(*close, "the share panel's close");
      w.waitFor("the share panel closes", [&] { return !w.shows(Find::byClass("PopoverBackgroundView")); });
    }
  }
  if (!w.tap(Find::byPicture("shop_delete_ipad.png").in(screen->view()))) return;
  if (!w.waitToSee(Find::byText("确定"))) return;
  w.arrive("tablet-shopping-list-delete");
  w.tap(Find::byText("确定"));
  w.waitFor("the recipe leaves the list", [&] { return screen->items().empty() && !Walker::alertShown(); });
}

bool tabs(Walker& w) {
  categories(w);
  search(w);
  favourites(w);
  shoppingList(w);
  return openTab<MainViewController_iPad>(w, 0, "home") != nullptr;
}

// Escape closes the popover on top (the walk stops there first as `stop`).
bool escapePopover(Walker& w, const std::string& stop) {
  if (!w.waitToSee(Find::byClass("PopoverBackgroundView"))) return false;
  w.waitForStill(stop);
  w.arrive(stop);
  w.pressEscape();
  return w.waitFor("Escape closes " + stop, [&] { return !w.shows(Find::byClass("PopoverBackgroundView")); });
}

// A desktop user's gestures and keys: a vertical drag on a home card opens nothing; Escape leaves
// the detail and the author's page and closes each popover (the share chooser, the settings panel,
// the voice panel, the shopping list's share panel).
void dragsAndEscape(Walker& w, MainViewController_iPad& home) {
  const Walker::Mark onHome = w.here();
  auto* card = home.subjectViews().empty() ? nullptr : home.subjectViews().front().get();
  if (!card) return (void)w.fail("the home shows no card");
  for (const double dy : {200.0, -200.0}) {
    if (!w.drag(*card, 0, dy, "a home card, up or down")) return;
    w.waitForStill("the home after the drag");
    if (w.topScreen() != onHome.screen) return (void)w.fail("a vertical drag on a home card opened a screen");
  }
  w.arrive("tablet-home-drag");
  if (w.tap(Find::byText("查看详细").in(*card))) {
    if (auto* detail = w.waitForScreen<CookbookDetailViewController>("the recipe's detail")) {
      if (tapShare(w, *detail)) escapePopover(w, "tablet-share-chooser-escape");
      w.arrive("tablet-detail-escape");
      w.pressEscape();
      w.backTo(onHome, "Escape on the detail");
    }
  }
  ChefUserViewController_ipad* chef = nullptr;
  if (w.tap(Find::byPicture("uico_2_ipad.png").in(*card)) &&
      (chef = w.waitForScreen<ChefUserViewController_ipad>("the author's page")) &&
      w.waitFor("the author's recipes", [&] { return chef->infoRequestFinish() && !chef->items().empty(); })) {
    w.waitForStill("the author's page");
    w.arrive("tablet-author-escape");
    w.pressEscape();
    w.backTo(onHome, "Escape on the author's page");
  }
  if (w.tap(Find::byText("更多"))) escapePopover(w, "tablet-more-escape");
  if (auto* search = openTab<SearchViewController_ipad>(w, 2, "search")) {
    if (w.tap(search->voiceButton(), "the voice search button") &&
        w.waitToSee(Find::byPicture("start_voice_ipad.png"))) {
      w.arrive("tablet-voice-escape");
      w.pressEscape();
      w.waitFor("Escape closes the voice panel", [&] { return !w.shows(Find::byPicture("start_voice_ipad.png")); });
    }
  }
  if (auto* list = openTab<ListViewController_iPad>(w, 4, "shopping list")) {
    if (w.waitFor("the shopping list", [&] { return !list->items().empty(); }) &&
        w.tap(Find::byPicture("shop_love_notice_ipad.png").in(list->view())))
      escapePopover(w, "tablet-shopping-list-share-escape");
  }
}

}  // namespace
}  // namespace tablet

bool walkTablet(Walker& w) {
  const std::size_t before = w.failures().size();
  firstStart(w, "tablet-", 700);
  if (tablet::home(w)) {
    MainViewController_iPad& main = *tablet::homeRoot(w);
    tablet::detail(w, main);
    tablet::author(w, main);
    tablet::morePanel(w);
    tablet::shake(w);
    tablet::dragsAndEscape(w, main);
  }
  tablet::tabs(w);
  return w.failures().size() == before;
}

}  // namespace walk

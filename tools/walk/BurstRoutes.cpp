/*
 * Brings the app by taps to the screen where a burst of presses is wanted, and works out the
 * screen point to press. The routes build on one another: a longer one first runs the shorter one
 * that leads to it, and gives up with false as soon as a step fails. Phone routes begin at
 * toPhoneHome and tablet ones at toTabletHome, both by way of firstStart. A route waits for the
 * screen's type, then for its content where that matters, and last for stillness. The shopping
 * list and favourites routes also need exactly two stored recipes, which the two filling functions
 * write without touching a screen.
 */
#include "walk/BurstRoutes.h"

#include <tuple>
#include <utility>
#include <vector>

#include "kit/ui/ActionSheet.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/ListViewController.h"
#include "screens/MoreViewController.h"
#include "share/screens/SendViewController.h"
#include "share/screens/ShareViewController.h"
#include "store/CookDataBase.h"
#include "store/Favourites.h"
#include "store/CookbookDBTools.h"
#include "tablet/screens/MainViewController_iPad.h"
#include "tablet/screens/MyCollectViewController_ipad.h"
#include "tablet/shell/LeveyTabBarController.h"
#include "ui/ChefCookbookViewController.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"
#include "walk/FirstStart.h"
#include "walk/Walker.h"

namespace walk::burst {

// The middle of `view` (or `local` in it) on the screen.
std::optional<Target> targetAt(Walker& w, const kit::View* view, const std::string& what,
                               std::optional<kit::Point> local) {
  if (!view) {
    w.fail(what + " is not shown");
    return std::nullopt;
  }
  // `local` is in the view's own coordinates, from its top left corner.
  const kit::Point in = local.value_or(view->bounds().center());
  if (!kit::simulate::canTouch(*view, in)) {
    w.fail(what + " cannot be touched");
    return std::nullopt;
  }
  // Converting to no view gives window coordinates, so the window's own origin is added to reach
  // the screen: (60, 250) in a window at (100, 50) becomes (160, 300).
  const kit::Point p = view->convertPointTo(in, nullptr);
  const kit::Rect window = view->window()->frame();
  return Target{{p.x + window.x(), p.y + window.y()}};
}

// A null from the wait is passed on, and targetAt records it as the text not being shown.
std::optional<Target> targetText(Walker& w, const std::string& text) {
  return targetAt(w, w.waitToSee(Find::byText(text)), text);
}

bool toPhoneHome(Walker& w) {
  if (!firstStart(w, "", 200)) return false;
  auto* home = w.waitForScreen<MainViewController>("the home screen");
  // The screen can be up before its recipes are, and an empty one may well be at rest, so the
  // count is awaited before stillness.
  return home && w.waitFor("the home screen's recipes", [&] { return home->numberShown() > 0; }) &&
         w.waitForStill("the home screen");
}

bool toCategories(Walker& w) {
  if (!toPhoneHome(w) || !w.tap(Find::byText("分类"))) return false;
  auto* screen = w.waitForScreen<ChefCookbookViewController>("分类");
  return screen && w.waitFor("分类 fills in", [&] {
    const auto& all = screen->viewControllers().front();
    // A first page not yet made counts as not filled, so the wait goes on; three items keep it
    // waiting, four end it.
    return all && all->items().size() >= 4;
  }) && w.waitForStill("分类");
}

// The recipe title lowest on the screen in the grid shown: where a double click's second click
// finds the detail's dock once the recipe opens.
std::optional<Target> lowestRecipeTitle(Walker& w) {
  kit::View* lowest = nullptr;
  double lowestY = 0;
  for (kit::View* grid : w.findAll(Find::byClass("ImageTextGrid"))) {
    // A point 8 above the grid's lower edge, halfway across: a grid 100 wide and 120 high gives
    // (50, 112).
    const kit::Point title{grid->bounds().center().x, grid->bounds().height() - 8};
    if (!kit::simulate::canTouch(*grid, title)) continue;
    // Compared in window coordinates, since heights within different grids say nothing about which
    // is lower on the screen.
    const double y = grid->convertPointTo(title, nullptr).y;
    // Without the `!lowest` test a first title at 0 or above the window's top would be passed
    // over. Equal heights keep the first one found.
    if (!lowest || y > lowestY) {
      lowest = grid;
      lowestY = y;
    }
  }
  // This must stay the same point as `title` in the loop, the one tested for touch. With no grid
  // found, targetAt records the failure.
  return targetAt(
      w, lowest, "a recipe title",
      lowest ? std::optional<kit::Point>({lowest->bounds().center().x, lowest->bounds().height() - 8}) : std::nullopt);
}

bool toCategoryRecipe(Walker& w) {
  if (!toCategories(w)) return false;
  std::optional<Target> title = lowestRecipeTitle(w);
  if (!title) return false;
  // Pressed at the exact point found, so that the tap lands on the title.
  kit::simulate::tapScreen(title->at);
  auto* detail = w.waitForScreen<CookbookDetailViewController>("the recipe");
  return detail && w.waitFor("the recipe's steps", [&] { return detail->stepHeader() != nullptr; }) &&
         w.waitForStill("the recipe");
}

bool toMore(Walker& w) {
  if (!toPhoneHome(w) || !w.tap(Find::byText("更多"))) return false;
  return w.waitForScreen<MoreViewController>("更多") && w.waitForStill("更多");
}

// Two recipes on the shopping list, so that what a delete uncovers is another recipe's ingredients.
void putTwoRecipesOnTheList() {
  // The two recipes share no ingredient, so a row tells by itself which recipe it came from.
  for (const auto& [id, name, prepares] :
       {std::tuple{"burst-soup", "番茄蛋汤", std::vector<std::string>{"番茄:2个", "鸡蛋:1个"}},
        std::tuple{"burst-fish", "清蒸鱼", std::vector<std::string>{"鲈鱼:1条", "小葱:2根"}}}) {
    CookItem item;
    item.cbId = id;
    item.cbName = name;
    item.preparesList = prepares;
    CookbookDBTools::addCookItemToListDB(item);
  }
}

bool toShoppingList(Walker& w) {
  if (!toPhoneHome(w)) return false;
  auto* shell = dynamic_cast<PTTabBarController*>(w.window().rootViewController());
  if (!shell || !w.tap(shell->tabButton(3), "购物单's tab button")) return false;
  auto* list = w.waitForScreen<ListViewController>("购物单");
  // Exactly two: a list holding one recipe or three makes this wait run out and the route fail.
  return list && w.waitFor("购物单's recipes", [&] { return list->items().size() == 2; }) && w.waitForStill("购物单");
}

// The share screen from 购物单's footer, once it has made its mention picker (a moment after it
// opens), which fetches the bound accounts' friends.
bool toListShare(Walker& w) {
  if (!toShoppingList(w) || !w.tap(Find::byPicture("shop_love_notice.png"))) return false;
  auto* share = w.waitForScreen<SendViewController>("the share screen");
  return share && w.waitFor("the share screen's mention picker", [&] { return share->weiBoFrient() != nullptr; }) &&
         w.waitForStill("the share screen");
}

bool toShareSettings(Walker& w) {
  if (!toMore(w) || !w.tap(Find::byText("分享设置"))) return false;
  return w.waitForScreen<ShareViewController>("分享设置") && w.waitForStill("分享设置");
}

bool toTabletHome(Walker& w) {
  if (!firstStart(w, "tablet-", 700)) return false;
  auto* home = w.waitForScreen<MainViewController_iPad>("the tablet home screen");
  return home && w.waitFor("the home's recipes", [&] { return home->numberOfCookItems() > 0; }) &&
         w.waitForStill("the tablet home screen");
}

kit::View* firstCardDetailButton(Walker& w) {
  auto* home = w.topAs<MainViewController_iPad>();
  auto* card = home && !home->subjectViews().empty() ? home->subjectViews().front().get() : nullptr;
  // Kept to the first card, because other cards can carry the same label.
  return card ? w.find(Find::byText("查看详细").in(*card)) : nullptr;
}

bool toTabletDetail(Walker& w) {
  if (!toTabletHome(w)) return false;
  kit::View* open = firstCardDetailButton(w);
  if (!open || !w.tap(*open, "查看详细")) return false;
  auto* detail = w.waitForScreen<CookbookDetailViewController>("the recipe's detail");
  return detail && w.waitForStill("the recipe's detail");
}

void putTwoFavourites() {
  // Comes before the first add, so that filling does not rely on the app having made the database
  // already.
  CookDataBase::create_cook_db();
  for (const auto& [id, name] : {std::pair{"burst-soup", "番茄蛋汤"}, std::pair{"burst-fish", "清蒸鱼"}}) {
    CookItem item;
    item.cbId = id;
    item.cbName = name;
    favourites::add(item);
  }
}

bool toTabletFavouriteDeleteQuestion(Walker& w) {
  auto* tabs = toTabletHome(w) ? dynamic_cast<LeveyTabBarController*>(w.window().rootViewController()) : nullptr;
  // The size test guards the index: the fourth button exists only when there are at least four.
  if (!tabs || tabs->tabBar().buttons().size() < 4 || !w.tap(*tabs->tabBar().buttons()[3], "收藏's tab")) return false;
  auto* screen = w.waitForScreen<MyCollectViewController_ipad>("收藏");
  // The order matters: 管理 is tapped only once both favourites are in and the screen rests, and the
  // delete corners must have settled before one of them is tapped.
  if (!screen || !w.waitFor("收藏's two favourites", [&] { return screen->items().size() == 2; }) ||
      !w.waitForStill("收藏") || !w.waitToSee(Find::byText("管理")) || !w.tapNavigationRight("收藏's 管理") ||
      !w.waitForStill("收藏's delete corners"))
    return false;
  // Ends with the question still open and unanswered, so both favourites are yet to be deleted.
  return w.tap(Find::byPicture("collect_delete.png").in(screen->view())) &&
         w.waitFor("the delete question", [] { return !kit::ActionSheet::visibleSheets().empty(); }) &&
         w.waitForStill("the delete question");
}

}  // namespace walk::burst

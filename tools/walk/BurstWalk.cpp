#include "walk/BurstWalk.h"

#include <tuple>
#include <typeinfo>

#include "kit/EventLoop.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/CustomSwitch.h"
#include "screens/ListViewController.h"
#include "screens/MoreViewController.h"
#include "share/screens/SendViewController.h"
#include "share/screens/ShareViewController.h"
#include "store/CookbookDBTools.h"
#include "tablet/screens/MainViewController_iPad.h"
#include "ui/ChefCookListViewController.h"
#include "ui/ChefCookbookViewController.h"
#include "ui/GuideViewController.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"
#include "walk/FirstStart.h"
#include "walk/Walker.h"

namespace walk::burst {
namespace {

// The middle of `view` (or `local` in it) on the screen.
std::optional<Target> targetAt(Walker& w, const kit::View* view, const std::string& what,
                               std::optional<kit::Point> local = {}) {
  if (!view) {
    w.fail(what + " is not shown");
    return std::nullopt;
  }
  const kit::Point in = local.value_or(view->bounds().center());
  if (!kit::simulate::canTouch(*view, in)) {
    w.fail(what + " cannot be touched");
    return std::nullopt;
  }
  const kit::Point p = view->convertPointTo(in, nullptr);
  const kit::Rect window = view->window()->frame();
  return Target{{p.x + window.x(), p.y + window.y()}};
}

std::optional<Target> targetText(Walker& w, const std::string& text) {
  return targetAt(w, w.waitToSee(Find::byText(text)), text);
}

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

bool toPhoneHome(Walker& w) {
  if (!firstStart(w, "", 200)) return false;
  auto* home = w.waitForScreen<MainViewController>("the home screen");
  return home && w.waitFor("the home screen's recipes", [&] { return home->numberShown() > 0; }) &&
         w.waitForStill("the home screen");
}

bool toCategories(Walker& w) {
  if (!toPhoneHome(w) || !w.tap(Find::byText("分类"))) return false;
  auto* screen = w.waitForScreen<ChefCookbookViewController>("分类");
  return screen && w.waitFor("分类 fills in", [&] {
    const auto& all = screen->viewControllers().front();
    return all && all->items().size() >= 4;
  }) && w.waitForStill("分类");
}

// The recipe title lowest on the screen in the grid shown: where a double click's second click
// finds the detail's dock once the recipe opens.
std::optional<Target> lowestRecipeTitle(Walker& w) {
  kit::View* lowest = nullptr;
  double lowestY = 0;
  for (kit::View* grid : w.findAll(Find::byClass("ImageTextGrid"))) {
    const kit::Point title{grid->bounds().center().x, grid->bounds().height() - 8};
    if (!kit::simulate::canTouch(*grid, title)) continue;
    const double y = grid->convertPointTo(title, nullptr).y;
    if (!lowest || y > lowestY) {
      lowest = grid;
      lowestY = y;
    }
  }
  return targetAt(
      w, lowest, "a recipe title",
      lowest ? std::optional<kit::Point>({lowest->bounds().center().x, lowest->bounds().height() - 8}) : std::nullopt);
}

bool toCategoryRecipe(Walker& w) {
  if (!toCategories(w)) return false;
  std::optional<Target> title = lowestRecipeTitle(w);
  if (!title) return false;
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
  return list && w.waitFor("购物单's recipes", [&] { return list->items().size() == 2; }) && w.waitForStill("购物单");
}

// The share screen from 购物单's footer.
bool toListShare(Walker& w) {
  if (!toShoppingList(w) || !w.tap(Find::byPicture("shop_love_notice.png"))) return false;
  return w.waitForScreen<SendViewController>("the share screen") && w.waitForStill("the share screen");
}

bool toShareSettings(Walker& w) {
  if (!toMore(w) || !w.tap(Find::byText("分享设置"))) return false;
  return w.waitForScreen<ShareViewController>("分享设置") && w.waitForStill("分享设置");
}

std::optional<Target> sinaRow(Walker& w) {
  auto* screen = w.topAs<ShareViewController>();
  return targetAt(w, screen ? screen->tableView().cellForRow({0, ShareViewController::kSinaRow}) : nullptr,
                  "分享设置's 新浪微博 row");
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
  return card ? w.find(Find::byText("查看详细").in(*card)) : nullptr;
}

bool toTabletDetail(Walker& w) {
  if (!toTabletHome(w)) return false;
  kit::View* open = firstCardDetailButton(w);
  if (!open || !w.tap(*open, "查看详细")) return false;
  auto* detail = w.waitForScreen<CookbookDetailViewController>("the recipe's detail");
  return detail && w.waitForStill("the recipe's detail");
}

std::optional<Target> detailShare(Walker& w) {
  auto* detail = w.topAs<CookbookDetailViewController>();
  return targetAt(w, detail ? detail->dock().viewWithTag(CookbookDetailViewController::kShareTag) : nullptr,
                  "the detail's 分享");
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
      {"更多's picture switch",
       [](Walker& w) -> std::optional<Target> {
         auto* more = toMore(w) ? w.topAs<MoreViewController>() : nullptr;
         kit::TableViewCell* row = more ? more->tableView().cellForRow({0, 0}) : nullptr;
         return targetAt(w, row ? row->contentView().viewWithTag(101) : nullptr, "the picture switch");
       },
       true},
  };
}

std::vector<Control> seededPhoneControls(const std::function<void()>& bindAccounts) {
  return {
      {"购物单's delete ×",
       [](Walker& w) {
         return toShoppingList(w) ? targetAt(w, w.find(Find::byPicture("shop_delete.png")), "购物单's delete ×")
                                  : std::nullopt;
       },
       false, putTwoRecipesOnTheList},
      {"购物单 delete's 确定",
       [](Walker& w) {
         return toShoppingList(w) && w.tap(Find::byPicture("shop_delete.png")) && w.waitToSee(Find::byText("确定"))
                    ? targetText(w, "确定")
                    : std::nullopt;
       },
       false, putTwoRecipesOnTheList},
      {"清空's 取消",
       [](Walker& w) {
         return toShoppingList(w) && w.tapNavigationRight("购物单's 清空") && w.waitToSee(Find::byText("确定"))
                    ? targetText(w, "取消")
                    : std::nullopt;
       },
       false, putTwoRecipesOnTheList},
      {"更多's 分享设置 (accounts bound)",
       [](Walker& w) { return toMore(w) ? targetText(w, "分享设置") : std::nullopt; }, false, bindAccounts},
      {"unbind question's 确定",
       [](Walker& w) {
         std::optional<Target> row = toShareSettings(w) ? sinaRow(w) : std::nullopt;
         if (!row) return row;
         kit::simulate::tapScreen(row->at);
         return w.waitToSee(Find::byText(ShareViewController::kUnbindQuestion)) ? targetText(w, "确定") : std::nullopt;
       },
       false, bindAccounts},
      {"share screen's @",
       [](Walker& w) {
         return toListShare(w) ? targetAt(w, w.find(Find::byPicture("atfriends.png")), "the share screen's @")
                               : std::nullopt;
       },
       false,
       [bindAccounts] {
         putTwoRecipesOnTheList();
         bindAccounts();
       }},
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

std::vector<Control> tabletControls() {
  return {
      {"home's 查看详细",
       [](Walker& w) { return toTabletHome(w) ? targetAt(w, firstCardDetailButton(w), "查看详细") : std::nullopt; }},
      {"home's 更多 (settings popover)",
       [](Walker& w) { return toTabletHome(w) ? targetText(w, "更多") : std::nullopt; }},
      {"detail's 分享", [](Walker& w) { return toTabletDetail(w) ? detailShare(w) : std::nullopt; }},
  };
}

void settle(Walker& w) {
  w.waitForStill("what the clicks opened");
  w.waitFor("no chooser holds presses", [] { return !kit::anyPressesHeld(); });
  w.waitForStill("what the clicks opened");
}

std::string shownScreen(Walker& w) {
  kit::ViewController* top = w.topScreen();
  std::string shown = top ? typeid(*top).name() : "none";
  if (kit::NavigationController* stack = top ? top->navigationController() : nullptr)
    shown += " (" + std::to_string(stack->viewControllers().size()) + " deep)";
  for (kit::AlertView* alert : kit::AlertView::visibleAlerts()) shown += " + alert " + alert->title();
  for (kit::ActionSheet* sheet : kit::ActionSheet::visibleSheets()) shown += " + sheet " + sheet->title();
  if (w.shows(Find::byClass("PopoverBackgroundView"))) shown += " + popover";
  return shown;
}

bool noise(const std::string& path) {
  for (const char* ending : {".jpg", ".png", ".gif", ".jpeg"})
    if (path.ends_with(ending)) return true;
  return path.find("stat") != std::string::npos || path.find("mta") != std::string::npos;
}

}  // namespace walk::burst

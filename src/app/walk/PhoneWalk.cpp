// The phone route. Each part starts and ends on the home tab's root with nothing presented, so that a
// part that fails leaves the next one a known place to start from.

#include "app/walk/PhoneWalk.h"

#include <functional>
#include <string>

#include "app/walk/Walker.h"
#include "kit/ui/Button.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"
#include "screens/CookbookDetailViews.h"
#include "screens/StepShowViewController.h"
#include "share/send/BlogQuickSendViewController.h"
#include "kit/ui/WebView.h"
#include "partners/sina/SinaWeiboAuthorizeView.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/CustomSwitch.h"
#include "screens/IntroductionViewController.h"
#include "screens/MoreViewController.h"
#include "share/RegViewController.h"
#include "share/screens/ShareViewController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"
#include "ui/CommunitySignIn.h"
#include "ui/PagePhotosView.h"
#include "ui/HorizMenu.h"
#include "screens/ShakeViewController.h"
#include "kit/ui/Simulate.h"
#include "ui/ChefCookListViewController.h"
#include "ui/ChefCookbookViewController.h"
#include "ui/ChefUserViewController.h"
#include "ui/MainCookView.h"
#include "ui/GuideViewController.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"

namespace walk {
namespace {

using namespace std::chrono_literals;

// The guide: paged by a drag to its last page, left by its end button; then the update offer over
// the home screen, declined.
bool firstStart(Walker& w) {
  auto* guide = w.waitForScreen<GuideViewController>("the first-run guide");
  if (!guide) return false;
  w.arrive("guide");
  if (!w.drag(guide->scrollView(), -200, 0, "the guide's pages")) return false;
  if (!w.waitFor("the guide's last page", [&] { return guide->allPageViewed() && !guide->scrollView().isDecelerating(); }))
    return false;
  if (!guide->endButton() || !w.tap(*guide->endButton(), "the guide's end button")) return false;
  if (w.waitToSee(Find::byText("取消"), 15s)) {
    w.arrive("update-alert");
    if (!w.tap(Find::byText("取消"))) return false;
    if (!w.waitFor("the update offer goes", [] { return !Walker::alertShown(); })) return false;
  }
  return true;
}

MainViewController* homeRoot(Walker& w) {
  return w.waitForScreen<MainViewController>("the home screen", 15s);
}

// Opens a screen of type T by `open`, stops there as `stop` once `ready` holds, runs `there` on it,
// then leaves it by the navigation bar's back button (or `leave`) and checks the walk is back where
// it was, with the same bars.
template <class T>
bool visitScreen(Walker& w, const std::string& stop, const std::function<bool()>& open,
           const std::function<bool(T&)>& ready = {}, const std::function<bool(T&)>& there = {},
           const std::function<bool()>& leave = {}) {
  const Walker::Mark from = w.here();
  if (!open()) return false;
  T* screen = w.waitForScreen<T>(stop + " opens");
  if (!screen) return false;
  if (ready && !w.waitFor(stop + " fills in", [&] { return ready(*screen); }, 15s)) return false;
  w.arrive(stop);
  if (there && !there(*screen)) return false;
  if (leave ? !leave() : !w.tapNavigationBack(stop + "'s back button")) return false;
  return w.backTo(from, "back from " + stop);
}

bool picturesArrived(CookbookDetailViewController& detail) {
  for (const auto& step : detail.stepArray())
    if (step->hasPicture() && kit::imageName(step->imageView().image()) == "step_small.png") return false;
  return true;
}

// The share button's chooser over the recipe, slid up.
BlogQuickSendViewController* openChooser(Walker& w, CookbookDetailViewController& detail) {
  if (!detail.shareButton() || !w.tap(*detail.shareButton(), "the detail screen's share button")) return nullptr;
  BlogQuickSendViewController* chooser = nullptr;
  w.waitFor("the share chooser slides up", [&] {
    chooser = detail.quickSend();
    if (!chooser || !chooser->selectedView()) return false;
    const double up = chooser->view().bounds().height() - BlogQuickSendViewController::kChooserHeight;
    return chooser->selectedView()->frame().y() == up;
  });
  return chooser;
}

bool chooseNetwork(Walker& w, BlogQuickSendViewController& chooser, int item, const std::string& what) {
  kit::View* button = chooser.selectedView() ? chooser.selectedView()->viewWithTag(item) : nullptr;
  return button ? w.tap(*button, what) : w.fail(what + ": the chooser has no such button");
}

// A partner network's log-in page, from the chooser: it opens over the recipe with its page loaded,
// and its close button brings the recipe back as it was.
struct LogInPage {
  std::string stop;
  int item;
  Find close;  // what closes it
};

bool partnerLogIn(Walker& w, CookbookDetailViewController& detail, const LogInPage& network) {
  const Walker::Mark from = w.here();
  BlogQuickSendViewController* chooser = openChooser(w, detail);
  if (!chooser || !chooseNetwork(w, *chooser, network.item, network.stop + "'s button in the chooser")) return false;
  if (!w.waitFor("the chooser goes", [&] { return detail.quickSend() == nullptr; })) return false;
  kit::WebView* web = nullptr;
  if (!w.waitFor(network.stop + " loads", [&] {
        web = w.findAs<kit::WebView>(Find::byClass("WebView"));
        return web && !web->isLoading() && !web->currentUrl().empty() && (!Walker::inRealWindow() || web->showsNativePage());
      }, 20s))
    return false;
  w.settle(300ms);  // the page as drawn
  w.arrive(network.stop);
  w.noAlertLeft(network.stop);
  if (!w.tap(network.close)) return false;
  return w.backTo(from, "back from " + network.stop);
}

// The step viewer, opened from a step of the recipe: paged by a drag, its ingredients viewer closed
// by its back picture and its tips viewer by Escape, then itself closed by its close button. Opened
// again by the steps header's rotate button and left by the back key.
bool stepViewer(Walker& w, CookbookDetailViewController& detail) {
  const Walker::Mark from = w.here();
  if (detail.stepArray().empty()) return w.fail("the recipe has no steps");
  // The first step, scrolled into view with the wheel as a desktop user does.
  for (int notch = 0; notch < 20 && !kit::simulate::canTouch(*detail.stepArray().front(), {160, 40}); ++notch)
    if (!w.wheel(detail.scrollView(), 1, "the recipe")) return false;
  w.arrive("detail-steps");
  if (!w.tap(*detail.stepArray().front(), "the recipe's first step")) return false;
  auto* steps = w.waitForScreen<StepShowViewController>("the step viewer opens");
  if (!steps) return false;
  w.settle(1000ms);  // its first page's picture, decoded from the disk cache
  w.arrive("steps");
  const int first = StepShowViewController::currentPage();
  if (w.drag(steps->scrollView(), -200, 0, "the step viewer's pages") &&
      w.waitFor("the next step", [&] {
        return StepShowViewController::currentPage() == first + 1 && !steps->scrollView().isDecelerating();
      }))
    w.arrive("steps-next");
  const Walker::Mark viewer = w.here();
  if (w.tap(Find::byText("材料")) && w.waitFor("the ingredients viewer opens", [&] { return w.topScreen() != viewer.screen; })) {
    w.arrive("steps-ingredients");
    w.expect(Find::byText("材料"), "the ingredients viewer");
    w.tap(Find::byPicture("leftNavbar.png"));
    w.backTo(viewer, "back from the ingredients viewer");
  }
  if (w.tap(Find::byText("小贴士")) && w.waitFor("the tips viewer opens", [&] { return w.topScreen() != viewer.screen; })) {
    w.arrive("steps-tips");
    w.pressEscape();
    w.backTo(viewer, "back from the tips viewer by Escape");
  }
  if (!w.tap(Find::byPicture("close_rotate.png")) || !w.backTo(from, "back from the step viewer by its close button"))
    return false;

  if (!w.tap(Find::byPicture("rotate_view.png")) || !w.waitForScreen<StepShowViewController>("the step viewer opens again"))
    return false;
  w.pressBack();
  return w.backTo(from, "back from the step viewer by the back key");
}

// A recipe opened from the home page: its detail screen; kept as a favourite and put on the shopping
// list; the share chooser and each partner network's log-in page; the step viewer.
bool recipe(Walker& w, const std::function<MainCookView*()>& page) {
  return visitScreen<CookbookDetailViewController>(w, "detail", [&] {
    MainCookView* shown = page();
    return shown ? w.tapAt(*shown, 160, 100, "the recipe's picture") : w.fail("no recipe page is shown");
  }, [](CookbookDetailViewController& d) { return !d.stepArray().empty() && picturesArrived(d); },
  [&](CookbookDetailViewController& d) {
    w.expect(Find::byText("材料"), "detail");
    w.tap(d.favoriteButton(), "the favourite button");
    w.tap(d.addButton(), "the shopping-list button");
    w.settle(1500ms);  // the toasts go
    if (BlogQuickSendViewController* chooser = openChooser(w, d)) {
      w.arrive("share-chooser");
      chooseNetwork(w, *chooser, BlogQuickSendViewController::kItemCancel, "the chooser's cancel button");
      w.waitFor("the chooser goes", [&] { return d.quickSend() == nullptr; });
    }
    const LogInPage networks[] = {
        {"partner-login", BlogQuickSendViewController::kItemSina, Find::byPicture(SinaWeiboAuthorizeView::kCloseImage)},
        {"tencent-login", BlogQuickSendViewController::kItemTencent, Find::byText("取消")},
        {"qq-login", BlogQuickSendViewController::kItemQZone, Find::byText("关闭")},
    };
    for (const LogInPage& network : networks) partnerLogIn(w, d, network);
    stepViewer(w, d);
    return true;
  });
}

// The first recipe of a grid of recipes (an author's, a category's) opened and closed again.
bool openFromGrid(Walker& w, const std::string& stop) {
  std::vector<kit::View*> grids = w.findAll(Find::byClass("ImageTextGrid"));
  kit::View* first = nullptr;
  for (kit::View* grid : grids)
    if (kit::simulate::canTouch(*grid, grid->bounds().center())) {
      first = grid;
      break;
    }
  if (!first) return w.fail(stop + ": no recipe to tap");
  return visitScreen<CookbookDetailViewController>(w, stop, [&] { return w.tap(*first, stop + "'s first recipe"); },
                                             [](CookbookDetailViewController& d) { return !d.stepArray().empty(); });
}

// The categories: another category from the menu, then a recipe of it.
bool categories(Walker& w, ChefCookbookViewController& screen) {
  if (!w.tap(Find::byText("肉类").in(screen.menuBar()))) return false;
  if (!w.waitFor("the meat category", [&] {
        return screen.scrollPageView().scrollView().contentOffset().x > 0 && !screen.scrollPageView().scrollView().isDecelerating();
      }))
    return false;
  w.settle(1000ms);
  w.arrive("category-meat");
  return openFromGrid(w, "category-recipe");
}

// Share settings: the community's row asks to log in or sign up; "注册" opens the sign-up screen,
// whose back button closes it.
bool shareSettings(Walker& w) {
  auto* settings = w.waitForScreen<ShareViewController>("share settings open");
  if (!settings) return false;
  w.arrive("share-settings");
  const Walker::Mark from = w.here();
  kit::View* vanu = w.find(Find::byClass("TableViewCell"));
  if (!vanu || !w.tap(*vanu, "share settings' community row")) return false;
  if (!w.waitToSee(Find::byText(ui::kSignInSheetTitle))) return false;
  w.arrive("signin-sheet");
  if (!w.tap(Find::byText("注册"))) return false;
  auto* signUp = w.waitForScreen<RegViewController>("the sign-up screen opens");
  if (!signUp) return false;
  w.waitFor("the sign-up form", [&] { return signUp->email() && signUp->nickName() && signUp->passWord(); });
  if (signUp->email() && w.tap(*signUp->email(), "the sign-up e-mail field")) w.type("cook@example.com");
  if (signUp->nickName() && w.tap(*signUp->nickName(), "the sign-up nick field")) w.type("小厨");
  w.arrive("signup");
  if (!w.tapNavigationBack("the sign-up screen's back button")) return false;
  return w.backTo(from, "back from the sign-up screen");
}

// More: the picture download switch, share settings with the sign-up, the cache cleared, About.
bool more(Walker& w, MoreViewController& screen) {
  kit::TableViewCell* row = screen.tableView().cellForRow({0, 0});
  auto* sw = row ? dynamic_cast<CustomSwitch*>(row->contentView().viewWithTag(101)) : nullptr;
  if (!sw) return w.fail("More has no download switch");
  const unsigned before = sw->status();
  if (w.tap(*sw, "More's download switch")) w.waitFor("the switch turns", [&] { return sw->status() != before; });
  if (sw->status() != CustomSwitch::kOn && w.tap(*sw, "More's download switch"))
    w.waitFor("the switch turns on", [&] { return sw->status() == CustomSwitch::kOn; });
  w.arrive("more-switch");

  visitScreen<ShareViewController>(w, "share-settings-row", [&] { return w.tap(Find::byText("分享设置")); }, {},
                             [&](ShareViewController&) { return shareSettings(w); });

  if (w.tap(Find::byText("清理缓存")) && w.waitToSee(Find::byText("确定"))) {
    w.arrive("clear-cache");
    w.tap(Find::byText("确定"));
    w.waitFor("the cache cleared", [] { return !Walker::alertShown(); });
    w.settle(1500ms);  // its notice goes
    w.noAlertLeft("after clearing the cache");
  }
  visitScreen<IntroductionViewController>(w, "about", [&] { return w.tap(Find::byText("关于")); });
  return true;
}

// The shake's list: a recipe of it opened and closed, then the cover pulled down by its arrow.
bool shakeResults(Walker& w, ShakeViewController& screen) {
  kit::TableView* list = screen.cookbookList();
  kit::TableViewCell* row = list ? list->cellForRow({0, 0}) : nullptr;
  if (!row) return w.fail("the shake's list has no recipe");
  visitScreen<CookbookDetailViewController>(w, "shake-recipe", [&] { return w.tap(*row, "the shake's first recipe"); },
                                            [](CookbookDetailViewController& d) { return !d.stepArray().empty(); });
  kit::Button* arrow = screen.arrow();
  if (!arrow || !screen.coverView()) return w.fail("the shake's cover has no arrow");
  const kit::Point centre = arrow->frame().center();
  if (!w.tapAt(*screen.coverView(), centre.x, centre.y, "the shake cover's arrow")) return false;
  return w.waitFor("the cover goes down with the navigation bar back", [&] { return w.bars().navigation; });
}

// The home screen: its recipe pages by a drag, a recipe, its author, 分类, 更多 and the shake button.
bool home(Walker& w) {
  auto* home = homeRoot(w);
  if (!home || !w.waitFor("the home screen's recipes", [&] { return home->numberShown() > 0; }, 15s)) return false;
  w.settle(1500ms);  // the first page's pictures
  w.arrive("home");
  w.expect(Find::byText("分类"), "home");
  w.expect(Find::byText("更多"), "home");
  w.expect(Find::byText("摇一摇"), "home");

  const int first = home->currentPage();
  if (w.drag(home->scrollView(), -200, 0, "the home pages") &&
      w.waitFor("the next recipe page", [&] { return home->currentPage() == first + 1 && !home->scrollView().isDecelerating(); })) {
    w.arrive("home-next-page");
    if (w.drag(home->scrollView(), 200, 0, "the home pages back"))
      w.waitFor("the first recipe page again", [&] { return home->currentPage() == first && !home->scrollView().isDecelerating(); });
  }

  auto page = [&]() -> MainCookView* {
    for (const auto& view : home->subjectViews())
      if (view && kit::simulate::canTouch(*view, {160, 100})) return view.get();
    return nullptr;
  };
  recipe(w, page);
  visitScreen<ChefUserViewController>(w, "author", [&] {
    MainCookView* shown = page();
    return shown ? w.tap(shown->uBtn(), "the recipe's author") : w.fail("no recipe page is shown");
  }, [](ChefUserViewController& s) { return s.infoRequestFinish() && !s.items().empty(); },
  [&](ChefUserViewController&) { return openFromGrid(w, "author-recipe"); });
  visitScreen<ChefCookbookViewController>(w, "category", [&] { return w.tap(Find::byText("分类")); },
                                    [](ChefCookbookViewController& s) {
                                      const auto& all = s.viewControllers().front();
                                      return all && all->items().size() >= 4;
                                    },
                                    [&](ChefCookbookViewController& s) { return categories(w, s); });
  visitScreen<ShakeViewController>(w, "shake", [&] { return w.tap(Find::byText("摇一摇")); },
                             [](ShakeViewController& s) { return s.isViewLoaded(); },
                             [&](ShakeViewController& s) {
                               // The desktop's shake: the button the screen shows.
                               if (!w.tap(s.shakeButton(), "the shake screen's button")) return false;
                               if (!w.waitFor("the shake's recipes", [&] {
                                     return !s.cookbookArray().empty() && s.coverView() && s.coverView()->frame().y() == 0;
                                   }, 15s))
                                 return false;
                               w.settle(1000ms);  // the pictures
                               w.arrive("shake-results");
                               return shakeResults(w, s);
                             });
  visitScreen<MoreViewController>(w, "more", [&] { return w.tap(Find::byText("更多")); },
                            [](MoreViewController& s) { return s.isViewLoaded(); },
                            [&](MoreViewController& s) { return more(w, s); });
  return true;
}

}  // namespace

bool walkPhone(Walker& w) {
  const std::size_t before = w.failures().size();
  if (firstStart(w)) {
  }
  home(w);
  return w.failures().size() == before;
}

}  // namespace walk

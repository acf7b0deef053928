// The phone route. Each part starts and ends on the home tab's root with nothing presented, so that a
// part that fails leaves the next one a known place to start from.

#include "walk/PhoneWalk.h"

#include <functional>
#include <string>

#include "walk/Walker.h"
#include "walk/FirstStart.h"
#include "kit/ui/Button.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "screens/StepShowViewController.h"
#include "share/send/BlogQuickSendViewController.h"
#include "kit/ui/WebView.h"
#include "partners/sina/SinaWeiboAuthorizeView.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/CustomSwitch.h"
#include "screens/IntroductionViewController.h"
#include "screens/ListViewController.h"
#include "screens/MoreViewController.h"
#include "screens/MyCollectViewController.h"
#include "screens/SearchCookListViewController.h"
#include "screens/SearchViewController.h"
#include "screens/VoiceRecognize.h"
#include "screens/VoiceResultViewController.h"
#include "screens/VoiceViewController.h"
#include "share/RegViewController.h"
#include "share/screens/ShareViewController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"
#include "ui/CommunitySignIn.h"
#include "ui/DSURLView.h"
#include "ui/MyWebViewController.h"
#include "ui/PagePhotosView.h"
#include "ui/HorizMenu.h"
#include "screens/ShakeViewController.h"
#include "kit/ui/Simulate.h"
#include "ui/ChefCookListViewController.h"
#include "ui/ChefCookbookViewController.h"
#include "ui/ChefUserViewController.h"
#include "ui/MainCookView.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"

namespace walk {
// The stops of this walk; the other form factor's walk has stops of the same names.
namespace phone {
namespace {

MainViewController* homeRoot(Walker& w) { return w.waitForScreen<MainViewController>("the home screen"); }

// Opens a screen of type T by `open`, stops there as `stop` once `ready` holds, runs `there` on it,
// then leaves it by the navigation bar's back button (or `leave`) and checks the walk is back where
// it was, with the same bars. `still`: the stop waits until the screen has come to rest (its
// pictures arrived).
template <class T>
bool visitScreen(Walker& w, const std::string& stop, const std::function<bool()>& open,
                 const std::function<bool(T&)>& ready = {}, const std::function<bool(T&)>& there = {},
                 const std::function<bool()>& leave = {}, bool still = false) {
  const Walker::Mark from = w.here();
  if (!open()) return false;
  T* screen = w.waitForScreen<T>(stop + " opens");
  if (!screen) return false;
  if (ready && !w.waitFor(stop + " fills in", [&] { return ready(*screen); })) return false;
  if (still && !w.waitForStill(stop)) return false;
  w.arrive(stop);
  if (there && !there(*screen)) return false;
  if (leave ? !leave() : !w.tapNavigationBack(stop + "'s back button")) return false;
  return w.backTo(from, "back from " + stop);
}

// Whether the recipe has laid out its steps (their header shows how many).
bool stepsLaidOut(CookbookDetailViewController& detail) { return detail.stepHeader() != nullptr; }

// Whether the step pictures in view have come: none still shows the placeholder.
bool picturesArrived(Walker& w, CookbookDetailViewController& detail) {
  return !w.shows(Find::byPicture("step_small.png").in(detail.view()));
}

// The dock's share button, tapped.
bool tapShare(Walker& w, CookbookDetailViewController& detail) {
  kit::View* share = detail.dock().viewWithTag(CookbookDetailViewController::kShareTag);
  return share ? w.tap(*share, "the detail screen's share button") : w.fail("the detail screen has no share button");
}

// Whether the share composer has gone from over the recipe: the dock's share button takes a finger
// again.
bool composerGone(CookbookDetailViewController& detail) {
  kit::View* share = detail.dock().viewWithTag(CookbookDetailViewController::kShareTag);
  return share && kit::simulate::canTouch(*share, share->bounds().center());
}

// The share button's chooser over the recipe, slid up to rest at the bottom; its panel, or nullptr.
kit::View* openChooser(Walker& w, CookbookDetailViewController& detail) {
  if (!tapShare(w, detail)) return nullptr;
  kit::View* panel = nullptr;
  w.waitFor("the share chooser slides up", [&] {
    kit::View* background = w.find(Find::byPicture("shbg.png"));
    panel = background ? background->superview() : nullptr;
    if (!panel || !panel->superview()) return false;
    return panel->frame().y() == panel->superview()->bounds().height() - BlogQuickSendViewController::kChooserHeight;
  });
  return panel;
}

bool chooseNetwork(Walker& w, kit::View& chooser, int item, const std::string& what) {
  kit::View* button = chooser.viewWithTag(item);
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
  kit::View* chooser = openChooser(w, detail);
  if (!chooser || !chooseNetwork(w, *chooser, network.item, network.stop + "'s button in the chooser")) return false;
  if (!w.waitFor("the chooser goes", [&] { return !w.shows(Find::byPicture("shbg.png")); })) return false;
  // A page that does not load is closed all the same, so that the walk goes on.
  const bool loaded = w.waitForPageLoaded(network.stop);
  if (loaded) w.arrive(network.stop);
  w.noAlertLeft(network.stop);
  if (!w.tap(network.close)) return false;
  return w.backTo(from, "back from " + network.stop) && loaded;
}

// The recipe shared to the community: its log-in form over the recipe, filled in by keys, posts the
// recipe once the account is logged in; the success notice shows.
bool shareToCommunity(Walker& w, CookbookDetailViewController& detail, const CommunityAccount& account) {
  const Walker::Mark from = w.here();
  kit::View* chooser = openChooser(w, detail);
  if (!chooser || !chooseNetwork(w, *chooser, BlogQuickSendViewController::kItemVanu, "the community's button"))
    return false;
  // The form's fields by what they ask for, and its 登录 button.
  kit::View* name = w.waitToSee(Find::byText("用户名/Email/VANU号"));
  if (!name || !name->superview()) return false;
  const kit::View& form = *name->superview();
  w.arrive("community-login");
  if (!w.tap(*name, "the log-in name field")) return false;
  w.type(account.name);
  if (!w.tap(Find::byText("密码").in(form))) return false;
  w.type(account.password);
  if (!w.tap(Find::byText("登录").in(form))) return false;
  if (!w.waitToSee(Find::byText(BlogQuickSendViewController::kSucceeded))) {
    w.noAlertLeft("the community share");
    return false;
  }
  w.arrive("share-sent");
  if (!w.waitFor("the composer goes", [&] { return composerGone(detail); })) return false;
  w.waitFor("the notice goes", [&] { return !w.shows(Find::byClass("HudView")); });
  return w.backTo(from, "back from the community share");
}

// The step viewer, opened from a step of the recipe: paged by a drag, its ingredients viewer closed
// by its back picture and its tips viewer by Escape, then itself closed by its close button. Opened
// again by the steps header's rotate button and left by the back key.
bool stepViewer(Walker& w, CookbookDetailViewController& detail) {
  const Walker::Mark from = w.here();
  // The first step, scrolled into view with the wheel as a desktop user does.
  const Find step = Find::byClass("CookbookDetailStepView").in(detail.view());
  const auto firstStepInView = [&] {
    kit::View* first = w.find(step);
    return first && kit::simulate::canTouch(*first, {160, 40}) ? first : nullptr;
  };
  for (int notch = 0; notch < 20 && !firstStepInView(); ++notch)
    if (!w.wheel(detail.scrollView(), 1, "the recipe")) return false;
  kit::View* firstStep = firstStepInView();
  if (!firstStep) return w.fail("the recipe shows no step");
  w.arrive("detail-steps");
  if (!w.tap(*firstStep, "the recipe's first step")) return false;
  auto* steps = w.waitForScreen<StepShowViewController>("the step viewer opens");
  if (!steps) return false;
  w.waitForStill("the step viewer");  // its first page's picture, decoded from the disk cache
  w.arrive("steps");
  const int first = StepShowViewController::currentPage();
  if (w.drag(steps->scrollView(), -200, 0, "the step viewer's pages") && w.waitFor("the next step", [&] {
        return StepShowViewController::currentPage() == first + 1 && !steps->scrollView().isDecelerating();
      }))
    w.arrive("steps-next");
  const Walker::Mark viewer = w.here();
  if (w.tap(Find::byText("材料")) &&
      w.waitFor("the ingredients viewer opens", [&] { return w.topScreen() != viewer.screen; })) {
    w.arrive("steps-ingredients");
    w.expect(Find::byText("材料"), "the ingredients viewer");
    w.tap(Find::byPicture("leftNavbar.png"));
    w.backTo(viewer, "back from the ingredients viewer");
  }
  if (w.tap(Find::byText("小贴士")) &&
      w.waitFor("the tips viewer opens", [&] { return w.topScreen() != viewer.screen; })) {
    w.arrive("steps-tips");
    w.pressEscape();
    w.backTo(viewer, "back from the tips viewer by Escape");
  }
  if (!w.tap(Find::byPicture("close_rotate.png")) || !w.backTo(from, "back from the step viewer by its close button"))
    return false;

  if (!w.tap(Find::byPicture("rotate_view.png")) ||
      !w.waitForScreen<StepShowViewController>("the step viewer opens again"))
    return false;
  w.pressBack();
  return w.backTo(from, "back from the step viewer by the back key");
}

// A recipe opened from the home page: its detail screen; kept as a favourite and put on the shopping
// list; the share chooser and each partner network's log-in page; the step viewer.
bool recipe(Walker& w, const std::function<MainCookView*()>& page, const CommunityAccount& community) {
  return visitScreen<CookbookDetailViewController>(
      w, "detail",
      [&] {
        MainCookView* shown = page();
        return shown ? w.tapAt(*shown, 160, 100, "the recipe's picture") : w.fail("no recipe page is shown");
      },
      [&](CookbookDetailViewController& d) { return stepsLaidOut(d) && picturesArrived(w, d); },
      [&](CookbookDetailViewController& d) {
        w.expect(Find::byText("材料"), "detail");
        w.tapThenNotice(d.favoriteButton(), "the favourite button", "collect_tips.png");
        w.tapThenNotice(d.addButton(), "the shopping-list button", "addtolist_tips.png");
        if (kit::View* chooser = openChooser(w, d)) {
          w.arrive("share-chooser");
          chooseNetwork(w, *chooser, BlogQuickSendViewController::kItemCancel, "the chooser's cancel button");
          w.waitFor("the chooser goes", [&] { return composerGone(d); });
        }
        const LogInPage networks[] = {
            {"partner-login", BlogQuickSendViewController::kItemSina,
             Find::byPicture(SinaWeiboAuthorizeView::kCloseImage)},
            {"tencent-login", BlogQuickSendViewController::kItemTencent, Find::byText("取消")},
            {"qq-login", BlogQuickSendViewController::kItemQZone, Find::byText("关闭")},
        };
        for (const LogInPage& network : networks) partnerLogIn(w, d, network);
        shareToCommunity(w, d, community);
        stepViewer(w, d);
        return true;
      },
      {}, true);
}

// The in-app web page, from the link at the end of a recipe's tips: the recipe's page on the site,
// loaded (drawn by the display in a real window), then left by its back button.
bool webPageFromTips(Walker& w, CookbookDetailViewController& detail) {
  const Walker::Mark from = w.here();
  DSURLLabel* link = nullptr;
  auto linkInView = [&] {
    link = w.findAs<DSURLLabel>(Find::byClass("DSURLLabel").in(detail.view()));
    return link && kit::simulate::canTouch(*link, link->bounds().center());
  };
  // Scrolled down to the tips with the wheel, as a desktop user does.
  for (int notch = 0; notch < 40 && !linkInView(); ++notch)
    if (!w.wheel(detail.scrollView(), 1, "the recipe, down to its tips")) return false;
  if (!link || !linkInView()) return w.fail("the recipe's tips show no link");
  if (!w.tap(*link, "the link in the recipe's tips")) return false;
  auto* page = w.waitForScreen<MyWebViewController>("the in-app web page opens");
  if (!page) return false;
  const bool loaded = w.waitForPageLoaded("the recipe's page");
  if (loaded) w.arrive("web-page");
  w.noAlertLeft("the in-app web page");
  if (!w.tapNavigationBack("the web page's back button")) return false;
  return w.backTo(from, "back from the in-app web page") && loaded;
}

// The first recipe of a grid of recipes (an author's, a category's) opened, `there` done on it, and
// closed again.
bool openFromGrid(Walker& w, const std::string& stop,
                  const std::function<bool(CookbookDetailViewController&)>& there = {}) {
  std::vector<kit::View*> grids = w.findAll(Find::byClass("ImageTextGrid"));
  kit::View* first = nullptr;
  for (kit::View* grid : grids)
    if (kit::simulate::canTouch(*grid, grid->bounds().center())) {
      first = grid;
      break;
    }
  if (!first) return w.fail(stop + ": no recipe to tap");
  return visitScreen<CookbookDetailViewController>(
      w, stop, [&] { return w.tap(*first, stop + "'s first recipe"); }, stepsLaidOut, there);
}

// The categories: another category from the menu, then a recipe of it, whose tips link to its page.
bool categories(Walker& w, ChefCookbookViewController& screen) {
  if (!w.tap(Find::byText("肉类").in(screen.menuBar()))) return false;
  if (!w.waitFor("the meat category", [&] {
        return screen.scrollPageView().scrollView().contentOffset().x > 0 &&
               !screen.scrollPageView().scrollView().isDecelerating();
      }))
    return false;
  w.waitForStill("the meat category");
  w.arrive("category-meat");
  return openFromGrid(w, "category-recipe", [&](CookbookDetailViewController& d) { return webPageFromTips(w, d); });
}

// Share settings: the community's row asks to log in or sign up; "注册" opens the sign-up screen,
// whose back button closes it.
bool shareSettings(Walker& w) {
  const Walker::Mark from = w.here();
  kit::View* vanu = w.find(Find::byClass("TableViewCell"));
  if (!vanu || !w.tap(*vanu, "share settings' community row")) return false;
  if (!w.waitToSee(Find::byText(ui::kSignInSheetTitle))) return false;
  w.arrive("signin-sheet");
  if (!w.tap(Find::byText("注册"))) return false;
  auto* signUp = w.waitForScreen<RegViewController>("the sign-up screen opens");
  if (!signUp) return false;
  w.waitFor("the sign-up form", [&] { return signUp->email() && signUp->nickName() && signUp->passWord(); });
  // Field to field by Tab, as on a desktop keyboard.
  if (signUp->email() && w.tap(*signUp->email(), "the sign-up e-mail field")) w.type("cook@example.com\t小厨\tsecret1");
  w.expect(Find::byText("cook@example.com"), "the sign-up form");
  w.expect(Find::byText("小厨"), "the sign-up form");
  if (signUp->passWord() && signUp->passWord()->text() != "secret1") w.fail("Tab did not reach the sign-up password");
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

  visitScreen<ShareViewController>(
      w, "share-settings", [&] { return w.tap(Find::byText("分享设置")); }, {},
      [&](ShareViewController&) { return shareSettings(w); });

  if (w.tap(Find::byText("清理缓存")) && w.waitToSee(Find::byText("确定"))) {
    w.arrive("clear-cache");
    w.tap(Find::byText("确定"));
    w.waitFor("the cache cleared", [] { return !Walker::alertShown(); });
    w.waitFor("the cache notice goes", [&] { return !w.shows(Find::byClass("HudView")); });
    w.noAlertLeft("after clearing the cache");
  }
  visitScreen<IntroductionViewController>(w, "about", [&] { return w.tap(Find::byText("关于")); });
  return true;
}

bool shakeListUp(ShakeViewController& screen) {
  return !screen.cookbookArray().empty() && screen.coverView() && screen.coverView()->frame().y() == 0 &&
         screen.runningRequests() == 0;
}

// The shake's list pulled down or up by the arrow on its cover.
bool pullShakeCover(Walker& w, ShakeViewController& screen, bool up) {
  kit::Button* arrow = screen.arrow();
  if (!arrow || !screen.coverView()) return w.fail("the shake's cover has no arrow");
  const kit::Point centre = arrow->frame().center();
  if (!w.tapAt(*screen.coverView(), centre.x, centre.y, "the shake cover's arrow")) return false;
  return w.waitFor(up ? "the cover goes up" : "the cover goes down with the navigation bar back",
                   [&] { return up ? screen.coverView()->frame().y() == 0 : w.bars().navigation; });
}

// The shake's list: a recipe of it opened and closed, the cover pulled down by its arrow; the
// screen's shake button (the desktop's shake) raises a new batch, which is pulled down again.
bool shakeResults(Walker& w, ShakeViewController& screen) {
  kit::TableView* list = screen.cookbookList();
  kit::TableViewCell* row = list ? list->cellForRow({0, 0}) : nullptr;
  if (!row) return w.fail("the shake's list has no recipe");
  visitScreen<CookbookDetailViewController>(
      w, "shake-recipe", [&] { return w.tap(*row, "the shake's first recipe"); }, stepsLaidOut);
  if (!pullShakeCover(w, screen, false)) return false;
  w.arrive("shake");
  if (!w.tap(screen.shakeButton(), "the shake screen's button")) return false;
  if (!w.waitFor("a new batch", [&] { return shakeListUp(screen); })) return false;
  w.arrive("shake-again");
  return pullShakeCover(w, screen, false);
}

// The home screen: its recipe pages by a drag, a recipe, its author, 分类, 更多 and the shake button.
bool home(Walker& w, const CommunityAccount& community) {
  auto* home = homeRoot(w);
  if (!home || !w.waitFor("the home screen's recipes", [&] { return home->numberShown() > 0; })) return false;
  w.waitFor("the first page's pictures", [&] {
    for (const auto& view : home->subjectViews())
      if (view && kit::simulate::canTouch(*view, {160, 100}) && view->isLoadingPictures()) return false;
    return true;
  });
  w.waitForStill("the home screen");
  w.arrive("home");
  w.expect(Find::byText("分类"), "home");
  w.expect(Find::byText("更多"), "home");
  w.expect(Find::byText("摇一摇"), "home");

  const int first = home->currentPage();
  if (w.drag(home->scrollView(), -200, 0, "the home pages") && w.waitFor("the next recipe page", [&] {
        return home->currentPage() == first + 1 && !home->scrollView().isDecelerating();
      })) {
    w.arrive("home-next-page");
    if (w.drag(home->scrollView(), 200, 0, "the home pages back"))
      w.waitFor("the first recipe page again",
                [&] { return home->currentPage() == first && !home->scrollView().isDecelerating(); });
  }

  auto page = [&]() -> MainCookView* {
    for (const auto& view : home->subjectViews())
      if (view && kit::simulate::canTouch(*view, {160, 100})) return view.get();
    return nullptr;
  };
  visitScreen<ChefUserViewController>(
      w, "author",
      [&] {
        MainCookView* shown = page();
        return shown ? w.tap(shown->uBtn(), "the recipe's author") : w.fail("no recipe page is shown");
      },
      [](ChefUserViewController& s) { return s.infoRequestFinish() && !s.items().empty(); },
      [&](ChefUserViewController&) { return openFromGrid(w, "author-recipe"); });
  visitScreen<ChefCookbookViewController>(
      w, "category", [&] { return w.tap(Find::byText("分类")); },
      [](ChefCookbookViewController& s) {
        const auto& all = s.viewControllers().front();
        return all && all->items().size() >= 4;
      },
      [&](ChefCookbookViewController& s) { return categories(w, s); });
  // The shake screen raises its list of a first batch as it opens.
  visitScreen<ShakeViewController>(
      w, "shake-results", [&] { return w.tap(Find::byText("摇一摇")); },
      [](ShakeViewController& s) { return shakeListUp(s); },
      [&](ShakeViewController& s) { return shakeResults(w, s); });
  visitScreen<MoreViewController>(
      w, "more", [&] { return w.tap(Find::byText("更多")); }, [](MoreViewController& s) { return s.isViewLoaded(); },
      [&](MoreViewController& s) { return more(w, s); });
  // The recipe last: its community share logs in, and share settings ask to sign up only before.
  recipe(w, page, community);
  return true;
}

// Shows tab `index` by its button in the tab bar; the root of its stack.
template <class T>
T* openTab(Walker& w, int index, const std::string& stop) {
  auto* shell = dynamic_cast<PTTabBarController*>(w.window().rootViewController());
  if (!shell) {
    w.fail("the tab shell is not shown");
    return nullptr;
  }
  if (!w.tap(shell->tabButton(index), stop + "'s tab button")) return nullptr;
  return w.waitForScreen<T>(stop + " shows");
}

// Favourites: the kept recipe opened and closed; 管理 shows the delete buttons; one deletes the
// recipe after a sheet asks.
bool favourites(Walker& w) {
  auto* screen = openTab<MyCollectViewController>(w, 2, "favourites");
  if (!screen) return false;
  if (!w.waitFor("the kept recipe is listed", [&] { return !screen->items().empty(); })) return false;
  w.arrive("favourites");
  kit::View* row = w.find(Find::byClass("MyCollectCell"));
  if (!row) return w.fail("favourites show no row");
  visitScreen<CookbookDetailViewController>(
      w, "favourite-recipe", [&] { return w.tap(*row, "the favourite"); }, stepsLaidOut);
  if (!w.tapNavigationRight("favourites' 管理")) return false;
  if (!w.waitToSee(Find::byPicture("list_delete.png"))) return false;
  w.arrive("favourites-manage");
  const std::size_t kept = screen->items().size();
  if (!w.tap(Find::byPicture("list_delete.png")) || !w.waitToSee(Find::byText("确定"))) return false;
  w.arrive("favourites-delete");
  if (!w.tap(Find::byText("确定"))) return false;
  return w.waitFor("the favourite deleted", [&] { return screen->items().size() == kept - 1; });
}

// The share screen from the shopping list's footer, with the mention picker its "@" opens; both closed.
bool shareFromList(Walker& w) {
  const Walker::Mark list = w.here();
  if (!w.tap(Find::byPicture("shop_love_notice.png"))) return false;
  if (!w.waitFor("the share screen opens", [&] { return w.topScreen() != list.screen; })) return false;
  w.waitForStill("the share screen");
  w.arrive("share");
  const Walker::Mark share = w.here();
  if (w.tap(Find::byPicture("atfriends.png")) &&
      w.waitFor("the mention picker opens", [&] { return w.topScreen() != share.screen; })) {
    // The community account's follows, with their avatars.
    if (w.tap(Find::byText("关注的人"))) w.waitToSee(Find::byClass("CustomFriendCell"));
    w.waitForStill("the mention picker");  // the avatars
    w.arrive("mentions");
    w.tapNavigationBack("the mention picker's back button");
    w.backTo(share, "back from the mention picker");
  }
  if (!w.tapNavigationBack("the share screen's close button")) return false;
  return w.backTo(list, "back from the share screen");
}

// The shopping list: an ingredient ticked off, the share screen, then the recipe deleted.
bool shoppingList(Walker& w) {
  auto* screen = openTab<ListViewController>(w, 3, "shopping-list");
  if (!screen) return false;
  if (!w.waitFor("the recipe is on the list", [&] { return !screen->items().empty(); })) return false;
  kit::TableViewCell* ingredient =
      screen->tableView().numberOfRows(0) > 2 ? screen->tableView().cellForRow({0, 1}) : nullptr;
  if (!ingredient || !w.tap(*ingredient, "the list's first ingredient")) return false;
  w.arrive("shopping-list");
  shareFromList(w);
  const std::size_t kept = screen->items().size();
  if (!w.tap(Find::byPicture("shop_delete.png")) || !w.waitToSee(Find::byText("确定"))) return false;
  w.arrive("shopping-list-delete");
  if (!w.tap(Find::byText("确定"))) return false;
  return w.waitFor("the recipe deleted from the list", [&] { return screen->items().size() == kept - 1; });
}

// A list of found recipes: shown, its next page by a pull up at its end, then left by its back
// button.
bool results(Walker& w, const std::string& stop, const Walker::Mark& from) {
  auto* list = w.waitForScreen<SearchCookListViewController>(stop + " open");
  if (!list || !w.waitFor(stop + " fill in", [&] { return !list->isLoadingNew() && !list->items().empty(); }))
    return false;
  w.waitForStill(stop);  // the pictures
  w.arrive(stop);
  const std::size_t firstPage = list->items().size();
  kit::View* grid = w.find(Find::byClass("TableView").in(list->view()));
  if (grid && list->total() > static_cast<int>(firstPage)) {
    // Pulled up past its end, as a finger does, until the next page comes.
    for (int pull = 0; pull < 4 && list->items().size() == firstPage; ++pull) {
      if (!w.drag(*grid, 0, -400, stop)) break;
      w.waitFor(stop + "' next page", [&] { return !list->isLoadingMore(); });
    }
    if (list->items().size() > firstPage)
      w.arrive(stop + "-next-page");
    else
      w.fail(stop + ": the next page did not come");
  }
  if (!w.tapNavigationBack(stop + "' back button")) return false;
  return w.backTo(from, "back from " + stop);
}

// The voice search: the microphone's screen listens; what it hears is listed as phrases, and a
// phrase shows its recipes.
bool voiceSearch(Walker& w, SearchViewController& search) {
  const Walker::Mark from = w.here();
  if (!w.tap(search.voiceButton(), "the search's microphone")) return false;
  if (!w.waitForScreen<VoiceViewController>("the voice screen opens")) return false;
  w.waitFor("the voice dialog shows",
            [] { return VoiceRecognize::sharedRecognize() && !VoiceRecognize::sharedRecognize()->isHidden(); });
  w.arrive("voice-dialog");
  auto* phrases = w.waitForScreen<VoiceResultViewController>("the heard phrases");
  if (!phrases || !w.waitFor("a phrase is listed", [&] { return !phrases->resultArray().empty(); })) {
    w.noAlertLeft("the voice search");
    return false;
  }
  w.waitFor("the voice dialog goes",
            [] { return !VoiceRecognize::sharedRecognize() || VoiceRecognize::sharedRecognize()->isHidden(); });
  w.arrive("voice-results");
  const Walker::Mark list = w.here();
  kit::TableViewCell* first = phrases->tableView().cellForRow({0, 0});
  if (first && w.tap(*first, "the first heard phrase")) results(w, "voice-recipes", list);
  // Back past the voice screen to the search.
  for (int step = 0; step < 3 && w.topScreen() != from.screen; ++step) {
    const kit::ViewController* leaving = w.topScreen();
    if (!w.tapNavigationBack("back towards the search") ||
        !w.waitFor("the screen goes", [&] { return w.topScreen() != leaving; }))
      break;
  }
  return w.backTo(from, "back from the voice search");
}

// Search: the hot keywords, a typed word with its tips, its results with their next page, the
// history, a hot keyword's results, then the voice search.
bool search(Walker& w) {
  auto* screen = openTab<SearchViewController>(w, 1, "search");
  if (!screen || !w.waitFor("the hot keywords", [&] { return !screen->hotKeywords().empty(); })) return false;
  w.waitForStill("the search screen");
  w.arrive("search");
  const Walker::Mark from = w.here();

  if (w.tap(screen->searchBar(), "the search field")) {
    w.type("鸡");
    if (w.waitFor("tips for the typed word",
                  [&] { return !screen->keywordTips().empty() && !screen->spinner().isAnimating(); }))
      w.arrive("search-tips");
    w.pressReturn();
    results(w, "results", from);
  }
  if (w.tap(Find::byText("历史搜索")) && w.waitToSee(Find::byText("鸡"))) w.arrive("search-history");
  if (w.tap(Find::byText("最爱搜索"))) {
    const std::string keyword = screen->hotKeywords().front();
    if (w.waitToSee(Find::byText(keyword)) && w.tap(Find::byText(keyword))) results(w, "hot-keyword-results", from);
  }
  return voiceSearch(w, *screen);
}

// A desktop user's gestures and keys: a vertical drag on a home page opens nothing; Escape leaves
// the detail and the author's page.
bool dragsAndEscape(Walker& w) {
  auto* home = openTab<MainViewController>(w, 0, "the home tab");
  if (!home || !w.waitFor("the home screen's recipes", [&] { return home->numberShown() > 0; })) return false;
  MainCookView* page = nullptr;
  for (const auto& view : home->subjectViews())
    if (view && kit::simulate::canTouch(*view, {160, 100})) page = view.get();
  if (!page) return w.fail("no recipe page is shown");
  for (const double dy : {-200.0, 200.0}) {
    if (!w.drag(page->sImageView(), 0, dy, "the recipe's picture, up or down")) return false;
    w.waitForStill("the home screen after the drag");
    if (w.topScreen() != home) return w.fail("a vertical drag on a home page opened a screen");
  }
  w.arrive("home-drag");
  auto escape = [&] {
    w.pressEscape();
    return true;
  };
  visitScreen<CookbookDetailViewController>(
      w, "detail-escape", [&] { return w.tapAt(*page, 160, 100, "the recipe's picture"); }, stepsLaidOut, {}, escape);
  visitScreen<ChefUserViewController>(
      w, "author-escape", [&] { return w.tap(page->uBtn(), "the recipe's author"); },
      [](ChefUserViewController& s) { return s.infoRequestFinish(); }, {}, escape);
  return true;
}

}  // namespace
}  // namespace phone

bool walkPhone(Walker& w, const CommunityAccount& community) {
  const std::size_t before = w.failures().size();
  firstStart(w, "", 200);
  phone::home(w, community);
  phone::favourites(w);
  phone::shoppingList(w);
  phone::search(w);
  phone::dragsAndEscape(w);
  return w.failures().size() == before;
}

}  // namespace walk

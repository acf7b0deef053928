/*
 * Ties the tablet's screens to the names they are made by and builds the tab shell from five of
 * them. registerTabletScreens fills the screen factory; makeTabletRoot makes three roots directly
 * and asks the factory for the other two, so registration has to come first for those two to be
 * found there. Each root then gets its own navigation stack, and the shell takes the stacks and
 * their pictures as two lists matched by position.
 */
#include "tablet/TabletScreens.h"

#include <string>
#include <vector>

#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ScreenFactory.h"
#include "screens/ListViewController.h"
#include "screens/MyCollectViewController.h"
#include "tablet/screens/ChefCookbookViewController_ipad.h"
#include "tablet/screens/ChefUserViewController_ipad.h"
#include "tablet/screens/ListViewController_iPad.h"
#include "tablet/screens/MainViewController_iPad.h"
#include "tablet/screens/MoreViewController_iPad.h"
#include "tablet/screens/MyCollectViewController_ipad.h"
#include "tablet/screens/RegViewController_iPad.h"
#include "tablet/screens/SearchViewController_ipad.h"
#include "tablet/screens/StepShowViewController_iPad.h"
#include "tablet/shell/LeveyTabBarController.h"

namespace {

// The first two pictures are the same image and the third is the "_over" one: "tabbar_main_ipad"
// loads tabbar_main_ipad.png once, for both places, and tabbar_main_ipad_over.png.
TabImageDic tabImages(const std::string& name) {
  const kit::Image normal = kit::imageNamed(name + ".png");
  return {normal, normal, kit::imageNamed(name + "_over.png")};
}

// A screen by name, or `fallback` while the tablet form is not there.
std::shared_ptr<kit::ViewController> tabletOr(const std::string& name, std::shared_ptr<kit::ViewController> fallback) {
  // The fallback also serves when the name is registered but its maker returns null, so a tab is
  // not left without a root. The caller has built the fallback by then, whether or not it is used.
  if (kit::ScreenFactory::has(name))
    if (auto screen = kit::ScreenFactory::make(name)) return screen;
  return fallback;
}

}  // namespace

// Makers that take nibName hand on the name the screen was asked for by; the others ignore it and
// use the default constructor. Each call makes a new screen, none is shared.
void registerTabletScreens() {
  kit::ScreenFactory::add("MainViewController_iPad",
                          [](const std::string&) { return std::make_shared<MainViewController_iPad>(); });
  kit::ScreenFactory::add("ChefCookbookViewController_ipad", [](const std::string& nibName) {
    return std::make_shared<ChefCookbookViewController_ipad>(nibName);
  });
  kit::ScreenFactory::add("StepShowViewController_iPad", [](const std::string& nibName) {
    return std::make_shared<StepShowViewController_iPad>(nibName);
  });
  kit::ScreenFactory::add("MoreViewController_iPad",
                          [](const std::string&) { return std::make_shared<MoreViewController_iPad>(); });
  kit::ScreenFactory::add("SearchViewController_ipad",
                          [](const std::string&) { return std::make_shared<SearchViewController_ipad>(); });
  kit::ScreenFactory::add(RegViewController_iPad::kNibName,
                          [](const std::string& nibName) { return std::make_shared<RegViewController_iPad>(nibName); });
  kit::ScreenFactory::add(ListViewController_iPad::kNibName, [](const std::string& nibName) {
    return std::make_shared<ListViewController_iPad>(nibName);
  });
  kit::ScreenFactory::add(MyCollectViewController_ipad::kNibName, [](const std::string& nibName) {
    return std::make_shared<MyCollectViewController_ipad>(nibName);
  });
  kit::ScreenFactory::add(ChefUserViewController_ipad::kNibName, [](const std::string& nibName) {
    return std::make_shared<ChefUserViewController_ipad>(nibName);
  });
}

std::shared_ptr<LeveyTabBarController> makeTabletRoot(std::function<double()> mainViewLastTime) {
  auto home = std::make_shared<MainViewController_iPad>();
  home->mainViewLastTime = std::move(mainViewLastTime);
  // The order here is the order of the tabs and must match the picture list below: the fourth
  // root, the favourites, goes with "tabbar_collect_ipad". Moving a root without its picture puts
  // the wrong icon on a tab.
  std::vector<std::shared_ptr<kit::ViewController>> roots{
      home,
      std::make_shared<ChefCookbookViewController_ipad>(),
      std::make_shared<SearchViewController_ipad>(),
      tabletOr("MyCollectViewController_ipad", std::make_shared<MyCollectViewController>()),
      tabletOr("ListViewController_iPad", std::make_shared<ListViewController>()),
  };
  std::vector<std::shared_ptr<kit::ViewController>> stacks;
  // One navigation controller per root, so that a screen pushed in one tab leaves the other tabs'
  // stacks as they are.
  for (auto& root : roots) stacks.push_back(std::make_shared<kit::NavigationController>(root));
  auto shell = std::make_shared<LeveyTabBarController>(
      std::move(stacks), std::vector<TabImageDic>{tabImages("tabbar_main_ipad"), tabImages("tabbar_category_ipad"),
                                                  tabImages("tabbar_search_ipad"), tabImages("tabbar_collect_ipad"),
                                                  tabImages("tabbar_shopping_ipad")});
  shell->tabBar().setBackgroundImage(kit::imageNamed("tabbarbg_ipad.png"));
  shell->setTabBarTransparent(false);
  return shell;
}

// lumora-idle-probe: the real app on a fresh home (its first launch: the guide, the update offer,
// the loading notice while the home's recipes come), walked as a user to one screen, where it is
// left still. It prints "still" once the screen has come to rest, then runs the app's loop until it
// is killed, for lumora_bench_idle to count its wakeups and CPU time.
// Usage: lumora-idle-probe home|recipe|list|tablet-home

#include <cstdio>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "kit/EventLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Simulate.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/ListViewController.h"
#include "tablet/screens/MainViewController_iPad.h"
#include "ui/MainCookView.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"
#include "walk/FirstStart.h"
#include "walk/Walker.h"

namespace {

using walk::Walker;

// The phone's home with its recipes, come to rest.
MainViewController* phoneHome(Walker& w) {
  auto* home = w.waitForScreen<MainViewController>("the home screen");
  if (!home || !w.waitFor("the home's recipes", [&] { return home->numberShown() > 0; })) return nullptr;
  w.waitForStill("the home screen");
  return home;
}

bool openRecipe(Walker& w, MainViewController& home) {
  for (const auto& page : home.subjectViews())
    if (page && kit::simulate::canTouch(*page, {160, 100}))
      return w.tapAt(*page, 160, 100, "the recipe's picture") &&
             w.waitForScreen<CookbookDetailViewController>("the recipe") != nullptr;
  return w.fail("no recipe page is shown");
}

bool openShoppingList(Walker& w) {
  auto* shell = dynamic_cast<PTTabBarController*>(w.window().rootViewController());
  if (!shell) return w.fail("the tab shell is not shown");
  return w.tap(shell->tabButton(3), "购物单's tab button") && w.waitForScreen<ListViewController>("购物单") != nullptr;
}

bool tabletHome(Walker& w) {
  auto* home = w.waitForScreen<MainViewController_iPad>("the tablet home screen");
  return home && w.waitFor("the home's recipes", [&] { return home->numberOfCookItems() > 0; });
}

bool walkTo(Walker& w, const std::string& screen) {
  if (screen == "tablet-home") {
    walk::firstStart(w, "tablet-", 700);
    return tabletHome(w);
  }
  walk::firstStart(w, "", 200);
  MainViewController* home = phoneHome(w);
  if (!home) return false;
  if (screen == "recipe") return openRecipe(w, *home);
  if (screen == "list") return openShoppingList(w);
  return screen == "home";
}

}  // namespace

int main(int argc, char** argv) {
  kit::Application application(argc, argv);
  const std::string screen = argc == 2 ? argv[1] : "";
  if (screen != "home" && screen != "recipe" && screen != "list" && screen != "tablet-home") {
    std::fprintf(stderr, "usage: lumora-idle-probe home|recipe|list|tablet-home\n");
    return 2;
  }
  if (screen == "tablet-home") application.setOptions({.idiom = kit::Idiom::Tablet});
  auto delegate = std::make_shared<app::AppDelegate>();
  application.launch(delegate);
  Walker w(*delegate->window());
  if (!walkTo(w, screen) || !w.waitForStill(screen)) {
    std::fprintf(stderr, "lumora-idle-probe: %s was not reached\n", screen.c_str());
    return 1;
  }
  std::printf("still\n");
  std::fflush(stdout);
  return kit::runEventLoop();
}

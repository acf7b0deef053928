#pragma once
// The tablet's screens by interface-file name (kit::ScreenFactory) and its root, the five-tab shell
// that the app delegate makes at launch on the tablet idiom.

#include <functional>
#include <memory>

class LeveyTabBarController;

// Registers "MainViewController_iPad", "ChefCookbookViewController_ipad", "StepShowViewController_iPad"
// and the other tablet screens that exist.
void registerTabletScreens();

// The shell with its five stacks (home, categories, search, favourites, shopping list), the bar's
// pictures, "tabbarbg_ipad.png" behind them, not transparent. `mainViewLastTime` is the app
// delegate's last background time, handed to the home.
std::shared_ptr<LeveyTabBarController> makeTabletRoot(std::function<double()> mainViewLastTime);

#pragma once
// The routes the burst walks take from a fresh start to the screen they click or press on (the
// burst walk's controls, tools/walk/BurstWalk.h, and the cover walk's layers, tools/walk/CoverWalk.h),
// and where a view lies on the screen for the real pointer.

#include <optional>
#include <string>

#include "kit/ui/Geometry.h"
#include "walk/BurstWalk.h"

namespace kit {
class View;
}

namespace walk {

class Walker;

namespace burst {

// The middle of `view` (or `local` in it) on the screen; none, with a failure, when a finger could
// not touch it there.
std::optional<Target> targetAt(Walker& w, const kit::View* view, const std::string& what,
                               std::optional<kit::Point> local = {});
// The middle of the shown view with `text`, once it shows.
std::optional<Target> targetText(Walker& w, const std::string& text);

// Each from a fresh start (the first-run guide showing, an update on offer) to the screen named, at
// rest; false, with the failure in the walker, when a step could not be done.
bool toPhoneHome(Walker& w);
bool toCategories(Walker& w);
// The recipe title lowest on the screen in the grid shown: where a double click's second click
// finds the detail's dock once the recipe opens.
std::optional<Target> lowestRecipeTitle(Walker& w);
bool toCategoryRecipe(Walker& w);
bool toMore(Walker& w);
// 购物单 with the two recipes `putTwoRecipesOnTheList` seeds.
bool toShoppingList(Walker& w);
// The share screen from 购物单's footer, once it has made its mention picker.
bool toListShare(Walker& w);
// 更多's 分享设置.
bool toShareSettings(Walker& w);
bool toTabletHome(Walker& w);
// The tablet home's first card's 查看详细.
kit::View* firstCardDetailButton(Walker& w);
bool toTabletDetail(Walker& w);
// The tablet's 收藏 with the two favourites `putTwoFavourites` seeds, managed (its delete corners
// shown), one corner clicked and its question (a sheet) up.
bool toTabletFavouriteDeleteQuestion(Walker& w);
void putTwoFavourites();

// The line typed on the share screen before what lies over it, or its 分享, is clicked.
inline constexpr const char* kTypedLine = "今晚做这道菜";
// Two recipes on the shopping list, so that what a delete uncovers is another recipe's ingredients.
void putTwoRecipesOnTheList();

}  // namespace burst
}  // namespace walk

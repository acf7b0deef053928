// A program that adds and removes favourites and shopping-list entries without end, in the home
// that LUMORA_HOME names: the store tests kill it in the middle of a write and check what it left.
// "clear-list" and "clear-favourites" clear that store once instead, to be killed in the middle.

#include "store/CookDataBase.h"
#include "store/CookbookDBTools.h"
#include "store/Favourites.h"

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "clear-list") return CookbookDBTools::deleteAllCookItemFromListDB() ? 0 : 1;
  if (mode == "clear-favourites") return favourites::removeAll() ? 0 : 1;
  CookDataBase::create_cook_db();
  CookbookDBTools::create_list_db();
  for (long i = 0;; ++i) {
    CookItem item;
    item.cbId = std::to_string(i);
    item.cbName = "红烧肉" + item.cbId;
    item.preparesList = {"五花肉:500克", "冰糖:30克"};
    (void)favourites::add(item);
    (void)CookbookDBTools::addCookItemToListDB(item);
    // Every third entry goes again, so that kills also land in the middle of a removal.
    if (i % 3 == 2) {
      item.cbId = std::to_string(i - 1);
      (void)favourites::remove(item.cbId);
      (void)CookbookDBTools::deleteCookItemFromListDB(item);
    }
  }
}

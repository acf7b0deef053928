// A program that makes one of the user's sweeping changes in the home that LUMORA_HOME names, for
// the kill table to cut short: "clear-list" (清空), "clear-favourites" (清空所有) or "settings"
// (one setting changed again and again, each change saved). The stores are opened as a launch
// opens them first.

#include <cstdio>
#include <string>

#include "kit/UserDefaults.h"
#include "store/CookbookDBTools.h"
#include "store/Favourites.h"

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  favourites::openAtStartUp();
  CookbookDBTools::create_list_db();
  if (what == "clear-list") return CookbookDBTools::deleteAllCookItemFromListDB() ? 0 : 1;
  if (what == "clear-favourites") return favourites::removeAll() ? 0 : 1;
  if (what == "settings") {
    kit::UserDefaults& defaults = kit::UserDefaults::standard();
    for (long i = 1;; ++i) {
      defaults.setChoice("imageQuality", std::to_string(i));
      if (!defaults.synchronize()) return 1;
    }
  }
  std::fprintf(stderr, "usage: lumora-change-writer clear-list|clear-favourites|settings\n");
  return 2;
}

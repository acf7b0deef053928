#pragma once
// The fixture of the favourites and shopping-list tests: the phone's tab shell as the app builds it
// (home stand-in, search stand-in, favourites, shopping list), recipes made to measure, and a way to
// break a store's database file under a screen that is already showing.

#include <memory>
#include <string>
#include <vector>

#include "DetailFixture.h"
#include "kit/ui/TableView.h"
#include "screens/ListViewController.h"
#include "screens/MyCollectViewController.h"
#include "ui/PTTabBarController.h"

namespace screentest {

class ListsTest : public DetailTest {
 protected:
  void TearDown() override;

  // A recipe with these ingredient lines.
  static CookItem dish(const std::string& id, const std::string& name, std::vector<std::string> prepares = {});
  // As the detail screen keeps them: the store row and the archive.
  static void keepFavourite(const CookItem& item);
  static void putOnList(const CookItem& item);

  // The four tabs in their navigation stacks, the given one selected, laid out in the window.
  void openTabs(int selected);
  PTTabBarController& tabs() { return *tabs_; }
  kit::NavigationController& stack(int tab);
  MyCollectViewController& favourites();
  ListViewController& shoppingList();
  // Selects a tab as a tap on its button does, and lays the screen out.
  void showTab(int tab);

  // Overwrites a database file in Documents with bytes that are no database; restoreFile puts the
  // saved bytes back.
  void breakFile(const std::string& name);
  void restoreFile(const std::string& name);

  // The texts of the visible rows' labels, in row order, one string per row ("a|b" for two labels).
  static std::vector<std::string> rowTexts(kit::TableView& table);

 private:
  std::shared_ptr<PTTabBarController> tabs_;
  std::string saved_;
};

}  // namespace screentest

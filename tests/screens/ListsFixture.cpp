/*
 * Builds the screens and stored data that the list tests run against. Dishes go into storage
 * through the helpers, then the tab bar is opened on a chosen tab and installed as the window's
 * root. The stack and screen accessors look into that tab bar, so they need openTabs to have run
 * first. Further helpers damage and restore a stored file, and turn a table's visible rows into
 * plain strings for comparison.
 */
#include "ListsFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/Paths.h"
#include "kit/ui/Label.h"
#include "kit/ui/Simulate.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"

namespace screentest {

void ListsTest::TearDown() {
  // A test that never opened the tabs leaves the root alone; otherwise the window lets go of the
  // tab bar before tabs_ does.
  if (tabs_) window().setRootViewController(nullptr);
  tabs_.reset();
  DetailTest::TearDown();
}

CookItem ListsTest::dish(const std::string& id, const std::string& name, std::vector<std::string> prepares) {
  CookItem item;
  item.cbId = id;
  item.cbName = name;
  item.cbSmallPic = "http://127.0.0.1:9/pics/" + id + "_s.jpg";
  item.cbMiddlePic = "http://127.0.0.1:9/pics/" + id + "_m.jpg";
  item.preparesList = std::move(prepares);
  return item;
}

// ASSERT_TRUE returns only from this helper: a failed insert skips the archive step, yet the
// calling test carries on.
void ListsTest::keepFavourite(const CookItem& item) {
  ASSERT_TRUE(CookDataBase::insert_collect(item));
  ASSERT_TRUE(CookItemArchive::storeCookItemToFavoriteWithCookItem(item));
}

void ListsTest::putOnList(const CookItem& item) { ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(item)); }

void ListsTest::openTabs(int selected) {
  tabs_ = std::make_shared<PTTabBarController>();
  // Order matters: favourites() expects its screen at index 2 and shoppingList() at index 3.
  tabs_->setViewControllers({
      std::make_shared<kit::NavigationController>(std::make_shared<kit::ViewController>()),
      std::make_shared<kit::NavigationController>(std::make_shared<kit::ViewController>()),
      std::make_shared<kit::NavigationController>(std::make_shared<MyCollectViewController>()),
      std::make_shared<kit::NavigationController>(std::make_shared<ListViewController>()),
  });
  tabs_->setSelectedIndex(selected);
  window().setRootViewController(tabs_);
  kit::simulate::layoutAll();
}

kit::NavigationController& ListsTest::stack(int tab) {
  return dynamic_cast<kit::NavigationController&>(*tabs_->viewControllers().at(static_cast<std::size_t>(tab)));
}

// Takes the bottom of the stack, so it still finds the list when another screen is pushed above
// it.
MyCollectViewController& ListsTest::favourites() {
  return dynamic_cast<MyCollectViewController&>(*stack(2).viewControllers().front());
}

ListViewController& ListsTest::shoppingList() {
  return dynamic_cast<ListViewController&>(*stack(3).viewControllers().front());
}

void ListsTest::showTab(int tab) {
  EXPECT_TRUE(kit::simulate::tap(tabs_->tabButton(tab)));
  kit::simulate::layoutAll();
}

// There is one saved_ slot, so restore a file before breaking another.
void ListsTest::breakFile(const std::string& name) {
  const auto path = kit::Paths::documents() / name;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  saved_ = bytes.str();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
}

void ListsTest::restoreFile(const std::string& name) {
  std::ofstream(kit::Paths::documents() / name, std::ios::binary | std::ios::trunc) << saved_;
}

std::vector<std::string> ListsTest::rowTexts(kit::TableView& table) {
  kit::simulate::layoutAll();
  std::vector<std::string> rows;
  for (const kit::IndexPath& ip : table.indexPathsForVisibleRows()) {
    kit::TableViewCell* cell = table.cellForRow(ip);
    std::string text;
    // A named std::function lets the lambda call itself; labels "Soup" and "2" give "Soup|2".
    std::function<void(kit::View&)> collect = [&](kit::View& v) {
      if (auto* l = dynamic_cast<kit::Label*>(&v); l && !l->text().empty())
        text += (text.empty() ? "" : "|") + l->text();
      for (auto& child : v.subviews()) collect(*child);
    };
    // A row without a cell still adds an empty string, keeping positions aligned.
    if (cell) collect(*cell);
    rows.push_back(text);
  }
  return rows;
}

}  // namespace screentest

#pragma once
// A horizontal menu of titles in a band: the selected title sits on a picture of its own, and
// selecting a title (a tap, or the program) tells the delegate and scrolls it into view.

#include <memory>
#include <string>
#include <vector>

#include "kit/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/Guarded.h"
#include "kit/ui/ScrollView.h"

class HorizMenu;

class HorizMenuDataSource {
 public:
  virtual ~HorizMenuDataSource() = default;
  virtual kit::Image selectedItemImageForMenu(HorizMenu&) = 0;
  // The band's background, repeated over it.
  virtual kit::Image backgroundImageForMenu(HorizMenu&) = 0;
  virtual int numberOfItemsForMenu(HorizMenu&) = 0;
  virtual std::string titleForItemAtIndex(HorizMenu&, int index) = 0;
};

class HorizMenuDelegate {
 public:
  virtual ~HorizMenuDelegate() = default;
  virtual void itemSelectedAtIndex(HorizMenu&, int /*index*/) {}
};

class HorizMenu : public kit::ScrollView {
 public:
  explicit HorizMenu(const kit::Rect& frame = {});

  void setDataSource(kit::Guarded<HorizMenuDataSource> dataSource) { dataSource_ = dataSource; }
  void setItemDelegate(kit::Guarded<HorizMenuDelegate> delegate) { itemDelegate_ = delegate; }
  // Builds the titles from the data source.
  void reloadData();
  // Marks the title, scrolls it into view and tells the delegate.
  void setSelectedIndex(int index, bool animated);
  int selectedIndex() const { return selected_; }
  const std::vector<std::shared_ptr<kit::Button>>& items() const { return items_; }

 private:
  kit::Guarded<HorizMenuDataSource> dataSource_;
  kit::Guarded<HorizMenuDelegate> itemDelegate_;
  std::vector<std::shared_ptr<kit::Button>> items_;
  int selected_ = -1;
};

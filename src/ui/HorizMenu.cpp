/*
 * Fills a scroll view with one button per title and keeps one index as the selection. reloadData
 * asks the data source for pictures, count and titles and lays the buttons out from left to right.
 * A tap and a call from the program both go through setSelectedIndex, so both mark, scroll and
 * report alike.
 */
#include "ui/HorizMenu.h"

#include "kit/Utf8.h"

namespace {
constexpr double kItemGap = 6;
constexpr double kCharacterWidth = 15;
constexpr double kItemPadding = 24;
const kit::Color kTitle = kit::Color::rgb(110, 96, 80);
const kit::Color kSelectedTitle = kit::Color::white();

double itemWidth(const std::string& title) {
  // The width is estimated from the character count, not measured: 4 characters give 4 * 15 + 24 =
  // 84.
  return static_cast<double>(kit::utf8Length(title)) * kCharacterWidth + kItemPadding;
}
}  // namespace

HorizMenu::HorizMenu(const kit::Rect& frame) : kit::ScrollView(frame) {
  setShowsHorizontalScrollIndicator(false);
  setShowsVerticalScrollIndicator(false);
  setScrollsToTop(false);
}

void HorizMenu::reloadData() {
  for (auto& item : items_) item->removeFromSuperview();
  items_.clear();
  // A reload leaves no title selected and does not tell the delegate.
  selected_ = -1;
  HorizMenuDataSource* source = dataSource_.get();
  if (!source) return;
  setBackgroundPattern(source->backgroundImageForMenu(*this));
  const kit::Image selectedPicture = source->selectedItemImageForMenu(*this);
  const double height = bounds().height();
  // Titles of 2 and 4 characters start at x = 6 and 66 and leave x at 156, the content width with
  // its closing gap.
  double x = kItemGap;
  const int count = source->numberOfItemsForMenu(*this);
  for (int i = 0; i < count; ++i) {
    const std::string title = source->titleForItemAtIndex(*this, i);
    auto item = std::make_shared<kit::Button>(kit::Rect{x, 5, itemWidth(title), height - 10});
    item->setTitle(title);
    item->setTitleColor(kTitle);
    item->setTitleColor(kSelectedTitle, kit::ControlState::Selected);
    item->setBackgroundImage(selectedPicture, kit::ControlState::Selected);
    item->titleLabel().setFont(kit::Font::boldSystem(14));
    item->setTag(i);
    item->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                    [this, i](kit::Control&) { setSelectedIndex(i, true); });
    addSubview(item);
    items_.push_back(item);
    x += item->frame().width() + kItemGap;
  }
  setContentSize({x, height});
}

void HorizMenu::setSelectedIndex(int index, bool animated) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  selected_ = index;
  for (int i = 0; i < static_cast<int>(items_.size()); ++i)
    items_[static_cast<std::size_t>(i)]->setSelected(i == index);
  scrollRectToVisible(items_[static_cast<std::size_t>(index)]->frame(), animated);
  // The index is stored before the call, and choosing the selected title again reports it again.
  if (auto* d = itemDelegate_.get()) d->itemSelectedAtIndex(*this, index);
}

/*
 * Stacks two labels and derives the row height from the same measurement that sizes the lower one,
 * so a height asked for without a cell matches what setTopic later lays out.
 */
#include "screens/SearchCookStoreCell.h"

#include <algorithm>

#include "kit/ui/Font.h"

namespace {
constexpr double kBottomMargin = 8;
}

SearchCookStoreCell::SearchCookStoreCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setBackgroundColor(kit::Color::clear());
  titleLab_ = std::make_shared<kit::Label>(kit::Rect{10, 5, kTextWidth, 30});
  titleLab_->setFont(kit::Font::system(15));
  titleLab_->setBackgroundColor(kit::Color::clear());
  contentView().addSubview(titleLab_);
  textLab_ = std::make_shared<kit::Label>(kit::Rect{10, kTextTop, kTextWidth, 0});
  textLab_->setFont(kit::Font::system(14));
  textLab_->setNumberOfLines(0);
  textLab_->setTextColor(kit::Color::grey(0.4));
  textLab_->setBackgroundColor(kit::Color::clear());
  contentView().addSubview(textLab_);
}

void SearchCookStoreCell::setTopic(const std::string& keyword, const std::string& detail) {
  titleLab_->setText(keyword);
  textLab_->setText(detail);
  // A reused cell still has the frame of its previous topic, so the height is fitted again on each
  // call.
  textLab_->setFrame({10, kTextTop, kTextWidth, getTextHeight(detail)});
}

double SearchCookStoreCell::getTextHeight(const std::string& text) {
  if (text.empty()) return 0;
  return kit::measureText(text, kit::Font::system(14), {kTextWidth, 300}).height;
}

double SearchCookStoreCell::rowHeight(const std::string& detail) {
  // An empty detail gives 35 + 0 + 8 = 43, so the minimum of 44 applies; a detail measured at 40
  // gives 83.
  return std::max(44.0, kTextTop + getTextHeight(detail) + kBottomMargin);
}

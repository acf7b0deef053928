#pragma once
// A row of the older search screen's topics: the keyword as a title and its detail under it, the
// row growing with the detail's lines.

#include <memory>
#include <string>

#include "kit/ui/Label.h"
#include "kit/ui/TableViewCell.h"

class SearchCookStoreCell : public kit::TableViewCell {
 public:
  static constexpr double kTextWidth = 270;
  static constexpr double kTextTop = 35;

  explicit SearchCookStoreCell(std::string reuseIdentifier);

  kit::Label& titleLab() { return *titleLab_; }
  kit::Label& textLab() { return *textLab_; }
  // Shows a topic and fits the detail's label to its text.
  void setTopic(const std::string& keyword, const std::string& detail);

  // The height of `text` in font 14 within 270 x 300.
  static double getTextHeight(const std::string& text);
  // The row's height for a topic detail.
  static double rowHeight(const std::string& detail);

 private:
  std::shared_ptr<kit::Label> titleLab_;
  std::shared_ptr<kit::Label> textLab_;
};

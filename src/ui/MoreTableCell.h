#pragma once
// The load-more row at the end of a recipe list: "加载更多菜谱", or "正在载入" with a spinning mark
// while the next page loads, or "加载失败，点击重试" once the next page could not be had (a tap on
// the row asks for it again).

#include <memory>
#include <string>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableViewCell.h"
#include "ui/RetryView.h"

class MoreTableCell : public kit::TableViewCell {
 public:
  static constexpr const char* kLoadingTitle = "正在载入";
  static constexpr const char* kMoreTitle = "加载更多菜谱";
  static constexpr const char* kLoadFailedTitle = ui::kRefreshFailedText;

  explicit MoreTableCell(kit::TableViewCellStyle style = kit::TableViewCellStyle::Default,
                         std::string reuseIdentifier = {});

  void setLoadingMore(bool loading);
  // The next page could not be had: the row says so, its mark still, until it loads again.
  void showLoadFailed();

  kit::ImageView& spinner() { return *spinner_; }
  kit::Label& title() { return *title_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<kit::ImageView> spinner_;
  std::shared_ptr<kit::Label> title_;
};

#pragma once
// The mention picker's row cell: a FriendView filling the content view and a bottom line (tag 100)
// the list hides on the last row of a section.

#include <memory>

#include "kit/ui/TableViewCell.h"
#include "share/atfriends/FriendView.h"

class CustomFriendCell : public kit::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "BookConcatsIdentifier";
  static constexpr int kBottomLineTag = 100;

  // Row height and width: 50 and 320 on the phone, 60 and 540 on the tablet.
  CustomFriendCell(double rowHeight, double width, AvatarPictures& pictures);

  void setFriendWrapper(FriendRecord record) { friendView_->setFriendWrapper(std::move(record)); }
  void redisplay() { friendView_->setNeedsLayout(); }
  FriendView& friendView() { return *friendView_; }

 private:
  std::shared_ptr<FriendView> friendView_;
};

/*
 * Builds a row at a given size: a friend view that resizes with the content view, and a bottom
 * line added after it so as to draw on top.
 */
#include "share/atfriends/CustomFriendCell.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Pictures.h"

CustomFriendCell::CustomFriendCell(double rowHeight, double width, AvatarPictures& pictures)
    : TableViewCell(kit::TableViewCellStyle::Default, kIdentifier) {
  setFrame({0, 0, width, rowHeight});
  contentView().setFrame({0, 0, width, rowHeight});
  friendView_ = std::make_shared<FriendView>(kit::Rect{0, 0, width, rowHeight}, pictures);
  friendView_->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  contentView().addSubview(friendView_);
  // For a 50 by 320 row the line lies at y 49, from x 14 to 306.
  auto line = std::make_shared<kit::ImageView>(kit::Rect{14, rowHeight - 1, width - 28, 1});
  line->setImage(kit::imageNamed("list_bottom.png"));
  line->setTag(kBottomLineTag);
  contentView().addSubview(line);
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
}

/*
 * Draws one friend record with three subviews that are made once and refilled whenever the record
 * or the editing state changes. Both changes go through redisplay, which hides all the parts or
 * fills them again from the record; highlighting only recolours the name. The picture store is
 * held by reference and must outlive the view.
 */
#include "share/atfriends/FriendView.h"

#include "kit/ui/Pictures.h"
#include "share/atfriends/AvatarPictures.h"

namespace {
const kit::Color kNameColour = kit::Color::rgb(116, 116, 116);
}

FriendView::FriendView(const kit::Rect& frame, AvatarPictures& pictures) : View(frame), pictures_(pictures) {
  setBackgroundColor(kit::Color::rgb(250, 250, 250));
  tick_ = std::make_shared<kit::ImageView>();
  avatar_ = std::make_shared<kit::ImageView>();
  name_ = std::make_shared<kit::Label>();
  name_->setFont(kit::Font::system(17));
  name_->setTextColor(kNameColour);
  name_->setBackgroundColor(kit::Color::clear());
  for (const auto& part : {std::static_pointer_cast<kit::View>(tick_), std::static_pointer_cast<kit::View>(avatar_),
                           std::static_pointer_cast<kit::View>(name_)})
    addSubview(part);
}

// The record is not compared with the old one, so setting the same one again redraws it and picks
// up a changed tick. A null record hides the row's parts.
void FriendView::setFriendWrapper(FriendRecord record) {
  friendWrapper_ = std::move(record);
  redisplay();
}

void FriendView::setHighlighted(bool highlighted) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  name_->setTextColor(highlighted_ ? kit::Color::white() : kNameColour);
}

void FriendView::setEditing(bool editing) {
  if (editing == editing_) return;
  editing_ = editing;
  redisplay();
}

void FriendView::redisplay() {
  const bool shown = friendWrapper_ && !editing_;
  for (kit::View* part : {static_cast<kit::View*>(tick_.get()), static_cast<kit::View*>(avatar_.get()),
                          static_cast<kit::View*>(name_.get())})
    part->setHidden(!shown);
  if (!shown) return;
  const auto images = friendWrapper_->getImages();
  tick_->setImage(kit::imageNamed(images[0]));
  // At first this says only that a file path was found; below it is narrowed to whether the
  // picture store really gave an image, and otherwise the default avatar is drawn.
  avatarFromFile_ = images[1] != FriendWrapper::kDefaultAvatarImage;
  std::optional<kit::Image> avatar;
  if (avatarFromFile_) avatar = pictures_.avatar(images[1]);
  avatarFromFile_ = avatar.has_value();
  avatar_->setImage(avatar ? *avatar : kit::imageNamed(FriendWrapper::kDefaultAvatarImage));
  name_->setText(friendWrapper_->getText());
  setNeedsLayout();
}

void FriendView::layoutSubviews() {
  const double h = bounds().height();
  // Each part is centred vertically: at a height of 60 the tick starts at y 18, the avatar at 9
  // and the name at 20.
  tick_->setFrame({10, (h - 24) / 2, 24, 24});
  avatar_->setFrame({46, (h - 42) / 2, 42, 42});
  name_->setFrame({102, (h - 20) / 2, 130, 20});
}

void FriendView::describe(std::string& out) const {
  if (avatarFromFile_ && friendWrapper_) out += " avatar=" + friendWrapper_->friend_uri;
}

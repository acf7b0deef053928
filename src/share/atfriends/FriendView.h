#pragma once
// One friend's row: the tick, the avatar cut to a rounded 42 x 42 square and the name, on the
// list's light grey. The name is white while highlighted.

#include <memory>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"
#include "share/atfriends/FriendLists.h"

class AvatarPictures;

class FriendView : public kit::View {
 public:
  explicit FriendView(const kit::Rect& frame, AvatarPictures& pictures);

  void setFriendWrapper(FriendRecord record);
  const FriendRecord& friendWrapper() const { return friendWrapper_; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  bool isEditing() const { return editing_; }
  void setEditing(bool editing);

  void layoutSubviews() override;
  void describe(std::string& out) const override;

 private:
  void redisplay();

  AvatarPictures& pictures_;
  FriendRecord friendWrapper_;
  bool highlighted_ = false;
  bool editing_ = false;
  bool avatarFromFile_ = false;
  std::shared_ptr<kit::ImageView> tick_;
  std::shared_ptr<kit::ImageView> avatar_;
  std::shared_ptr<kit::Label> name_;
};

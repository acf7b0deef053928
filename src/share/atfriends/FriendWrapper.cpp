#include "share/atfriends/FriendWrapper.h"

#include "kit/Files.h"
#include "share/atfriends/FriendAvatarFiles.h"
#include "share/atfriends/FriendRow.h"

FriendWrapper::FriendWrapper(const FriendRow& row)
    : friend_name(row.name),
      friend_uid(row.uid),
      friend_uri(row.img_uri),
      friend_url(row.img_url),
      has_image(row.has_img),
      has_been_selected(row.beSelected) {}

FriendWrapper::FriendWrapper(std::string uid, std::string name, std::string uri, bool selected)
    : friend_name(std::move(name)), friend_uid(std::move(uid)), friend_uri(std::move(uri)), is_selected(selected) {}

FriendWrapper FriendWrapper::copyOf(const FriendWrapper& other) {
  FriendWrapper copy;
  copy.friend_uid = other.friend_uid;
  copy.friend_name = other.friend_name;
  copy.is_selected = other.is_selected;
  copy.friend_uri = other.friend_uri;
  copy.friend_url = other.friend_url;
  copy.has_image = other.has_image;
  return copy;
}

kit::Dictionary FriendWrapper::toDictionary() const { return {{"uid", friend_uid}, {"name", friend_name}}; }

kit::Dictionary FriendWrapper::toDictionary(const std::string& network) const {
  return {{"uid", friend_uid}, {"name", friend_name}, {"partner_name", network}};
}

std::array<std::string, 2> FriendWrapper::getImages() const {
  std::array<std::string, 2> images{is_selected ? kCheckedImage : kUncheckedImage, kDefaultAvatarImage};
  if (auto path = atfriends::avatarPath(friend_uri); path && kit::files::exists(*path)) images[1] = path->string();
  return images;
}

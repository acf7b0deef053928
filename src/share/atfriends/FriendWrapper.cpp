/*
 * Builds friend records from cache rows, from single values or from an archive, and turns them
 * back into dictionaries. The picture names are worked out at each call from the tick and the
 * disk, so they follow changes to either without a redraw state of their own.
 */
#include "share/atfriends/FriendWrapper.h"

#include "kit/Files.h"
#include "share/atfriends/FriendAvatarFiles.h"
#include "share/atfriends/FriendRow.h"

// A friend mentioned before is not thereby ticked: beSelected goes to has_been_selected, while
// is_selected and save_selected start false.
FriendWrapper::FriendWrapper(const FriendRow& row)
    : friend_name(row.name),
      friend_uid(row.uid),
      friend_uri(row.img_uri),
      friend_url(row.img_url),
      has_image(row.has_img),
      has_been_selected(row.beSelected) {}

FriendWrapper::FriendWrapper(std::string uid, std::string name, std::string uri, bool selected)
    : friend_name(std::move(name)), friend_uid(std::move(uid)), friend_uri(std::move(uri)), is_selected(selected) {}

// The network, the last confirmed tick and the mentioned-before mark are left at their defaults,
// so a caller that needs them must set them on the copy.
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
  // The disk decides here, not has_image: that flag can be true while the file is still missing,
  // and then the default avatar stays.
  if (auto path = atfriends::avatarPath(friend_uri); path && kit::files::exists(*path)) images[1] = path->string();
  return images;
}

// The key texts must match those in unarchived; a key changed on one side only would read back as
// an empty text or false.
kit::Dictionary FriendWrapper::archived() const {
  return {{"partner_name", partner_name},   {"friend_name", friend_name}, {"friend_uid", friend_uid},
          {"friend_uri", friend_uri},       {"friend_url", friend_url},   {"is_selected", is_selected},
          {"save_selected", save_selected}, {"has_image", has_image},     {"has_been_selected", has_been_selected}};
}

FriendWrapper FriendWrapper::unarchived(const kit::Dictionary& fields) {
  // A value of another type counts as absent and gives an empty text.
  auto text = [&](const char* key) {
    auto found = fields.find(key);
    const std::string* value = found == fields.end() ? nullptr : found->second.asString();
    return value ? *value : std::string();
  };
  auto flag = [&](const char* key) {
    auto found = fields.find(key);
    return found != fields.end() && found->second.asBool().value_or(false);
  };
  FriendWrapper record;
  record.partner_name = text("partner_name");
  record.friend_name = text("friend_name");
  record.friend_uid = text("friend_uid");
  record.friend_uri = text("friend_uri");
  record.friend_url = text("friend_url");
  record.is_selected = flag("is_selected");
  record.save_selected = flag("save_selected");
  record.has_image = flag("has_image");
  record.has_been_selected = flag("has_been_selected");
  return record;
}

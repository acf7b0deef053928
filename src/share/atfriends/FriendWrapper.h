#pragma once
// One friend as the mention picker shows it: who it is on which network, whether it is ticked now,
// whether it was ticked at the last confirmation, whether its avatar is on disk (or on its way) and
// whether it is among the network's recently mentioned friends.

#include <array>
#include <string>

#include "kit/Value.h"

struct FriendRow;

class FriendWrapper {
 public:
  static constexpr const char* kCheckedImage = "share_alpha_checked.png";
  static constexpr const char* kUncheckedImage = "share_alpha_unchecked.png";
  static constexpr const char* kDefaultAvatarImage = "friend.jpg";

  FriendWrapper() = default;
  // From a row of the friend cache; partner_name stays empty (the picker sets the network).
  explicit FriendWrapper(const FriendRow& row);
  FriendWrapper(std::string uid, std::string name, std::string uri, bool selected);

  // A copy of the fields the picker carries over: id, name, tick, file name, address, avatar flag.
  static FriendWrapper copyOf(const FriendWrapper& other);

  // {"uid", "name"}.
  kit::Dictionary toDictionary() const;
  // {"uid", "name", "partner_name": network}: the form picked friends leave the picker in.
  kit::Dictionary toDictionary(const std::string& network) const;

  // The picture names to draw: the tick mark, then the avatar file's path (or the package's default
  // avatar when the file cannot be used).
  std::array<std::string, 2> getImages() const;
  std::string getText() const { return friend_name; }

  // The nine fields as a dictionary of an archive, and back (absent fields stay at their defaults).
  kit::Dictionary archived() const;
  static FriendWrapper unarchived(const kit::Dictionary& fields);

  std::string partner_name;
  std::string friend_name;
  std::string friend_uid;
  std::string friend_uri;
  std::string friend_url;
  bool is_selected = false;
  bool save_selected = false;
  bool has_image = false;
  bool has_been_selected = false;
};

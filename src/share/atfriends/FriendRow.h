#pragma once
// One row of the friend cache (table friend_tbl) as the cache hands it out.

#include <optional>
#include <string>

struct FriendRow {
  std::string partner_name;  // partner key: network name + "_" + own account id
  std::string uid;
  std::string name;
  bool has_img = false;
  std::string FirstSortSection;
  std::string FirstSort;
  std::string img_uri;
  std::string img_url;
  std::string img_url_md5;
  bool beSelected = false;
};

// One friend as a fetcher hands it to the cache: id, display name, avatar address and, when the
// fetcher knows it, whether the avatar file is already there (the cache looks itself otherwise).
struct FriendEntry {
  std::string id;
  std::string screen_name;
  std::string profile_image_url;
  std::optional<bool> has_image;
};

#pragma once
// One share sent from the share screen: the text for each network, the picture file and which
// networks to reach. Jobs and results name the networks "vanu", "sina", "tencent", "renren",
// "qzone" (the account records call Tencent Weibo "qq").

#include <map>
#include <set>
#include <string>

struct SendBlogInfo {
  std::string uuid;                    // a new UUID in its 36-character form, made when the user sends
  std::string imagePath;               // the share's JPEG in the temporary folder, named by the uuid; empty: none
  double latitude = 0, longitude = 0;  // 0, 0: no position
  std::string locationTitle;
  std::map<std::string, std::string> contents;  // network key -> text
  std::map<std::string, bool> toSendItems;      // network key -> sent (false until that network succeeds)
  // Networks whose post went whole and was never answered: it may be there already.
  std::set<std::string> mayHavePosted;
  // What is shared, as the user knows it (the recipe's name, else the text's beginning): an outcome
  // told after its screen is gone names it.
  std::string subject;
  bool sendToVanu = false, sendToSina = false, sendToTencent = false, sendToRenren = false, sendToQQZone = false;
  bool sendFailed = false;  // the last run ended with at least one failed network

  bool hasPosition() const { return latitude != 0 && longitude != 0; }
};

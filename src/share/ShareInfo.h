#pragma once
// One share-account record per network: whether an account is bound ("on"), whether new shares go
// there ("sharing"), and the tokens the binding produced.

#include <string>

struct ShareInfo {
  std::string provider;  // "sina", "qq", "qzone", "vanu", "weixin"
  std::string token;
  std::string tokenSec;
  std::string authType;  // "oauth" for the partner networks, "xauth" for Vanu
  std::string uid;
  bool on = false;
  bool sharing = false;

  bool operator==(const ShareInfo&) const = default;
};

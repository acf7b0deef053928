#pragma once
// The networks a share goes to, as the user knows them, by the key the jobs and results use
// ("vanu", "sina", "tencent", "renren", "qzone"), in the order the share outcomes list them. An
// outcome told after its screen is gone names its network with these.

#include <array>
#include <string_view>

namespace share {

struct NetworkName {
  const char* key;
  const char* name;
};

inline constexpr std::array<NetworkName, 5> kNetworkNames{{
    {"vanu", "VANU微博"},
    {"sina", "新浪微博"},
    {"tencent", "腾讯微博"},
    {"renren", "人人网"},
    {"qzone", "QQ空间"},
}};

// The network's name, or the key itself when it names none.
inline std::string_view networkName(std::string_view key) {
  for (const auto& [k, name] : kNetworkNames)
    if (key == k) return name;
  return key;
}

}  // namespace share

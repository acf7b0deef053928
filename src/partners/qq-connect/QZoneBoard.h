#pragma once
// What the QQ Zone app hands back, read without trusting it: a board item (a keyed archive of a map
// of plain values, capped in size and depth) and the parts of an answer URL.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Value.h"

inline constexpr const char* kQZoneDataType = "qzappDataType";
inline constexpr std::size_t kQZoneBoardItemMaxBytes = 1 << 20;
inline constexpr int kQZoneBoardItemMaxDepth = 16;

// A board item's bytes as a map: a keyed archive of plain values within the caps above.
std::optional<kit::Dictionary> decodeQZoneBoardItem(std::string_view bytes);

// The parts of a URL the bridge reads: scheme, host and the path's segments after the leading "/".
struct QZoneUrl {
  std::string scheme;
  std::string host;
  std::vector<std::string> segments;
  bool rootPath = false;  // the path begins with "/"
};
std::optional<QZoneUrl> parseQZoneUrl(const std::string& url);

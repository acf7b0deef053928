/*
 * Turns two kinds of input, a URL string and archived bytes, into plain structures and answers
 * nullopt for what it can't accept. The two parsers share no state, and only the decoder uses
 * depthOf.
 */
#include "partners/qq-connect/QZoneBoard.h"

#include <algorithm>

#include "kit/KeyedArchive.h"
#include "model/StringHelper.h"

namespace {

// A plain value or an empty container has depth 1, and a container is one deeper than its deepest
// item: a number in an array in a map gives 3.
int depthOf(const kit::Value& value) {
  int deepest = 0;
  if (const kit::Array* array = value.asArray())
    for (const kit::Value& item : *array) deepest = std::max(deepest, depthOf(item));
  if (const kit::Dictionary* map = value.asDictionary())
    for (const auto& [key, item] : *map) deepest = std::max(deepest, depthOf(item));
  return deepest + 1;
}

}  // namespace

std::optional<QZoneUrl> parseQZoneUrl(const std::string& url) {
  const auto colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  QZoneUrl parts;
  parts.scheme = url.substr(0, colon);
  std::string rest = url.substr(colon + 3);
  rest = urlWithoutQuery(rest);
  const auto slash = rest.find('/');
  parts.host = rest.substr(0, slash);
  if (slash == std::string::npos) return parts;
  parts.rootPath = true;
  std::string path = rest.substr(slash + 1);
  std::size_t start = 0;
  // Empty segments are dropped, so "a//b/" gives a and b. After a trailing slash start equals
  // path.size(), find returns npos and the loop ends.
  while (start <= path.size()) {
    const auto end = path.find('/', start);
    const std::string segment = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!segment.empty()) parts.segments.push_back(segment);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

std::optional<kit::Dictionary> decodeQZoneBoardItem(std::string_view bytes) {
  if (bytes.size() > kQZoneBoardItemMaxBytes) return std::nullopt;
  auto value = kit::unarchiveFromBytes(bytes);
  if (!value || !value->asDictionary() || depthOf(*value) > kQZoneBoardItemMaxDepth) return std::nullopt;
  return *value->asDictionary();
}

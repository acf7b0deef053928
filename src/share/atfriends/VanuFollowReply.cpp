/*
 * Turns a follow-list reply into friend entries: the result code is checked first, then the stated
 * total caps how many user elements are read. A broken document or a bad result refuses the whole
 * reply, while an incomplete user costs just that entry.
 */
#include "share/atfriends/VanuFollowReply.h"

#include <strings.h>

#include <algorithm>

#include "model/StringHelper.h"
#include "net/XmlDocument.h"

namespace {

// A failed query and a query without a match look alike here; the caller supplies the default.
std::optional<std::string> firstText(const XmlDocument& doc, const char* xpath) {
  auto nodes = doc.nodesForXPath(xpath);
  if (!nodes || nodes->empty()) return std::nullopt;
  return nodes->front().stringValue();
}

}  // namespace

kit::Result<std::vector<FriendEntry>> parseVanuFollowReply(std::string_view body) {
  auto doc = XmlDocument::parse(body);
  if (!doc) return std::unexpected(doc.error());
  const std::string result = firstText(*doc, "//xml/result").value_or("");
  // Four leading characters decide: "0000" and "0000 ok" pass, "000" and a missing result do not.
  if (result.size() < 4 || strncasecmp(result.c_str(), "0000", 4) != 0)
    return kit::fail(kit::ErrorCode::Parse, "follow list result " + result);
  // A missing total reads as 0 and gives an empty list, not an error. A negative one is raised to
  // 0 before the cast, since -1 as an unsigned size would lift the cap.
  const long long total = std::max(0LL, longLongValue(firstText(*doc, "//xml/total").value_or("0")));
  auto users = doc->nodesForXPath("//xml/user");
  if (!users) return std::unexpected(users.error());
  std::vector<FriendEntry> entries;
  // Total 3 with 5 users reads 3; total 10 with 5 users reads 5. Skipped users count towards the
  // cap.
  const std::size_t count = std::min(users->size(), static_cast<std::size_t>(total));
  for (std::size_t i = 0; i < count; ++i) {
    const XmlElement& user = (*users)[i];
    auto id = user.childText("user-id");
    auto name = user.childText("user-name");
    auto icon = user.childText("user-icon");
    if (!id || !name || !icon || id->empty()) continue;
    entries.push_back({*id, *name, *icon, std::nullopt});
  }
  return entries;
}

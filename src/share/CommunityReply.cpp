/*
 * Turns an HTTP status and body into the reply's four fields, or into an error.
 */
#include "share/CommunityReply.h"

#include "net/XmlDocument.h"

namespace share {

kit::Result<CommunityReply> readCommunityReply(int status, std::string_view body) {
  if (status != 200 || body.empty()) {
    return kit::fail(kit::ErrorCode::Http, "the community answered status " + std::to_string(status) +
                                               (body.empty() ? " without a body" : ""));
  }
  auto doc = XmlDocument::parse(body);
  if (!doc) return std::unexpected(doc.error());
  const auto root = doc->rootElement();
  // A refusal such as "4000" still comes back as a successful read, so callers must look at result
  // themselves.
  return CommunityReply{root.childText("result"), root.childText("vanu-id"), root.childText("blog-id"),
                        root.childText("message")};
}

}  // namespace share

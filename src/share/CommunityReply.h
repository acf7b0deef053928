#pragma once
// The community's XML replies ("<result>" with "vanu-id", "blog-id" or "message") as the share
// code reads them, apart from the network: the send engine, the quick log-in, the sign-up screen
// and the microblog post's outcome read them through this one reader (also run by a fuzz target).

#include <optional>
#include <string>
#include <string_view>

#include "kit/Result.h"

namespace share {

struct CommunityReply {
  std::optional<std::string> result;  // "0000" on success, "4000" for refused credentials
  std::optional<std::string> vanuId;
  std::optional<std::string> blogId;
  std::optional<std::string> message;
};

// The reply's fields; an error when the status is not 200 or the body is empty (ErrorCode::Http)
// or the body is no XML (ErrorCode::Parse).
kit::Result<CommunityReply> readCommunityReply(int status, std::string_view body);

}  // namespace share

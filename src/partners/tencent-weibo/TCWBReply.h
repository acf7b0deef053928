#pragma once
// Reading a reply body of the open platform: UTF-8, else GB 18030 text, parsed as JSON.

#include <expected>
#include <string>

#include "kit/Value.h"
#include "partners/tencent-weibo/TCWBError.h"

namespace tcwb {

// The parsed JSON; error 101 ("TCSDKErrorCodeKey" "200") for text that is not JSON; error 100 (the
// reply as user info) for an object whose "errorcode" is not 0.
std::expected<kit::Value, TCWBError> parseReply(const std::string& body);

}  // namespace tcwb

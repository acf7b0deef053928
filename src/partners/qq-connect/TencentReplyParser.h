#pragma once
// Reads the body of a QQ Connect reply: "true" and "false", JSON maps carrying an error, arrays,
// and text that is no JSON at all (delivered raw). Shared by the request, its fuzz target and the
// tests.

#include <optional>
#include <string_view>

#include "kit/Value.h"
#include "partners/qq-connect/TencentError.h"

struct TencentParsedReply {
  std::optional<kit::Value> result;  // nothing: the caller hands on the raw body
  std::optional<TencentError> error;
};

// `wantsError` false: the caller has no place for an error, so the error cases yield neither,
// and a map carrying only "error_msg" or "error_reason" is a result.
TencentParsedReply tencentParseReply(std::string_view body, bool wantsError = true);

// The body as UTF-8: as it is when it is valid UTF-8, else read as GB 18030; nothing when neither.
std::optional<std::string> tencentReplyText(std::string_view body);

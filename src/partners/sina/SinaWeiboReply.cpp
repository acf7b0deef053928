#include "partners/sina/SinaWeiboReply.h"

#include <string>

namespace {

// The open platform's failure replies name their error: an "error_code" other than 0 (a number or
// its digits), or an "error" text. An "error_code" of 0 says there is none.
bool namesItsError(const kit::Value& reply) {
  if (reply.find("error")) return true;
  const kit::Value* code = reply.find("error_code");
  if (!code) return false;
  if (auto n = code->asInteger()) return *n != 0;
  const std::string* text = code->asString();
  return !text || *text != "0";
}

}  // namespace

kit::Result<kit::Value> parseSinaWeiboReply(std::string_view body) { return kit::Value::fromJson(body); }

std::expected<kit::Value, SinaWeiboError> readSinaWeiboReply(int status, std::string_view body) {
  auto parsed = parseSinaWeiboReply(body);
  if (!parsed) {
    return std::unexpected(SinaWeiboError{kSinaWeiboSDKErrorDomain,
                                          kSinaWeiboSDKErrorCodeParseError,
                                          "Data parse error",
                                          {{"error", kit::Value(parsed.error().message)}}});
  }
  if ((status < 200 || status >= 300) && !namesItsError(*parsed)) {
    // A proxy's or server's error page in JSON, or a reply of a failed exchange that looks like a
    // success: a failure, not a result.
    const std::string text = "HTTP status " + std::to_string(status);
    return std::unexpected(
        SinaWeiboError{kSinaWeiboHttpStatusErrorDomain, status, text, {{"error", kit::Value(text)}}});
  }
  return std::move(*parsed);
}

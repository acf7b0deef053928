#include "partners/sina/SinaWeiboReply.h"

#include <string>

namespace {

// The open platform's failure replies name their error ("error_code", with "error" as its text).
bool namesItsError(const kit::Value& reply) { return reply.find("error_code") || reply.find("error"); }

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
  if (status >= 400 && !namesItsError(*parsed)) {
    // A proxy's or server's error page in JSON: a failure, not a result.
    const std::string text = "HTTP status " + std::to_string(status);
    return std::unexpected(
        SinaWeiboError{kSinaWeiboHttpStatusErrorDomain, status, text, {{"error", kit::Value(text)}}});
  }
  return std::move(*parsed);
}

/*
 * Decodes a reply body to text, parses it as JSON, then turns an object that reports a service
 * error into an error result.
 */
#include "partners/tencent-weibo/TCWBReply.h"

#include "model/StringHelper.h"
#include "partners/tencent-weibo/TCWBText.h"

namespace tcwb {
namespace {

// The integer an "errorcode" member holds, as a number or as decimal text.
long long errorCodeValue(const kit::Value& value) {
  if (auto number = value.asInteger()) return *number;
  if (const auto* text = value.asString()) return longLongValue(*text);
  return 0;
}

}  // namespace

std::expected<kit::Value, TCWBError> parseReply(const std::string& body) {
  auto text = replyText(body);
  if (!text) return std::unexpected(TCWBError::sdkWithCodeKey(101, "200"));
  auto value = kit::Value::fromJson(*text);
  if (!value) return std::unexpected(TCWBError::sdkWithCodeKey(101, "200"));
  if (const auto* dictionary = value->asDictionary()) {
    // Only an object can carry "errorcode"; arrays and scalars pass through. {"errorcode":"0"}
    // counts as success, {"errorcode":5} becomes error 100 with the object as its details.
    const kit::Value* code = value->find("errorcode");
    if (code && errorCodeValue(*code) != 0) return std::unexpected(TCWBError::sdk(100, *dictionary));
  }
  return std::move(*value);
}

}  // namespace tcwb

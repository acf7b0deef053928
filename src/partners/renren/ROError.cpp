/*
 * Turns failures from different sources into one error value and reads the service's loosely typed
 * JSON. The factories bring OAuth answers, REST answers and transport failures to the same
 * user-info keys, "error_code" and "error_msg", as far as the source supplies them.
 * localizedDescription() and methodForRestApi() later read that dictionary back, so a key renamed
 * in a factory must be renamed in the readers too. The domain decides which text a user sees: the
 * message in the dictionary or the stored description.
 */
#include "partners/renren/ROError.h"

#include <cmath>
#include <cstdio>

#include "model/StringHelper.h"

// Text is tried first, then numbers, then booleans, which count as 1 or 0. A fraction is cut
// toward zero, so 3.9 gives 3.
long long roIntegerValue(const kit::Value& value) {
  if (const auto* text = value.asString()) return longLongValue(*text);
  if (const auto number = value.asDouble()) {
    // Casting NaN, an infinity or a value outside the range of long long is undefined. The limit
    // lies just under 2^63, about 9.223e18, so 1e19 gives 0.
    if (!std::isfinite(*number) || std::fabs(*number) > 9.2e18) return 0;
    return static_cast<long long>(*number);
  }
  if (const auto flag = value.asBool()) return *flag ? 1 : 0;
  return 0;
}

std::optional<std::string> roTextValue(const kit::Value& value) {
  if (const auto* text = value.asString()) return *text;
  // Integers go before the double branch to keep all their digits: 1234567890123456789 would come
  // out of "%.15g" as 1.23456789012346e+18.
  if (value.type() == kit::Value::Type::Integer) return std::to_string(*value.asInteger());
  if (const auto number = value.asDouble()) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", *number);
    return std::string(buffer);
  }
  return std::nullopt;
}

ROError::ROError(std::string domain, int code, kit::Dictionary userInfo, std::string description)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)), description_(std::move(description)) {}

// Renames the OAuth keys to the ones localizedDescription() looks for: "error" becomes
// "error_code" and "error_description" becomes "error_msg". Without an "error" the code stays 0.
ROError ROError::errorWithOAuthResult(const kit::Dictionary& result) {
  kit::Dictionary info;
  int code = 0;
  if (auto it = result.find("error"); it != result.end()) {
    info["error_code"] = it->second;
    code = static_cast<int>(roIntegerValue(it->second));
  }
  if (auto it = result.find("error_description"); it != result.end()) info["error_msg"] = it->second;
  if (auto it = result.find("error_url"); it != result.end()) info["error_url"] = it->second;
  return ROError(kRenrenOpenPlatformDomain, code, std::move(info));
}

ROError ROError::errorWithRestInfo(const kit::Dictionary& info) {
  // Points into the caller's dictionary, and the copy is made when the error is built. For
  // {"error_response": {"error_code": 5}} the code is 5 and the user info is the inner object
  // alone; an "error_response" that is no dictionary leaves the outer one in use.
  const kit::Dictionary* source = &info;
  if (auto it = info.find("error_response"); it != info.end() && it->second.asDictionary())
    source = it->second.asDictionary();
  int code = 0;
  if (auto it = source->find("error_code"); it != source->end()) code = static_cast<int>(roIntegerValue(it->second));
  return ROError(kRenrenOpenPlatformDomain, code, *source);
}

ROError ROError::errorWithNSError(const ROError& error) { return error; }

ROError ROError::errorWithCode(int code, const std::optional<std::string>& message) {
  // The code is stored as text here, while a service answer may carry a number; roIntegerValue()
  // reads both.
  kit::Dictionary info{{"error_code", std::to_string(code)}};
  if (message) info["error_msg"] = *message;
  return ROError(kRenrenOpenPlatformDomain, code, std::move(info));
}

ROError ROError::fromTransport(const kit::Error& error) {
  // The platform's URL-loading codes, which the delegates of this client know.
  int code = -1;
  switch (error.code) {
    case kit::ErrorCode::Timeout:
      code = -1001;
      break;
    case kit::ErrorCode::Network:
      code = -1004;
      break;
    case kit::ErrorCode::Unanswered:
      code = -1005;  // the connection was lost after the request went
      break;
    case kit::ErrorCode::Http:
      code = -1011;
      break;
    case kit::ErrorCode::Cancelled:
      code = -999;
      break;
    default:
      break;
  }
  // The description is needed besides "error_msg", because localizedDescription() ignores the
  // dictionary in this domain.
  return ROError(kRenrenNetworkDomain, code, {{"error_msg", error.message}}, error.describe());
}

// An "error_msg" that roTextValue() cannot turn into text, such as a nested object, also ends in
// the fallback. Outside the open-platform domain an error without a description gives, for
// example, "The operation couldn't be completed. (renrenErrDomain error 10000.)".
std::string ROError::localizedDescription() const {
  if (domain_ == kRenrenOpenPlatformDomain) {
    if (auto it = userInfo_.find("error_msg"); it != userInfo_.end())
      if (auto text = roTextValue(it->second)) return *text;
    return "未知错误";
  }
  if (!description_.empty()) return description_;
  return "The operation couldn't be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

std::optional<std::string> ROError::methodForRestApi() const {
  auto it = userInfo_.find("request_args");
  if (it == userInfo_.end() || !it->second.asArray()) return std::nullopt;
  for (const kit::Value& arg : *it->second.asArray()) {
    const kit::Value* key = arg.find("key");
    // Entries without a text key are passed over. The first "method" entry ends the search, even
    // when it has no usable value.
    if (!key || !key->asString() || *key->asString() != "method") continue;
    const kit::Value* value = arg.find("value");
    return value ? roTextValue(*value) : std::nullopt;
  }
  return std::nullopt;
}

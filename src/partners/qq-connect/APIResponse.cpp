/*
 * Converts the result record to a keyed map and back, and that map to bytes under one root key
 * that writer and reader share. Reading is strict about the whole and lenient about the parts: a
 * value that is no map is an error, while a missing or wrongly typed field takes its default.
 */
#include "partners/qq-connect/APIResponse.h"

#include <limits>

#include "kit/KeyedArchive.h"

namespace {

constexpr const char* kRootKey = "APIResponse";

// Numbers outside the range become 0 instead of being cut down: a plain cast would turn 2147483648
// into -2147483648.
std::int32_t int32Of(const kit::Value* value) {
  if (!value) return 0;
  const auto number = value->asInteger().value_or(0);
  if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(number);
}

std::string textOf(const kit::Value* value) {
  const std::string* text = value ? value->asString() : nullptr;
  return text ? *text : std::string();
}

}  // namespace

// The key names must match those in initWithCoder, or a field silently reads back as its default.
kit::Value APIResponse::encodeWithCoder() const {
  return kit::Dictionary{{"detailRetCode", detailRetCode}, {"retCode", retCode},           {"seq", seq},
                         {"errorMsg", errorMsg},           {"jsonResponse", jsonResponse}, {"message", message}};
}

kit::Result<APIResponse> APIResponse::initWithCoder(const kit::Value& archived) {
  if (!archived.asDictionary()) return kit::fail(kit::ErrorCode::Parse, "an archived APIResponse is a map");
  APIResponse response;
  response.detailRetCode = int32Of(archived.find("detailRetCode"));
  response.retCode = int32Of(archived.find("retCode"));
  response.seq = int32Of(archived.find("seq"));
  response.errorMsg = textOf(archived.find("errorMsg"));
  // Anything but a map is ignored, which leaves jsonResponse null.
  if (const kit::Value* json = archived.find("jsonResponse"); json && json->asDictionary())
    response.jsonResponse = *json;
  response.message = textOf(archived.find("message"));
  return response;
}

std::string APIResponse::archive() const { return kit::archiveToBytes(encodeWithCoder(), kRootKey); }

kit::Result<APIResponse> APIResponse::unarchive(std::string_view bytes) {
  auto value = kit::unarchiveFromBytes(bytes, kRootKey);
  if (!value) return std::unexpected(value.error());
  return initWithCoder(*value);
}

/*
 * Turns a notification's JSON text into two strings through one shared two-level lookup, logging a
 * warning when the text does not parse.
 */
#include "app/PushPayload.h"

#include "kit/Log.h"
#include "kit/Value.h"

namespace app {
namespace {

// Each step passes a null on, so a missing section or key ends as empty text.
std::string textAt(const kit::Value& root, const char* outer, const char* inner) {
  const kit::Value* section = root.find(outer);
  const kit::Value* value = section ? section->find(inner) : nullptr;
  const std::string* text = value ? value->asString() : nullptr;
  return text ? *text : std::string();
}

}  // namespace

PushPayload PushPayload::parse(std::string_view json) {
  auto root = kit::Value::fromJson(json);
  if (!root) {
    kit::log(kit::LogLevel::Warning, "push payload is not JSON: %s", root.error().describe().c_str());
    return {};
  }
  return {textAt(*root, "aps", "alert"), textAt(*root, "server", "type")};
}

}  // namespace app

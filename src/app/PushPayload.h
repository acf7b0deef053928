#pragma once
// What the app reads from a push notification's JSON payload: "aps" -> "alert" (the text shown) and
// "server" -> "type" ("update" asks the user to update). A payload that is not a JSON object, or
// lacks the keys, reads as empty texts.

#include <string>
#include <string_view>

namespace app {

struct PushPayload {
  std::string alert;
  std::string serverType;

  bool isUpdate() const { return serverType == "update"; }
  static PushPayload parse(std::string_view json);
};

}  // namespace app

/*
 * Builds a response holding either a root object or an error, never both; a monostate root leaves
 * it with neither. The param stays null until setParam is called.
 */
#include "partners/renren/ROResponse.h"

std::shared_ptr<ROResponse> ROResponse::responseWithRootObject(RootObject root) {
  auto response = std::make_shared<ROResponse>();
  response->rootObject_ = std::move(root);
  return response;
}

std::shared_ptr<ROResponse> ROResponse::responseWithError(ROError error) {
  auto response = std::make_shared<ROResponse>();
  response->error_ = std::move(error);
  return response;
}

std::shared_ptr<ROResponseItem> ROResponse::item() const {
  const auto* item = std::get_if<std::shared_ptr<ROResponseItem>>(&rootObject_);
  return item ? *item : nullptr;
}

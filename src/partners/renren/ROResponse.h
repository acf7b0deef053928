#pragma once
// The converted answer of one Renren call: a root object, an error, or neither. The root object is
// the parsed value as it came, one result item, or a list of result items (what the parameter
// object made of the answer).

#include <memory>
#include <optional>
#include <variant>

#include "kit/Value.h"
#include "partners/renren/ROError.h"
#include "partners/renren/ROResponseItem.h"

class RORequestParam;

class ROResponse {
 public:
  using RootObject = std::variant<std::monostate, kit::Value, std::shared_ptr<ROResponseItem>, ROResponseItems>;

  static std::shared_ptr<ROResponse> responseWithRootObject(RootObject root);
  static std::shared_ptr<ROResponse> responseWithError(ROError error);

  bool hasRootObject() const { return !std::holds_alternative<std::monostate>(rootObject_); }
  const RootObject& rootObject() const { return rootObject_; }
  // The root object's parts; null or empty when the root is of another kind.
  const kit::Value* value() const { return std::get_if<kit::Value>(&rootObject_); }
  std::shared_ptr<ROResponseItem> item() const;
  const ROResponseItems* items() const { return std::get_if<ROResponseItems>(&rootObject_); }

  const std::optional<ROError>& error() const { return error_; }
  const std::shared_ptr<RORequestParam>& param() const { return param_; }
  void setParam(std::shared_ptr<RORequestParam> param) { param_ = std::move(param); }

 private:
  RootObject rootObject_;
  std::optional<ROError> error_;
  std::shared_ptr<RORequestParam> param_;
};

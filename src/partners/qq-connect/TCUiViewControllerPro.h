#pragma once
// What the QQ Connect window kit (TCUiKit) hands a screen of its own: data (the user's nick) and the
// answer of the request the screen started. Each answers whether it took the value.

#include "kit/Value.h"
#include "partners/qq-connect/APIResponse.h"

class TCUiViewControllerPro {
 public:
  virtual ~TCUiViewControllerPro() = default;
  virtual bool setViewControllerData(const kit::Dictionary& data) = 0;
  virtual bool setViewControllerResponse(const APIResponse* response) = 0;
};

#pragma once
// A button that carries the record it stands for, so that its tap handler knows which row was hit.

#include "kit/ui/Button.h"
#include "ui/ExInfo.h"

class ExButton : public kit::Button {
 public:
  using kit::Button::Button;

  const ExInfo& info() const { return info_; }
  void setInfo(ExInfo info) { info_ = std::move(info); }

 private:
  ExInfo info_;
};

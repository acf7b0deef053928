#pragma once
// An alert that carries the record it asks about (the shopping list's delete question carries its
// recipe), so that the answer acts on that record whatever happened to the list meanwhile.

#include <memory>
#include <string>
#include <vector>

#include "kit/ui/AlertView.h"
#include "ui/ExInfo.h"

class ExAlertView : public kit::AlertView {
 public:
  using kit::AlertView::AlertView;

  static std::shared_ptr<ExAlertView> make(std::string title, std::string message,
                                           kit::Guarded<kit::AlertViewDelegate> delegate, std::string cancel,
                                           std::vector<std::string> others = {}) {
    return std::make_shared<ExAlertView>(std::move(title), std::move(message), delegate, std::move(cancel),
                                         std::move(others));
  }

  const ExInfo& userInfo() const { return userInfo_; }
  void setUserInfo(ExInfo info) { userInfo_ = std::move(info); }

 private:
  ExInfo userInfo_;
};

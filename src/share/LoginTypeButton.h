#pragma once
// A flat button carrying a right-aligned grey title: the "how do I log in" chooser of a log-in row.
// The whole view is a custom button (tag 1000) under a label (tag 1001) that shows the title.

#include <functional>

#include "kit/LifeGuard.h"
#include "kit/ui/View.h"

class LoginTypeButton : public kit::View {
 public:
  static constexpr int kButtonTag = 1000;
  static constexpr int kLabelTag = 1001;

  LoginTypeButton(const kit::Rect& frame, const kit::LifeGuard& target, std::function<void()> action);
  // Sets the tag-1001 label's text; nothing when there is no such label.
  void setTitle(const std::string& title);
};

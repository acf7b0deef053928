#pragma once
// What a screen puts where its content could not be loaded: the screen's own ground, one grey line
// that says so, and a tap anywhere on it to try again. It is made hidden: the screen shows it when
// a load failed with nothing to show, and hides it when it tries again.

#include <functional>
#include <memory>
#include <string>

#include "kit/LifeGuard.h"
#include "kit/ui/View.h"

namespace ui {

// `retry` runs on a tap while `owner` lives: the view may outlive its screen (a superview keeps it).
std::shared_ptr<kit::View> makeRetryView(const kit::Rect& frame, const kit::Color& ground, const std::string& text,
                                         const kit::LifeGuard& owner, std::function<void()> retry);

}  // namespace ui

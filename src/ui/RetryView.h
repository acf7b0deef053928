#pragma once
// What a screen puts where its content could not be loaded: the screen's own ground, one grey line
// that says so, and a tap anywhere on it to try again. It is made hidden: the screen shows it when
// a load failed with nothing to show, and hides it when it tries again.
//
// Where a refresh of content already shown failed, the content stays and the same kind of view, a
// strip kRefreshFailedHeight high saying kRefreshFailedText, lies over its top (the recipe lists,
// the phone's and the tablet's home).

#include <functional>
#include <memory>
#include <string>

#include "kit/LifeGuard.h"
#include "kit/ui/View.h"

namespace ui {

inline constexpr const char* kRefreshFailedText = "加载失败，点击重试";
inline constexpr double kRefreshFailedHeight = 44;

// `retry` runs on a tap while `owner` lives: the view may outlive its screen (a superview keeps it).
std::shared_ptr<kit::View> makeRetryView(const kit::Rect& frame, const kit::Color& ground, const std::string& text,
                                         const kit::LifeGuard& owner, std::function<void()> retry);

// The strip over content kept after its refresh failed, `width` wide with its top left at `origin`;
// made hidden, as the retry view is.
std::shared_ptr<kit::View> makeRefreshFailedStrip(kit::Point origin, double width, const kit::Color& ground,
                                                  const kit::LifeGuard& owner, std::function<void()> retry);

}  // namespace ui

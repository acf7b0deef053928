#pragma once
// The eight-frame loading marks of the lists and pages: "<prefix>0.png" .. "<prefix>7.png" cycled
// over a given time, forever.

#include <memory>
#include <string>

#include "kit/ui/ImageView.h"

inline constexpr const char* kLoadingImagePrefix = "loading_img_";            // picture pages and grids
inline constexpr const char* kLoadingIndicatorPrefix = "loading_indicator_";  // load-more rows, indicators

// A picture view of `frame` cycling the eight frames of `prefix` once per `seconds`, not yet started.
std::shared_ptr<kit::ImageView> makeLoadingAnimation(const std::string& prefix, const kit::Rect& frame, double seconds);

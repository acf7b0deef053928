#include "ui/LoadingAnimation.h"

#include <vector>

#include "kit/ui/Pictures.h"

namespace {
constexpr int kFrameCount = 8;
}  // namespace

std::shared_ptr<kit::ImageView> makeLoadingAnimation(const std::string& prefix, const kit::Rect& frame,
                                                     double seconds) {
  std::vector<kit::Image> frames;
  frames.reserve(kFrameCount);
  for (int i = 0; i < kFrameCount; ++i) frames.push_back(kit::imageNamed(prefix + std::to_string(i) + ".png"));
  auto view = std::make_shared<kit::ImageView>(frame);
  view->setAnimationImages(std::move(frames));
  view->setAnimationDuration(seconds);
  view->setAnimationRepeatCount(0);
  return view;
}

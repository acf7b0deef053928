#include "ui/GuideContentViewCotroller.h"

#include "kit/ui/Application.h"

namespace {
const kit::Color kGuidePageGround = kit::Color::rgb(250, 250, 250);
}

GuideContentViewCotroller::GuideContentViewCotroller(int /*pageNumber*/) {}

kit::Rect GuideContentViewCotroller::screenFrame() {
  // The kit's screen is already landscape on a tablet, which is how the tablet guide is laid out.
  return kit::Screen::bounds();
}

void GuideContentViewCotroller::loadView() {
  const kit::Rect frame = screenFrame();
  auto root = std::make_shared<kit::View>(frame);
  root->setBackgroundColor(kGuidePageGround);
  contentImageView_ = std::make_shared<kit::ImageView>(frame);
  contentImageView_->setBackgroundColor(kit::Color::clear());
  root->addSubview(contentImageView_);
  setView(std::move(root));
}

kit::ImageView& GuideContentViewCotroller::contentImageView() {
  (void)view();  // loads the page
  return *contentImageView_;
}

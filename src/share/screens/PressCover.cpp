#include "share/screens/PressCover.h"

#include "kit/ui/View.h"
#include "kit/ui/Window.h"

PressCover::~PressCover() { uncover(); }

void PressCover::cover(kit::View& view) {
  kit::Window* window = view.window();
  if (!window || isCovering()) return;
  cover_ = std::make_shared<kit::View>(window->bounds());
  cover_->setBackgroundColor(kit::Color::clear());
  cover_->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  window->addSubview(cover_);
}

void PressCover::uncover() {
  if (!cover_) return;
  cover_->removeFromSuperview();
  cover_.reset();
}

bool PressCover::isCovering() const { return cover_ && cover_->superview(); }

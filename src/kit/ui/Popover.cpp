#include "kit/ui/Popover.h"

#include <algorithm>

#include "kit/ui/Window.h"

namespace kit {

namespace {

// The panel itself: rounded, with a thin dark frame round the content.
class PopoverContainerView : public View {
 public:
  explicit PopoverContainerView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::rgb(40, 40, 40));
    setCornerRadius(8);
    setClipsToBounds(true);
  }
};

}  // namespace

// The clear layer over the window: a touch that ends on it (not on the panel) is a tap outside.
class Popover::PopoverBackgroundView : public View {
 public:
  PopoverBackgroundView(const Rect& frame, Popover& owner) : View(frame), owner_(&owner), token_(owner.lifeGuard().token()) {
    setBackgroundColor(Color::clear());
  }
  // Touches on the panel come up the responder chain too: only one that began here is outside.
  void touchesEnded(const Touch& t) override {
    if (t.view == this && token_.alive()) owner_->tapOutside();
  }

 private:
  Popover* owner_;
  LifeToken token_;
};

Popover::Popover(std::shared_ptr<ViewController> content) : content_(std::move(content)) {}

Popover::~Popover() { dismissPopoverAnimated(false); }

void Popover::setPopoverContentSize(Size size) {
  contentSize_ = size;
  if (!container_) return;
  Rect frame = container_->frame();
  frame.size = size;
  container_->setFrame(frame);
  content_->view().setFrame({0, 0, size.width, size.height});
}

Rect Popover::popoverFrame() const { return container_ ? container_->frame() : Rect{}; }

Rect Popover::place(const Rect& anchor, Size window, unsigned allowed) {
  const Size s = contentSize_;
  const double m = kScreenMargin;
  auto clampX = [&](double x) { return std::clamp(x, m, std::max(m, window.width - s.width - m)); };
  auto clampY = [&](double y) { return std::clamp(y, m, std::max(m, window.height - s.height - m)); };
  if ((allowed & PopoverArrowDirection::Up) && anchor.maxY() + kArrowLength + s.height <= window.height - m) {
    arrow_ = PopoverArrowDirection::Up;
    return {clampX(anchor.midX() - s.width / 2), anchor.maxY() + kArrowLength, s.width, s.height};
  }
  if ((allowed & PopoverArrowDirection::Down) && anchor.minY() - kArrowLength - s.height >= m) {
    arrow_ = PopoverArrowDirection::Down;
    return {clampX(anchor.midX() - s.width / 2), anchor.minY() - kArrowLength - s.height, s.width, s.height};
  }
  if ((allowed & PopoverArrowDirection::Left) && anchor.maxX() + kArrowLength + s.width <= window.width - m) {
    arrow_ = PopoverArrowDirection::Left;
    return {anchor.maxX() + kArrowLength, clampY(anchor.midY() - s.height / 2), s.width, s.height};
  }
  if ((allowed & PopoverArrowDirection::Right) && anchor.minX() - kArrowLength - s.width >= m) {
    arrow_ = PopoverArrowDirection::Right;
    return {anchor.minX() - kArrowLength - s.width, clampY(anchor.midY() - s.height / 2), s.width, s.height};
  }
  // Nowhere beside it: over the rectangle, inside the window.
  arrow_ = allowed & PopoverArrowDirection::Up ? PopoverArrowDirection::Up : allowed;
  return {clampX(anchor.midX() - s.width / 2), clampY(anchor.midY() - s.height / 2), s.width, s.height};
}

void Popover::presentPopoverFromRect(const Rect& rect, View& view, unsigned arrowDirections, bool animated) {
  Window* window = view.window();
  if (!window) return;
  const Rect anchor = view.convertRectTo(rect, nullptr);
  const Rect frame = place(anchor, window->bounds().size, arrowDirections ? arrowDirections : PopoverArrowDirection::Any);
  if (container_) {  // shown already: it moves
    container_->setFrame(frame);
    return;
  }
  background_ = std::make_shared<PopoverBackgroundView>(window->bounds(), *this);
  container_ = std::make_shared<PopoverContainerView>(frame);
  background_->addSubview(container_);
  content_->beginAppearanceTransition(true, animated);
  auto shown = content_->viewPtr();
  shown->setFrame({0, 0, frame.width(), frame.height()});
  container_->addSubview(shown);
  window->addSubview(background_);
  content_->endAppearanceTransition();
  if (animated) {
    container_->setAlpha(0);
    View::animate(kFadeSeconds, [container = container_] { container->setAlpha(1); });
  }
}

void Popover::dismissPopoverAnimated(bool animated) {
  if (!background_) return;
  content_->beginAppearanceTransition(false, animated);
  std::shared_ptr<View> background = std::move(background_);
  container_.reset();
  arrow_ = 0;
  if (content_->isViewLoaded()) content_->view().removeFromSuperview();
  background->removeFromSuperview();
  content_->endAppearanceTransition();
}

void Popover::tapOutside() {
  if (auto* d = delegate_.get(); d && !d->popoverControllerShouldDismissPopover(*this)) return;
  dismissPopoverAnimated(true);
  if (auto* d = delegate_.get()) d->popoverControllerDidDismissPopover(*this);
}

}  // namespace kit

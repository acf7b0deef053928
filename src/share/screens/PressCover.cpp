#include "share/screens/PressCover.h"

#include "kit/ui/Keys.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace {

// The cover itself: every point but those of the way-out button is its own.
class CoverView : public kit::View {
 public:
  CoverView(const kit::Rect& frame, std::weak_ptr<kit::View> exitButton)
      : kit::View(frame), exitButton_(std::move(exitButton)) {}

  kit::View* hitTest(kit::Point p) override {
    if (onExitButton(p)) return nullptr;  // the window finds the button under the cover
    return kit::View::hitTest(p);
  }

 private:
  bool onExitButton(kit::Point p) const {
    const auto button = exitButton_.lock();
    if (!button || button->isHidden() || button->window() != window()) return false;
    return button->convertRectTo(button->bounds(), this).contains(p);
  }

  std::weak_ptr<kit::View> exitButton_;
};

}  // namespace

PressCover::~PressCover() { uncover(); }

void PressCover::cover(kit::View& view, Exit exit) {
  kit::Window* window = view.window();
  if (!window || isCovering()) return;
  cover_ = std::make_shared<CoverView>(window->bounds(), exit.button);
  cover_->setBackgroundColor(kit::Color::clear());
  cover_->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  // The cover is what lies on top of the window: the back key asks it for the way out.
  if (exit.leave) kit::keys::onBackKey(*cover_, std::move(exit.leave));
  window->addSubview(cover_);
}

void PressCover::uncover() {
  if (!cover_) return;
  cover_->removeFromSuperview();
  cover_.reset();
}

bool PressCover::isCovering() const { return cover_ && cover_->superview(); }

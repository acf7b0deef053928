/*
 * Shows a content controller's view in a panel beside an anchor rectangle, over a dimming layer
 * that covers the window. Presenting picks a side with place(), builds the layer and the clipping
 * container, and lets placeFrame() put the arrowed frame behind the container. background_,
 * container_ and frame_ are set together while the panel is shown and emptied together on
 * dismissal, so a null background_ or container_ means not shown. A tap on the layer goes through
 * the delegate before it dismisses; a direct dismissal does not ask.
 */
#include "kit/ui/Popover.h"

#include <algorithm>

#include "kit/ui/Painter.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/ScreenChange.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

const Color kFrameColour = Color::rgb(40, 40, 40);

// The content's clip, inside the frame.
class PopoverContainerView : public View {
 public:
  explicit PopoverContainerView(const Rect& frame) : View(frame) {
    setBackgroundColor(kFrameColour);
    setCornerRadius(Popover::kFrameWidth);
    setClipsToBounds(true);
  }
};

// The dark frame round the content, with the arrow that points at the rectangle the panel belongs
// to: it keeps the panel apart from a page of the same colour behind it.
class PopoverFrameView : public View {
 public:
  PopoverFrameView(const Rect& frame, unsigned arrow) : View(frame), arrow_(arrow) {
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(false);
  }
  // The frame's rectangle without the arrow, in the frame view's coordinates.
  Rect body() const {
    // kArrowLength is measured from the panel, and the frame's own border already covers
    // kFrameWidth of it, so only the difference sticks out beyond the body.
    const double a = Popover::kArrowLength - Popover::kFrameWidth;
    const Rect b = bounds();
    return {b.x() + (arrow_ == PopoverArrowDirection::Left ? a : 0),
            b.y() + (arrow_ == PopoverArrowDirection::Up ? a : 0),
            b.width() - ((arrow_ & (PopoverArrowDirection::Left | PopoverArrowDirection::Right)) != 0 ? a : 0),
            b.height() - ((arrow_ & (PopoverArrowDirection::Up | PopoverArrowDirection::Down)) != 0 ? a : 0)};
  }
  void setArrowTip(Point tip) { tip_ = tip; }

  void draw(Painter& p, const Rect&) override {
    const Rect f = body();
    p.setFillColor(kFrameColour);
    p.fillPath(Path().addRoundedRect(f, Popover::kFrameWidth + 4));
    const double half = 12;
    // The arrow's middle slides along the side, clear of its rounded corners.
    auto along = [&](double at, double from, double to) {
      // The arrow's middle stays 20 from either end (half its width plus 8): on a side from 0 to
      // 200, a tip at 5 is drawn at 20. A side shorter than 40 has no such range, which std::clamp
      // could not take, so the arrow goes in its middle.
      return from + half + 8 <= to - half - 8 ? std::clamp(at, from + half + 8, to - half - 8) : (from + to) / 2;
    };
    Path arrow;
    if (arrow_ == PopoverArrowDirection::Up || arrow_ == PopoverArrowDirection::Down) {
      const double x = along(tip_.x, f.minX(), f.maxX());
      // The base lies one point inside the body, so that no gap shows between the two separately
      // filled shapes.
      const double base = arrow_ == PopoverArrowDirection::Up ? f.minY() + 1 : f.maxY() - 1;
      const double tipY = arrow_ == PopoverArrowDirection::Up ? bounds().minY() : bounds().maxY();
      arrow.moveTo({x - half, base}).lineTo({x, tipY}).lineTo({x + half, base}).close();
    } else if (arrow_ == PopoverArrowDirection::Left || arrow_ == PopoverArrowDirection::Right) {
      const double y = along(tip_.y, f.minY(), f.maxY());
      const double base = arrow_ == PopoverArrowDirection::Left ? f.minX() + 1 : f.maxX() - 1;
      const double tipX = arrow_ == PopoverArrowDirection::Left ? bounds().minX() : bounds().maxX();
      arrow.moveTo({base, y - half}).lineTo({tipX, y}).lineTo({base, y + half}).close();
    }
    if (!arrow.isEmpty()) p.fillPath(arrow);
  }

 private:
  unsigned arrow_;
  Point tip_;
};

// The frame with its arrow, for a panel at `panel` whose arrow points `arrow`.
Rect frameAround(const Rect& panel, unsigned arrow) {
  const double w = Popover::kFrameWidth, a = Popover::kArrowLength;
  // The border goes round all four sides first, then the arrow's side is pushed out to the full
  // arrow length. With a border of 5 and an arrow of 15, a panel at 100,100 sized 200 by 300 gets
  // 95,95 sized 210 by 310, and an Up arrow makes that 95,85 sized 210 by 320.
  Rect r{panel.x() - w, panel.y() - w, panel.width() + 2 * w, panel.height() + 2 * w};
  if (arrow == PopoverArrowDirection::Up) r = {r.x(), panel.y() - a, r.width(), r.height() + a - w};
  if (arrow == PopoverArrowDirection::Down) r = {r.x(), r.y(), r.width(), r.height() + a - w};
  if (arrow == PopoverArrowDirection::Left) r = {panel.x() - a, r.y(), r.width() + a - w, r.height()};
  if (arrow == PopoverArrowDirection::Right) r = {r.x(), r.y(), r.width() + a - w, r.height()};
  return r;
}

}  // namespace

// The layer over the window: it dims what is behind the panel and draws the panel's shadow. A touch
// that ends on it (not on the panel) is a tap outside.
class Popover::PopoverBackgroundView : public View {
 public:
  PopoverBackgroundView(const Rect& frame, Popover& owner)
      : View(frame), owner_(&owner), token_(owner.lifeGuard().token()) {
    setBackgroundColor(Color::black().withAlpha(kDimAlpha));
  }
  // Touches on the panel come up the responder chain too: only one that began here is outside.
  void touchesEnded(const Touch& t) override {
    if (t.view == this && token_.alive()) owner_->dismissAsTapOutside();
  }
  Popover* owner() const { return token_.alive() ? owner_ : nullptr; }
  void setShadowOf(const Rect& panel) {
    shadowOf_ = panel;
    setNeedsDisplay();
  }
  // A soft shadow a little below the frame: rings that fade outwards.
  void draw(Painter& p, const Rect&) override {
    if (shadowOf_.isEmpty()) return;
    constexpr int kRings = 8;
    // Each ring is a filled shape 1.5 larger per side than the one before, so they pile up towards
    // the frame: all eight overlap there, for a darkness of about 0.39 (1 - 0.94^8), while the
    // outermost edge, 12 out, has just 0.06.
    for (int i = kRings; i >= 1; --i) {
      const double grow = i * 1.5;
      const Rect r{shadowOf_.x() - grow, shadowOf_.y() - grow + 4, shadowOf_.width() + 2 * grow,
                   shadowOf_.height() + 2 * grow};
      p.setFillColor(Color::black().withAlpha(0.06));
      p.fillPath(Path().addRoundedRect(r, kFrameWidth + 4 + grow));
    }
  }

 private:
  Popover* owner_;
  LifeToken token_;
  Rect shadowOf_;
};

Popover::Popover(std::shared_ptr<ViewController> content) : content_(std::move(content)) {}

// The window shares ownership of the layer, so it would stay on screen if the popover went without
// taking it down. When nothing is shown this does nothing.
Popover::~Popover() { dismissPopoverAnimated(false); }

void Popover::setPopoverContentSize(Size size) {
  contentSize_ = size;
  // Before the panel is shown the size is only stored; place() reads it when presenting.
  if (!container_) return;
  Rect frame = container_->frame();
  frame.size = size;
  container_->setFrame(frame);
  content_->view().setFrame({0, 0, size.width, size.height});
}

Rect Popover::popoverFrame() const { return container_ ? container_->frame() : Rect{}; }

Rect Popover::popoverFrameWithArrow() const { return frame_ ? frame_->frame() : Rect{}; }

Rect Popover::place(const Rect& anchor, Size window, unsigned allowed) {
  const Size s = contentSize_;
  const double m = kScreenMargin;
  // The inner max keeps the bounds in order when the panel is wider than the window, and the panel
  // then starts at the margin. With a margin of 10, a window of 320 and a panel of 200, x stays
  // within 10 to 110, so an anchor centred on 300 gives 110 rather than 200.
  auto clampX = [&](double x) { return std::clamp(x, m, std::max(m, window.width - s.width - m)); };
  auto clampY = [&](double y) { return std::clamp(y, m, std::max(m, window.height - s.height - m)); };
  // Directions name where the arrow points, so Up puts the panel below the anchor. The sides are
  // tried in the order Up, Down, Left, Right, and the first allowed one with room wins; arrow_ is
  // set along with the returned rectangle because placeFrame() relies on the two matching.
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
  // The layer is added to the view's window, so a view outside any window shows nothing.
  if (!window) return;
  const Rect anchor = view.convertRectTo(rect, nullptr);
  const Rect frame =
      place(anchor, window->bounds().size, arrowDirections ? arrowDirections : PopoverArrowDirection::Any);
  // Only the container and the frame are placed again; the layer stays, and the content gets no
  // second round of appearance calls.
  if (container_) {  // shown already: it moves
    container_->setFrame(frame);
    placeFrame(anchor);
    return;
  }
  background_ = std::make_shared<PopoverBackgroundView>(window->bounds(), *this);
  container_ = std::make_shared<PopoverContainerView>(frame);
  // Needs background_ and container_ set and arrow_ chosen by place(), which is why it comes after
  // all three.
  placeFrame(anchor);
  background_->addSubview(container_);
  // The content hears of its appearance before its view joins the window, and of the end once it
  // is there, without waiting for the fade.
  content_->beginAppearanceTransition(true, animated);
  auto shown = content_->viewPtr();
  shown->setFrame({0, 0, frame.width(), frame.height()});
  container_->addSubview(shown);
  window->addSubview(background_);
  // The layer too: a tap beside the panel would close it. The hold notes the change on screen.
  holdPressesAfterShowing(*background_);
  content_->endAppearanceTransition();
  if (animated) {
    background_->setAlpha(0);
    // The block holds its own reference to the layer, as a dismissal during the fade empties
    // background_.
    View::animate(kFadeSeconds, [background = background_] { background->setAlpha(1); });
  }
}

void Popover::placeFrame(const Rect& anchor) {
  auto* background = static_cast<PopoverBackgroundView*>(background_.get());
  if (frame_) frame_->removeFromSuperview();
  auto frameView = std::make_shared<PopoverFrameView>(frameAround(container_->frame(), arrow_), arrow_);
  // The tip is the anchor's centre in the frame view's coordinates: a centre at x 150 with the
  // frame at 95 gives 55. draw() uses just the part that runs along the arrow's side.
  frameView->setArrowTip({anchor.midX() - frameView->frame().x(), anchor.midY() - frameView->frame().y()});
  // Index 0 keeps the frame behind the container, also when a move replaces the frame while the
  // container is already in the layer.
  background->insertSubview(frameView, 0);
  // body() is in the frame view's coordinates and the layer draws the shadow in its own, hence the
  // shift by the frame's origin.
  background->setShadowOf(frameView->body().offsetBy(frameView->frame().x(), frameView->frame().y()));
  frame_ = std::move(frameView);
}

void Popover::dismissPopoverAnimated(bool animated) {
  if (!background_) return;
  content_->beginAppearanceTransition(false, animated);
  // Moving the pointer out leaves background_ null, so a further dismissal from here on returns at
  // once, while the local reference keeps the layer alive until it has been removed.
  std::shared_ptr<View> background = std::move(background_);
  container_.reset();
  frame_.reset();
  arrow_ = 0;
  // view() is asked for only when the view is loaded, so that a dismissal does not create one just
  // to remove it.
  if (content_->isViewLoaded()) content_->view().removeFromSuperview();
  background->removeFromSuperview();
  noteShownChanged();
  content_->endAppearanceTransition();
}

Popover* Popover::withLayer(const View& view) {
  // Gives null for a view that is not such a layer, and also for a layer whose popover is gone.
  auto* layer = dynamic_cast<const PopoverBackgroundView*>(&view);
  return layer ? layer->owner() : nullptr;
}

void Popover::dismissAsTapOutside() {
  // Without a delegate the tap dismisses; with one, a false answer leaves the panel up.
  if (auto* d = delegate_.get(); d && !d->popoverControllerShouldDismissPopover(*this)) return;
  dismissPopoverAnimated(true);
  // The delegate is fetched again because the appearance calls during the dismissal may have ended
  // or replaced it.
  if (auto* d = delegate_.get()) d->popoverControllerDidDismissPopover(*this);
}

}  // namespace kit

/*
 * Draws one picture at a time, placed in the bounds by contentRect, which drawing and the
 * background test share so that they agree. shownImage picks the picture: the current frame while
 * animating, else the highlighted one if set, else the plain one. Starting an animation, moving to
 * a window and visibility changes lead to turnWhileShown, which alone starts the timer; its ticks
 * advance the frame and ask for a redraw.
 */
#include "kit/ui/ImageView.h"

#include <algorithm>
#include <chrono>

#include "kit/ui/Dump.h"
#include "kit/ui/Pictures.h"

namespace kit {

Rect contentRect(ContentMode mode, Size content, const Rect& b) {
  const double w = content.width, h = content.height;
  switch (mode) {
    case ContentMode::ScaleToFill:
      return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      // An empty picture would divide by zero below. For 200x100 in 100x100 bounds the ratios are
      // 0.5 and 1: fit gives 100x50 at (0, 25), fill gives 200x100 at (-50, 0).
      if (w <= 0 || h <= 0) return b;
      const double sx = b.width() / w, sy = b.height() / h;
      const double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      return {b.midX() - w * s / 2, b.midY() - h * s / 2, w * s, h * s};
    }
    case ContentMode::Center:
      return {b.midX() - w / 2, b.midY() - h / 2, w, h};
    case ContentMode::Top:
      return {b.midX() - w / 2, b.y(), w, h};
    case ContentMode::Bottom:
      return {b.midX() - w / 2, b.maxY() - h, w, h};
    case ContentMode::Left:
      return {b.x(), b.midY() - h / 2, w, h};
    case ContentMode::Right:
      return {b.maxX() - w, b.midY() - h / 2, w, h};
    case ContentMode::TopLeft:
      return {b.x(), b.y(), w, h};
    case ContentMode::TopRight:
      return {b.maxX() - w, b.y(), w, h};
    case ContentMode::BottomLeft:
      return {b.x(), b.maxY() - h, w, h};
    case ContentMode::BottomRight:
      return {b.maxX() - w, b.maxY() - h, w, h};
  }
  return b;
}

ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(const Image& image) : ImageView(Rect{{0, 0}, imageSize(image)}) { image_ = image; }

ImageView::~ImageView() = default;

void ImageView::setImage(const Image& image) {
  image_ = image;
  setNeedsDisplay();
}

void ImageView::setHighlightedImage(const Image& image) {
  highlightedImage_ = image;
  setNeedsDisplay();
}

void ImageView::setHighlighted(bool h) {
  highlighted_ = h;
  setNeedsDisplay();
}

void ImageView::setContentMode(ContentMode m) {
  mode_ = m;
  setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<Image> frames) {
  frames_ = std::move(frames);
  // Keeps the rule that an animating view has frames, which the step division in turnWhileShown
  // relies on.
  if (frames_.empty()) stopAnimating();
}

void ImageView::startAnimating() {
  if (frames_.empty()) return;
  animating_ = true;
  frameIndex_ = 0;
  shownCycles_ = 0;
  watchVisibility(true);
  timer_.stop();  // started afresh: a new start begins a whole step from the first frame
  turnWhileShown();
  setNeedsDisplay();
}

void ImageView::turnWhileShown() {
  // Off the screen (a table's recycled cell, a screen taken away) or hidden, the frames stop
  // turning, and go on where they were if the view shows again still animating.
  if (!animating_ || !isShownInWindow()) {
    timer_.stop();
    return;
  }
  // A repeated notice must not restart the step under way; so a new duration takes effect only
  // when the timer next starts.
  if (timer_.isActive()) return;
  // With no duration set, 12 frames take 0.4 seconds, a step of 33 ms; the lower bound of 1 ms
  // keeps very short durations from giving a zero step.
  const double seconds = duration_ > 0 ? duration_ : frames_.size() / 30.0;
  const auto step = std::chrono::milliseconds(
      std::max<long long>(1, static_cast<long long>(seconds * 1000 / static_cast<double>(frames_.size()))));
  timer_.start(step, true, [this] { advanceFrame(); });
}

void ImageView::didMoveToWindow() { turnWhileShown(); }

void ImageView::visibilityChanged() { turnWhileShown(); }

void ImageView::stopAnimating() {
  if (!animating_) return;
  animating_ = false;
  watchVisibility(false);
  timer_.stop();
  setNeedsDisplay();
}

void ImageView::advanceFrame() {
  if (++frameIndex_ >= static_cast<int>(frames_.size())) {
    frameIndex_ = 0;
    // Cycles count only under a repeat limit: 3 frames with 2 repeats stop on the sixth tick, and
    // the view returns to its still picture.
    if (repeats_ > 0 && ++shownCycles_ >= repeats_) {
      stopAnimating();
      return;
    }
  }
  setNeedsDisplay();
}

const Image& ImageView::shownImage() const {
  // The list can be replaced by a shorter one in mid-animation, so the index is wrapped: index 5
  // of 3 frames shows frame 2.
  if (animating_ && !frames_.empty()) return frames_[static_cast<std::size_t>(frameIndex_) % frames_.size()];
  if (highlighted_ && !highlightedImage_.isNull()) return highlightedImage_;
  return image_;
}

Size ImageView::sizeThatFits(Size) const { return imageSize(image_); }

void ImageView::draw(Painter& painter, const Rect&) {
  const Image& shown = shownImage();
  if (shown.isNull()) return;
  painter.drawImage(shown, contentRect(mode_, imageSize(shown), bounds()));
}

// An opaque picture that fills the view (scaled to fill, or larger than it) leaves none of the
// background to see.
bool ImageView::drawingHidesBackground() const {
  const Image& shown = shownImage();
  if (!shown.isOpaque()) return false;
  const Rect b = bounds(), at = contentRect(mode_, imageSize(shown), b);
  return at.minX() <= b.minX() && at.minY() <= b.minY() && at.maxX() >= b.maxX() && at.maxY() >= b.maxY();
}

void ImageView::describe(std::string& out) const {
  if (animating_ && !frames_.empty()) {
    // Describes the first frame, not the current one, so the text doesn't depend on how far the
    // timer has run.
    ui::dumpPicture(out, "image", frames_.front());
    out += " animating";
    return;
  }
  ui::dumpPicture(out, "image", image_);
}

}  // namespace kit

#include "kit/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/ContentMove.h"
#include "kit/ui/Internal.h"

namespace kit {
namespace {
// Where the finger is, in the scroll view's superview's coordinates: the content follows it there,
// so a scroll view inside a turned or scaled view moves the way its content reads.
Point fingerAt(const ScrollView& v, const Touch& t) { return t.locationIn(v.superview()); }

constexpr double kDragSlop = 10;         // points a finger moves before a drag starts
constexpr double kPageFlickSpeed = 300;  // points per second that turn a short drag into a page turn
constexpr double kGlideSeconds = 0.35;
// A finger held still this long has stopped: what it does next is no flick. A mouse's release comes
// where its last move was, a moment later, and must not end the flick that move was part of.
constexpr double kRestSeconds = 0.1;

// A short way home (a pager springing back a few cards' width) takes less time than a view's width,
// down to 40 % of it: each step still moves pixels, and there are fewer frames to draw.
constexpr double kShortestGlideShare = 0.4;

// An offset on whole points moves the screen's pixels by whole pixels: the last frame's pixels move
// and only the strip that came into view is drawn. An offset between pixels has the view drawn
// afresh, each frame of a glide.
Point onWholePoints(Point p) { return {std::round(p.x), std::round(p.y)}; }

// The indicators are drawn over the content, fixed in the view: once its pixels moved, their tracks
// are drawn again where they are and where the move took their old pixels (the tracks at the old
// offset, in the content's coordinates).
void redrawIndicatorTracks(const ScrollView& v, Point oldOffset, bool horizontal, bool vertical) {
  constexpr double kTrack = 6;  // an indicator lies within this many points of its edge
  const Size s = v.frame().size;
  for (const Point at : {v.contentOffset(), oldOffset}) {
    if (vertical) ui::redrawPartOf(v, {at.x + s.width - kTrack, at.y, kTrack, s.height});
    if (horizontal) ui::redrawPartOf(v, {at.x, at.y + s.height - kTrack, s.width, kTrack});
  }
}
}  // namespace

ScrollView::ScrollView(const Rect& frame) : View(frame) { setClipsToBounds(true); }

ScrollView::~ScrollView() = default;

void ScrollView::setContentSize(Size s) {
  if (s == contentSize_) return;
  contentSize_ = s;
  setNeedsDisplay();
}

void ScrollView::setContentInset(const EdgeInsets& e) {
  inset_ = e;
  setNeedsLayout();
}

Point ScrollView::minOffset() const { return {-inset_.left, -inset_.top}; }

Point ScrollView::maxOffset() const {
  const Point lo = minOffset();
  return {std::max(lo.x, contentSize_.width + inset_.right - frame().width()),
          std::max(lo.y, contentSize_.height + inset_.bottom - frame().height())};
}

Point ScrollView::clampedOffset(Point p) const {
  const Point lo = minOffset(), hi = maxOffset();
  return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

bool ScrollView::canScrollX() const {
  return scrollEnabled_ && (contentSize_.width + inset_.left + inset_.right > frame().width() || alwaysBounceH_);
}

bool ScrollView::canScrollY() const {
  return scrollEnabled_ && (contentSize_.height + inset_.top + inset_.bottom > frame().height() || alwaysBounceV_);
}

void ScrollView::applyOffset(Point p) {
  const Point from = contentOffset();
  if (p == from) return;
  setBounds({p, frame().size});
  if (indicatorAlpha_ > 0 || dragging_)
    redrawIndicatorTracks(*this, from, showsH_ && canScrollX(), showsV_ && canScrollY());
  offsetChanged();
  if (auto* d = delegate_.get()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point p, bool animated) {
  glideTimer_.stop();
  decelerating_ = false;
  if (!animated) {
    animatingScroll_ = false;
    applyOffset(p);
    // A glide cut short here (a refreshed list closing its header) ends like any other scroll: the
    // indicators go, not stay drawn until the next touch. None shown, nothing to draw again.
    if (!dragging_) hideIndicators();
    return;
  }
  animatingScroll_ = true;
  startGlide(p, false);
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
  Point o = contentOffset();
  const Size s = frame().size;
  if (r.maxX() > o.x + s.width) o.x = r.maxX() - s.width;
  if (r.minX() < o.x) o.x = r.minX();
  if (r.maxY() > o.y + s.height) o.y = r.maxY() - s.height;
  if (r.minY() < o.y) o.y = r.minY();
  setContentOffset(clampedOffset(o), animated);
}

void ScrollView::scrollToTop() {
  if (!scrollsToTop_) return;
  if (auto* d = delegate_.get(); d && !d->scrollViewShouldScrollToTop(*this)) return;
  setContentOffset({contentOffset().x, -inset_.top}, true);
  if (auto* d = delegate_.get()) d->scrollViewDidScrollToTop(*this);
}

// ---- zooming ----------------------------------------------------------------------------------

void ScrollView::setZoomScale(double scale) { zoomAbout(scale, {frame().width() / 2, frame().height() / 2}); }

bool ScrollView::zoomBy(double factor, Point anchor) {
  auto* d = delegate_.get();
  if (!d || !d->viewForZoomingInScrollView(*this) || minZoom_ >= maxZoom_ || factor <= 0) return false;
  zoomAbout(zoom_ * factor, anchor);
  return true;
}

void ScrollView::zoomAbout(double scale, Point anchor) {
  scale = std::clamp(scale, std::min(minZoom_, maxZoom_), std::max(minZoom_, maxZoom_));
  auto* d = delegate_.get();
  View* zooming = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  if (!zooming || scale <= 0) {
    zoom_ = scale;
    return;
  }
  const Point before = contentOffset();
  const double old = zoom_ > 0 ? zoom_ : 1;
  const Point pinned{(before.x + anchor.x) / old, (before.y + anchor.y) / old};
  zoom_ = scale;
  // The transform scales about the view's centre: the centre moves so the scaled box starts at 0.
  const Size base = zooming->bounds().size;
  const Size scaled{base.width * scale, base.height * scale};
  zooming->setTransform(AffineTransform::scale(scale, scale));
  zooming->setCenter({scaled.width / 2, scaled.height / 2});
  setContentSize(scaled);
  applyOffset(clampedOffset({pinned.x * scale - anchor.x, pinned.y * scale - anchor.y}));
  d->scrollViewDidZoom(*this);
}

// ---- dragging ---------------------------------------------------------------------------------

bool ScrollView::canCaptureDrag(Point delta) const {
  const double ax = std::abs(delta.x), ay = std::abs(delta.y);
  if (ax >= kDragSlop && ax >= ay && canScrollX()) return true;
  if (ay >= kDragSlop && ay > ax && canScrollY()) return true;
  return false;
}

void ScrollView::touchDown(const Touch& t) {
  tracking_ = true;
  lastTouch_ = fingerAt(*this, t);
  lastTouchTime_ = t.timestamp;
  if (decelerating_ || animatingScroll_) {
    // A finger on a gliding view stops it where it is.
    glideTimer_.stop();
    decelerating_ = false;
    animatingScroll_ = false;
  }
}

void ScrollView::dragBegan(const Touch& t) {
  glideTimer_.stop();
  decelerating_ = false;
  dragging_ = true;
  tracking_ = true;
  touchStart_ = fingerAt(*this, t);
  offsetAtTouch_ = contentOffset();
  lastTouch_ = touchStart_;
  lastTouchTime_ = t.timestamp;
  velocity_ = {};
  indicatorAlpha_ = 1;
  if (auto* d = delegate_.get()) d->scrollViewWillBeginDragging(*this);
}

void ScrollView::dragMoved(const Touch& t) {
  if (!dragging_) return;
  const Point at = fingerAt(*this, t);
  const double dt = t.timestamp - lastTouchTime_;
  if (at == lastTouch_) {
    // Still: the speed stands until the finger has rested (the time counts from its last move).
    if (dt >= kRestSeconds) velocity_ = {};
  } else if (dt > 0) {
    velocity_ = {(at.x - lastTouch_.x) / dt, (at.y - lastTouch_.y) / dt};
    lastTouch_ = at;
    lastTouchTime_ = t.timestamp;
  }
  // Moves that share a timestamp (events read in one batch) count together with the next one.
  Point o = offsetAtTouch_;
  if (canScrollX()) o.x -= at.x - touchStart_.x;
  if (canScrollY()) o.y -= at.y - touchStart_.y;
  const Point c = clampedOffset(o);
  // Past the edge the content follows the finger at half speed (or not at all without bounces), by
  // whole points.
  if (bounces_)
    o = {c.x + std::round((o.x - c.x) / 2), c.y + std::round((o.y - c.y) / 2)};
  else
    o = c;
  applyOffset(o);
}

Point ScrollView::pagedTarget(Point release, Point velocity) const {
  const Size page = frame().size;
  Point target = release;
  auto axis = [](double offset, double start, double v, double size, double lo, double hi) {
    if (size <= 0) return offset;
    double p = std::round(offset / size);
    if (std::abs(v) > kPageFlickSpeed) {
      const double startPage = std::round(start / size);
      p = startPage + (v < 0 ? 1 : -1);  // the finger moves against the offset
    }
    return std::clamp(p * size, lo, hi);
  };
  const Point lo = minOffset(), hi = maxOffset();
  if (canScrollX()) target.x = axis(release.x, offsetAtTouch_.x, velocity.x, page.width, lo.x, hi.x);
  if (canScrollY()) target.y = axis(release.y, offsetAtTouch_.y, velocity.y, page.height, lo.y, hi.y);
  return target;
}

void ScrollView::dragEnded(const Touch& t) {
  if (!dragging_) return;
  dragMoved(t);
  dragging_ = false;
  tracking_ = false;
  const Point here = contentOffset();
  Point target;
  if (paging_) {
    target = pagedTarget(here, velocity_);
  } else {
    // Coasting distance of the platform's normal deceleration: v * rate / (1 - rate) per ms.
    const double k = decelerationRate_ / (1 - decelerationRate_) / 1000;
    // It comes to rest on whole points, where the next drag moves pixels again.
    target = clampedOffset(onWholePoints({here.x - velocity_.x * k, here.y - velocity_.y * k}));
    if (!canScrollX()) target.x = here.x;
    if (!canScrollY()) target.y = here.y;
  }
  const bool willDecelerate = target != here;
  if (auto* d = delegate_.get()) d->scrollViewDidEndDragging(*this, willDecelerate);
  if (!willDecelerate) {
    hideIndicators();
    return;
  }
  decelerating_ = true;
  if (auto* d = delegate_.get()) d->scrollViewWillBeginDecelerating(*this);
  startGlide(target, true);
}

void ScrollView::startGlide(Point target, bool decelerate) {
  decelerating_ = decelerate;
  if (View::animationsInstant()) {
    applyOffset(target);
    finishGlide();
    return;
  }
  glideFrom_ = contentOffset();
  glideTo_ = target;
  glideStart_ = ui::now();
  glideSeconds_ = (decelerate ? kGlideSeconds * 1.5 : kGlideSeconds) * glideShare(target);
  indicatorAlpha_ = 1;
  glideTimer_.start(std::chrono::milliseconds(16), true, [this] { glideStep(); });
}

double ScrollView::glideShare(Point target) const {
  const Point from = contentOffset();
  const Size size = frame().size;
  const double share = std::max(size.width > 0 ? std::abs(target.x - from.x) / size.width : 0.0,
                                size.height > 0 ? std::abs(target.y - from.y) / size.height : 0.0);
  return std::clamp(std::sqrt(share), kShortestGlideShare, 1.0);
}

void ScrollView::glideStep() {
  const double x = std::clamp((ui::now() - glideStart_) / glideSeconds_, 0.0, 1.0);
  const double p = 1 - (1 - x) * (1 - x) * (1 - x);  // ease out
  // Each step on whole points (from a start between pixels the first lands on the pixel grid); the
  // last is the target itself.
  const Point along{glideFrom_.x + (glideTo_.x - glideFrom_.x) * p, glideFrom_.y + (glideTo_.y - glideFrom_.y) * p};
  applyOffset(x >= 1 ? glideTo_ : onWholePoints(along));
  if (x >= 1) {
    glideTimer_.stop();
    finishGlide();
  }
}

void ScrollView::finishGlide() {
  hideIndicators();
  if (decelerating_) {
    decelerating_ = false;
    if (auto* d = delegate_.get()) d->scrollViewDidEndDecelerating(*this);
  } else if (animatingScroll_) {
    animatingScroll_ = false;
    if (auto* d = delegate_.get()) d->scrollViewDidEndScrollingAnimation(*this);
  }
}

// ---- drawing ----------------------------------------------------------------------------------

// A scroll that has stopped takes its indicators away: only their tracks are drawn again, and
// nothing at all where none was drawn (a row that shows none comes to rest drawing no frame).
void ScrollView::hideIndicators() {
  if (indicatorAlpha_ <= 0) return;
  indicatorAlpha_ = 0;
  const bool horizontal = showsH_ && canScrollX(), vertical = showsV_ && canScrollY();
  if (horizontal || vertical) redrawIndicatorTracks(*this, contentOffset(), horizontal, vertical);
}

void ScrollView::draw(Painter&, const Rect&) {}

void ScrollView::drawAfterSubviews(Painter& painter) {
  if (indicatorAlpha_ <= 0 && !dragging_) return;
  const Rect b = bounds();
  painter.setFillColor(Color::black().withAlpha(0.45));
  if (showsV_ && canScrollY() && contentSize_.height > 0) {
    const double h = std::max(20.0, b.height() * b.height() / std::max(contentSize_.height, b.height()));
    const double range = std::max(1.0, contentSize_.height - b.height());
    const double y = b.y() + (b.height() - h) * std::clamp(b.y() / range, 0.0, 1.0);
    Path p;
    p.addRoundedRect({b.maxX() - 5, y + 1, 3, h - 2}, 1.5);
    painter.fillPath(p);
  }
  if (showsH_ && canScrollX() && contentSize_.width > 0) {
    const double w = std::max(20.0, b.width() * b.width() / std::max(contentSize_.width, b.width()));
    const double range = std::max(1.0, contentSize_.width - b.width());
    const double x = b.x() + (b.width() - w) * std::clamp(b.x() / range, 0.0, 1.0);
    Path p;
    p.addRoundedRect({x + 1, b.maxY() - 5, w - 2, 3}, 1.5);
    painter.fillPath(p);
  }
}

}  // namespace kit

#pragma once
// A view whose content is larger than itself: content size, offset and inset, paging, indicators,
// dragging with the finger, deceleration, scroll-to-top, zooming of the delegate's zooming view, and
// the delegate calls around each of them.

#include <memory>

#include "kit/Guarded.h"
#include "kit/Timer.h"
#include "kit/ui/View.h"

namespace kit {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
  virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
  virtual void scrollViewDidScrollToTop(ScrollView&) {}
  // The content view that zooms; none (the default) means the scroll view does not zoom.
  virtual View* viewForZoomingInScrollView(ScrollView&) { return nullptr; }
  virtual void scrollViewDidZoom(ScrollView&) {}
};

class ScrollView : public View {
 public:
  explicit ScrollView(const Rect& frame = {});
  ~ScrollView() override;

  Guarded<ScrollViewDelegate> delegate() const { return delegate_; }
  void setDelegate(Guarded<ScrollViewDelegate> d) { delegate_ = d; }

  Size contentSize() const { return contentSize_; }
  void setContentSize(Size s);
  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point p, bool animated = false);
  EdgeInsets contentInset() const { return inset_; }
  void setContentInset(const EdgeInsets& e);
  // Scrolls the least amount that shows `r` (content coordinates).
  void scrollRectToVisible(const Rect& r, bool animated);

  bool isPagingEnabled() const { return paging_; }
  void setPagingEnabled(bool on) { paging_ = on; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool on) { scrollEnabled_ = on; }
  bool bounces() const { return bounces_; }
  void setBounces(bool on) { bounces_ = on; }
  void setAlwaysBounceVertical(bool on) { alwaysBounceV_ = on; }
  void setAlwaysBounceHorizontal(bool on) { alwaysBounceH_ = on; }
  void setShowsHorizontalScrollIndicator(bool on) { showsH_ = on; }
  void setShowsVerticalScrollIndicator(bool on) { showsV_ = on; }
  bool showsHorizontalScrollIndicator() const { return showsH_; }
  bool showsVerticalScrollIndicator() const { return showsV_; }
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool on) { scrollsToTop_ = on; }
  // With delayed content touches (the default) a touch that starts moving within a short while is a
  // drag before the content ever saw it; after that only a view that may cancel content touches
  // takes it over.
  void setDelaysContentTouches(bool on) { delaysTouches_ = on; }
  void setCanCancelContentTouches(bool on) { canCancelTouches_ = on; }
  bool delaysContentTouches() const { return delaysTouches_; }
  bool canCancelContentTouches() const { return canCancelTouches_; }
  void setDecelerationRate(double rate) { decelerationRate_ = rate; }

  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  bool isTracking() const { return tracking_; }

  // Zooming, as the platform does it: the delegate's zooming view keeps its bounds and is scaled by
  // a transform, its scaled frame placed at the content's origin, and the content size follows it.
  // The scale stays within the minimum and maximum (both 1 by default: no zooming).
  double minimumZoomScale() const { return minZoom_; }
  void setMinimumZoomScale(double scale) { minZoom_ = scale; }
  double maximumZoomScale() const { return maxZoom_; }
  void setMaximumZoomScale(double scale) { maxZoom_ = scale; }
  double zoomScale() const { return zoom_; }
  // Keeps the content point at the middle of the view where it was.
  void setZoomScale(double scale);
  // A pinch (the desktop's mouse wheel): scales by `factor`, keeping the content point under
  // `anchor` (this view's frame coordinates) in place. False when this view does not zoom.
  bool zoomBy(double factor, Point anchor);

  // The status-bar tap: scrolls to the top when allowed.
  void scrollToTop();

  // The touch dispatcher's side of dragging (see Window): a touch that began in this view or its
  // content and moves a few points in a direction this view can scroll is taken over by it; the
  // view the touch began in then gets touchesCancelled.
  bool canCaptureDrag(Point delta) const;
  void touchDown(const Touch& t);  // every touch that begins inside: stops a glide
  void touchUp() { tracking_ = false; }
  void dragBegan(const Touch& t);
  void dragMoved(const Touch& t);
  void dragEnded(const Touch& t);

  void draw(Painter& painter, const Rect& dirty) override;
  void drawAfterSubviews(Painter& painter) override;

  Point minOffset() const;
  Point maxOffset() const;

 protected:
  // Called whenever the offset changes (before the delegate hears of it): tables place their cells.
  virtual void offsetChanged() {}

 private:
  void applyOffset(Point p);
  void zoomAbout(double scale, Point anchor);
  Point clampedOffset(Point p) const;
  Point pagedTarget(Point release, Point velocity) const;
  void startGlide(Point target, bool decelerate);
  // The part of a full glide's time the way to `target` takes: shorter ways take less.
  double glideShare(Point target) const;
  void glideStep();
  void finishGlide();
  void hideIndicators();
  bool canScrollX() const;
  bool canScrollY() const;

  Guarded<ScrollViewDelegate> delegate_;
  Size contentSize_;
  EdgeInsets inset_;
  bool paging_ = false;
  bool scrollEnabled_ = true;
  bool bounces_ = true;
  bool alwaysBounceV_ = false;
  bool alwaysBounceH_ = false;
  bool showsH_ = true;
  bool showsV_ = true;
  bool scrollsToTop_ = true;
  bool delaysTouches_ = true;
  bool canCancelTouches_ = true;
  double decelerationRate_ = 0.998;
  double minZoom_ = 1;
  double maxZoom_ = 1;
  double zoom_ = 1;
  bool tracking_ = false;
  bool dragging_ = false;
  bool decelerating_ = false;
  bool animatingScroll_ = false;
  Point touchStart_;
  Point offsetAtTouch_;
  Point lastTouch_;
  double lastTouchTime_ = 0;
  Point velocity_;  // points per second
  Point glideFrom_, glideTo_;
  double glideStart_ = 0, glideSeconds_ = 0;
  double indicatorAlpha_ = 0;
  Timer glideTimer_;
  Timer indicatorTimer_;
};

}  // namespace kit

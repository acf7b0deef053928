#include "kit/ui/View.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <typeinfo>

#include "kit/ui/Animator.h"
#include "kit/ui/ContentMove.h"
#include "kit/ui/Dump.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {
// What a move of the content within a view (a scroll) asks of the screen (below).
void redrawMovedContent(const View& view, Point shift);

// The views watching whether they show (View::watchVisibility): a few at most, the spinners and
// frame animations that want their timers.
std::vector<View*>& visibilityWatchers() {
  static std::vector<View*> watchers;
  return watchers;
}

// The views whose layout was asked for by moves of their bounds' origin alone (scrolls), since
// their last layout: a few at most.
std::vector<const View*>& layoutForScrollOnly() {
  static std::vector<const View*> views;
  return views;
}
}  // namespace

View::View(const Rect& frame) : frame_(frame) {}

View::~View() {
  std::erase(visibilityWatchers(), this);
  std::erase(layoutForScrollOnly(), this);
  ui::Animator::shared().forget(*this);
  for (auto& child : subviews_) child->superview_ = nullptr;
  if (extras_)
    for (auto& g : extras_->recognizers) g->attach(nullptr);
}

View::Extras& View::ensureExtras() {
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

void View::setFrame(const Rect& frame) {
  if (frame == frame_) return;
  const Rect old = frame_;
  frame_ = frame;
  ui::Animator::shared().frameChanged(*this, old, frame);
  if (old.size != frame.size) {
    resizeSubviews(old.size);
    setNeedsLayout();
  }
  // Where it was and where it is both lie in what its superview shows.
  if (superview_)
    superview_->setNeedsDisplay();
  else
    ui::requestRedraw();
}

void View::setBounds(const Rect& bounds) {
  const Point from = boundsOrigin_;
  const bool moved = bounds.origin != boundsOrigin_;
  boundsOrigin_ = bounds.origin;
  if (bounds.size != frame_.size) {
    // The bounds' size is the frame's: grow or shrink about the centre, as the platform does.
    const Point c = center();
    setFrame({c.x - bounds.width() / 2, c.y - bounds.height() / 2, bounds.width(), bounds.height()});
  } else if (moved) {
    if (!needsLayout_) {
      needsLayout_ = true;
      layoutForScrollOnly().push_back(this);
      markAncestorsForLayout();
    }
    redrawMovedContent(*this, {from.x - bounds.x(), from.y - bounds.y()});
  }
}

void View::setCenter(Point c) {
  setFrame({c.x - frame_.width() / 2, c.y - frame_.height() / 2, frame_.width(), frame_.height()});
}

namespace {
// One axis of autoresizing: the flexible parts share the change in proportion to their sizes.
void resizeAxis(double& pos, double& len, double oldSuper, double newSuper, bool flexLow, bool flexLen, bool flexHigh) {
  const double delta = newSuper - oldSuper;
  if (delta == 0 || (!flexLow && !flexLen && !flexHigh)) return;
  const double high = oldSuper - pos - len;
  double total = (flexLow ? pos : 0) + (flexLen ? len : 0) + (flexHigh ? high : 0);
  const int parts = (flexLow ? 1 : 0) + (flexLen ? 1 : 0) + (flexHigh ? 1 : 0);
  auto share = [&](double part) { return total > 0 ? delta * part / total : delta / parts; };
  if (flexLow) pos += share(pos);
  if (flexLen) len += share(len);
}
}  // namespace

void View::resizeSubviews(Size old) {
  for (auto& child : subviews_) {
    const unsigned m = child->autoresizing_;
    if (m == Autoresizing::None) continue;
    Rect f = child->frame_;
    resizeAxis(f.origin.x, f.size.width, old.width, frame_.width(), m & Autoresizing::FlexibleLeftMargin,
               m & Autoresizing::FlexibleWidth, m & Autoresizing::FlexibleRightMargin);
    resizeAxis(f.origin.y, f.size.height, old.height, frame_.height(), m & Autoresizing::FlexibleTopMargin,
               m & Autoresizing::FlexibleHeight, m & Autoresizing::FlexibleBottomMargin);
    child->setFrame(f);
  }
}

// ---- the tree ---------------------------------------------------------------------------------

void View::addSubview(std::shared_ptr<View> view) { attach(std::move(view), subviews_.size()); }

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) { attach(std::move(view), index); }

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == sibling; });
  std::size_t index = it == subviews_.end() ? subviews_.size() : static_cast<std::size_t>(it - subviews_.begin()) + 1;
  if (view && view->superview_ == this) {
    // Moving within the same parent: account for the view's own slot.
    auto own = std::find(subviews_.begin(), subviews_.end(), view);
    if (own - subviews_.begin() < static_cast<std::ptrdiff_t>(index)) --index;
  }
  attach(std::move(view), index);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == sibling; });
  std::size_t index = it == subviews_.end() ? 0 : static_cast<std::size_t>(it - subviews_.begin());
  if (view && view->superview_ == this) {
    auto own = std::find(subviews_.begin(), subviews_.end(), view);
    if (own - subviews_.begin() < static_cast<std::ptrdiff_t>(index)) --index;
  }
  attach(std::move(view), index);
}

void View::attach(std::shared_ptr<View> view, std::size_t index) {
  // A view inside its own subtree would make a loop the tree walks never leave.
  if (!view || isDescendantOf(view.get())) return;
  Window* oldWindow = view->window();
  if (view->superview_) view->detachFromSuperview();
  index = std::min(index, subviews_.size());
  View* raw = view.get();
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), std::move(view));
  raw->superview_ = this;
  raw->didMoveToSuperview();
  if (raw->window() != oldWindow) raw->notifyWindowChanged();
  didAddSubview(raw);
  setNeedsLayout();
  if (raw->needsLayout_ || raw->childNeedsLayout_) {
    childNeedsLayout_ = true;
    markAncestorsForLayout();
  }
  ui::requestRedraw();
}

void View::detachFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  parent->willRemoveSubview(this);
  auto self =
      std::find_if(parent->subviews_.begin(), parent->subviews_.end(), [&](auto& v) { return v.get() == this; });
  std::shared_ptr<View> keep;  // the parent may hold the last reference
  if (self != parent->subviews_.end()) {
    keep = *self;
    parent->subviews_.erase(self);
  }
  superview_ = nullptr;
  parent->setNeedsLayout();
  ui::requestRedraw();
}

void View::removeFromSuperview() {
  if (!superview_) return;
  auto keep = shared_from_this();
  const bool hadWindow = window() != nullptr;
  detachFromSuperview();
  didMoveToSuperview();
  if (hadWindow) notifyWindowChanged();
}

void View::notifyWindowChanged() {
  if (!window()) {
    // A responder that leaves the screen gives up the focus.
    auto* focused = dynamic_cast<View*>(Responder::firstResponder());
    if (focused && focused->isDescendantOf(this)) focused->resignFirstResponder();
  }
  didMoveToWindow();
  for (auto& child : subviews_) child->notifyWindowChanged();
}

void View::bringSubviewToFront(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  auto keep = *it;
  subviews_.erase(it);
  subviews_.push_back(std::move(keep));
  ui::requestRedraw();
}

void View::sendSubviewToBack(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  auto keep = *it;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), std::move(keep));
  ui::requestRedraw();
}

bool View::isDescendantOf(const View* view) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == view) return true;
  return false;
}

Window* View::window() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  return dynamic_cast<Window*>(const_cast<View*>(v));
}

View* View::viewWithTag(int tag) const {
  if (tag_ == tag) return const_cast<View*>(this);
  for (auto& child : subviews_)
    if (View* found = child->viewWithTag(tag)) return found;
  return nullptr;
}

// ---- appearance -------------------------------------------------------------------------------

void View::watchVisibility(bool on) {
  auto& watchers = visibilityWatchers();
  const bool watching = std::find(watchers.begin(), watchers.end(), this) != watchers.end();
  if (on && !watching) watchers.push_back(this);
  if (!on && watching) std::erase(watchers, this);
}

bool View::isShownInWindow() const {
  for (const View* v = this; v; v = v->superview_) {
    if (v->hidden_) return false;
    if (!v->superview_) return dynamic_cast<const Window*>(v) != nullptr;
  }
  return false;
}

void View::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  if (hidden) {
    if (auto* r = Responder::firstResponder()) {
      auto* v = dynamic_cast<View*>(r);
      if (v && v->isDescendantOf(this)) r->resignFirstResponder();
    }
  }
  // A copy: a watcher may stop watching from its hook.
  for (View* watcher : std::vector(visibilityWatchers()))
    if (watcher->isDescendantOf(this)) watcher->visibilityChanged();
  ui::requestRedraw();
}

void View::setAlpha(double alpha) {
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (alpha == alpha_) return;
  const double old = alpha_;
  alpha_ = alpha;
  ui::Animator::shared().alphaChanged(*this, old, alpha);
  ui::requestRedraw();
}

void View::setBackgroundColor(const Color& c) {
  background_ = c;
  ui::requestRedraw();
}

void View::setBackgroundPattern(const Image& picture) {
  auto& x = ensureExtras();
  x.pattern = picture;
  x.hasPattern = true;
  ui::requestRedraw();
}

void View::clearBackgroundPattern() {
  if (extras_) extras_->hasPattern = false;
  ui::requestRedraw();
}

void View::setClipsToBounds(bool clips) {
  clips_ = clips;
  ui::requestRedraw();
}

void View::setTransform(const AffineTransform& t) {
  if (t == transform_) return;
  const AffineTransform old = transform_;
  transform_ = t;
  ui::Animator::shared().transformChanged(*this, old, t);
  ui::requestRedraw();
}

void View::setCornerRadius(double r) {
  cornerRadius_ = r;
  ui::requestRedraw();
}

void View::setBorderWidth(double w) {
  borderWidth_ = w;
  ui::requestRedraw();
}

void View::setBorderColor(const Color& c) {
  borderColor_ = c;
  ui::requestRedraw();
}

void View::setMask(const Image& picture) {
  auto& x = ensureExtras();
  x.mask = picture;
  x.hasMask = true;
  ui::requestRedraw();
}

void View::clearMask() {
  if (extras_) extras_->hasMask = false;
  ui::requestRedraw();
}

// ---- layout and drawing ------------------------------------------------------------------------

void View::markAncestorsForLayout() {
  for (View* v = superview_; v && !v->childNeedsLayout_; v = v->superview_) v->childNeedsLayout_ = true;
  ui::scheduleLayoutPass();
}

void View::setNeedsLayout() {
  std::erase(layoutForScrollOnly(), this);
  if (needsLayout_) return;
  needsLayout_ = true;
  markAncestorsForLayout();
}

void View::layoutIfNeeded() {
  if (needsLayout_) {
    needsLayout_ = false;
    // After a scroll alone the move has asked for what it shows, and what the layout changes asks
    // for its own: drawing the whole screen again would undo the scroll's saving.
    const bool redraw = std::erase(layoutForScrollOnly(), this) == 0;
    if (controller_) controller_->viewWillLayoutSubviews();
    layoutSubviews();
    if (redraw) ui::requestRedraw();
  }
  if (!childNeedsLayout_) return;
  childNeedsLayout_ = false;
  // Layout may add or remove subviews: walk a copy.
  auto children = subviews_;
  for (auto& child : children)
    if (child->needsLayout_ || child->childNeedsLayout_) child->layoutIfNeeded();
}

namespace {
// What a view's redraw needs of the screen: nothing when it does not show (in no window, or under a
// hidden or transparent view, or clipped away), else an area that holds all its drawing.
struct RedrawArea {
  bool shows = false;
  bool wholeScreen = false;
  Rect onScreen;
};

// A view's own drawing may spill past its bounds (a picture centred in a smaller view): only a view
// that clips holds it. So the area is the visible part of the nearest clipping view of the chain,
// or of the window. A transform or a running animation moves what is drawn away from the model's
// frames: the whole screen then.
RedrawArea redrawAreaOf(const View& view) {
  const View* top = &view;
  const View* holder = nullptr;
  bool transformed = false;
  for (const View* v = &view; v; v = v->superview()) {
    if (v->isHidden() || v->alpha() <= 0.004) return {};
    transformed = transformed || !v->transform().isIdentity();
    if (!holder && v->clipsToBounds()) holder = v;
    top = v;
  }
  const auto* window = dynamic_cast<const Window*>(top);
  if (!window) return {};
  if (transformed || ui::Animator::shared().hasAny()) return {true, true, {}};
  Rect area = (holder ? holder : window)->bounds();
  area = (holder ? holder : window)->convertRectTo(area, nullptr);
  for (const View* v = holder ? holder->superview() : nullptr; v && v != window; v = v->superview())
    if (v->clipsToBounds()) area = area.intersected(v->convertRectTo(v->bounds(), nullptr));
  // Window points to screen points: the window's frame is its place on the screen.
  const Rect w = window->frame();
  area = area.offsetBy(w.x() - window->bounds().x(), w.y() - window->bounds().y()).intersected(w);
  if (area.isEmpty()) return {};
  return {true, false, area};
}

// A strip drawn over a scroll's top or bottom edge (a notice across it) keeps its content from
// moving as pixels there alone: the rest of the area moves, and the band is drawn again, but for
// the rows an opaque strip hides, whose pixels the move does not change.
struct SplitMove {
  Rect drawnAgain[2];
  Rect moved;
};
std::optional<SplitMove> movingBelowOrAbove(const View& view, const Rect& area) {
  const auto over = ui::bandDrawnOver(view, area);
  if (!over) return std::nullopt;
  const Rect& band = over->band;
  // A pixel apart from the pixels the band's redraw asks for (a pixel past its edge): a region of
  // one rectangle, and no redraw touching the strip that comes into view.
  const double top = band.minY() <= area.minY() ? std::ceil(band.maxY()) + 1 : area.minY();
  const double bottom = band.minY() <= area.minY() ? area.maxY() : std::floor(band.minY()) - 1;
  const Rect rest{area.x(), top, area.width(), bottom - top};
  if (rest.isEmpty() || !ui::contentMovesAsPixels(view, rest)) return std::nullopt;
  return SplitMove{{over->drawnAgain[0], over->drawnAgain[1]}, rest};
}

// The content moved within the view: what shows of it is in the view's area (it clips) or in its
// nearest clipping ancestor's. Where the content is all that shows there, its pixels move and only
// the strip that came into view is drawn; else the area is drawn again, not the whole screen.
void redrawMovedContent(const View& view, Point shift) {
  const RedrawArea area = redrawAreaOf(view);
  if (!area.shows) return;
  if (area.wholeScreen)
    ui::requestRedraw();
  else if (ui::contentMovesAsPixels(view, area.onScreen))
    ui::moveScreenArea(area.onScreen, shift);
  else if (const auto band = movingBelowOrAbove(view, area.onScreen)) {
    // The band first: a redraw asked for after the move would have the strip that came into view
    // beside the band drawn in the paint, waiting for the move.
    for (const Rect& part : band->drawnAgain)
      if (!part.isEmpty()) ui::requestRedraw(part);
    ui::moveScreenArea(band->moved, shift);
  } else {
    ui::requestRedraw(area.onScreen);
  }
}
}  // namespace

void View::setNeedsDisplay() {
  // A view that is not on screen asks for no frame: a loading mark still turning in a recycled cell
  // would otherwise redraw the screen for ever.
  const RedrawArea area = redrawAreaOf(*this);
  if (!area.shows) return;
  if (area.wholeScreen)
    ui::requestRedraw();
  else
    ui::requestRedraw(area.onScreen);
}

void ui::redrawPartOf(const View& view, const Rect& rect) {
  const RedrawArea area = redrawAreaOf(view);
  if (!area.shows) return;
  if (area.wholeScreen) return ui::requestRedraw();
  const Window* w = view.window();
  const Rect inWindow = view.convertRectTo(rect, nullptr);
  const Rect onScreen = inWindow.offsetBy(w->frame().x() - w->bounds().x(), w->frame().y() - w->bounds().y());
  const Rect shown = onScreen.intersected(area.onScreen);
  if (!shown.isEmpty()) ui::requestRedraw(shown);
}

void View::draw(Painter&, const Rect&) {}

void View::sizeToFit() {
  const Size s = sizeThatFits(frame_.size);
  setFrame({frame_.origin, s});
}

// ---- coordinates ------------------------------------------------------------------------------

namespace {
// From a view's own coordinates to its superview's.
Point toParent(const View& v, Point p) {
  const Rect f = v.frame();
  const Rect b = v.bounds();
  Point q{p.x - b.x(), p.y - b.y()};
  const AffineTransform t = v.transform();
  if (!t.isIdentity()) {
    const Point c{f.width() / 2, f.height() / 2};
    const Point r = t.apply({q.x - c.x, q.y - c.y});
    q = {r.x + c.x, r.y + c.y};
  }
  return {q.x + f.x(), q.y + f.y()};
}

Point fromParent(const View& v, Point p) {
  const Rect f = v.frame();
  const Rect b = v.bounds();
  Point q{p.x - f.x(), p.y - f.y()};
  const AffineTransform t = v.transform();
  if (!t.isIdentity()) {
    const Point c{f.width() / 2, f.height() / 2};
    const Point r = t.inverted().apply({q.x - c.x, q.y - c.y});
    q = {r.x + c.x, r.y + c.y};
  }
  return {q.x + b.x(), q.y + b.y()};
}
}  // namespace

Point View::convertPointTo(Point p, const View* to) const {
  // Up to the window (the root's frame is its place on the screen; windows are at the origin).
  for (const View* v = this; v->superview_; v = v->superview_) p = toParent(*v, p);
  return to ? to->convertPointFrom(p, nullptr) : p;
}

Point View::convertPointFrom(Point p, const View* from) const {
  if (from) p = from->convertPointTo(p, nullptr);
  std::vector<const View*> chain;
  for (const View* v = this; v->superview_; v = v->superview_) chain.push_back(v);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = fromParent(**it, p);
  return p;
}

namespace {
// The bounding box of a rectangle's corners mapped by `map`.
template <class Map>
Rect mapRect(const Rect& r, Map map) {
  const Point a = map(r.origin);
  const Point b = map(Point{r.maxX(), r.maxY()});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}
}  // namespace

Rect View::convertRectTo(const Rect& r, const View* to) const {
  return mapRect(r, [&](Point p) { return convertPointTo(p, to); });
}

Rect View::convertRectFrom(const Rect& r, const View* from) const {
  return mapRect(r, [&](Point p) { return convertPointFrom(p, from); });
}

// ---- events -----------------------------------------------------------------------------------

bool View::pointInside(Point p) const { return bounds().contains(p); }

View* View::hitTest(Point p) {
  if (hidden_ || !interactive_ || alpha_ < 0.01) return nullptr;
  if (!pointInside(p)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View* child = it->get();
    if (View* hit = child->hitTest(fromParent(*child, p))) return hit;
  }
  return this;
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> g) {
  if (!g) return;
  g->attach(this);
  ensureExtras().recognizers.push_back(std::move(g));
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
  if (!extras_) return;
  auto& list = extras_->recognizers;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& r) { return r.get() == g; });
  if (it == list.end()) return;
  (*it)->attach(nullptr);
  list.erase(it);
}

std::vector<std::shared_ptr<GestureRecognizer>> View::gestureRecognizers() const {
  return extras_ ? extras_->recognizers : std::vector<std::shared_ptr<GestureRecognizer>>{};
}

Responder* View::nextResponder() const {
  if (controller_) return controller_;
  return superview_;
}

// ---- animations --------------------------------------------------------------------------------

void View::animate(double seconds, const std::function<void()>& changes, std::function<void(bool)> completion) {
  animate(seconds, 0, AnimationCurve::EaseInOut, changes, std::move(completion));
}

void View::animate(double seconds, double delay, AnimationCurve curve, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
  ui::Animator::shared().run(seconds, delay, curve, changes, std::move(completion));
}

void View::animate(const LifeGuard& owner, double seconds, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
  animate(owner, seconds, 0, AnimationCurve::EaseInOut, changes, std::move(completion));
}

void View::animate(const LifeGuard& owner, double seconds, double delay, AnimationCurve curve,
                   const std::function<void()>& changes, std::function<void(bool)> completion) {
  std::function<void(bool)> bound;
  if (completion) {
    bound = [alive = owner.token(), completion = std::move(completion)](bool finished) {
      if (alive.alive()) completion(finished);
    };
  }
  animate(seconds, delay, curve, changes, std::move(bound));
}

bool View::animationsInstant() { return ui::Animator::shared().instant(); }
void View::setAnimationsInstant(bool instant) { ui::Animator::shared().setInstant(instant); }

void View::addBounceAnimation(const std::string& key, Point offset, double seconds, int repeats) {
  ui::Animator::shared().addBounce(*this, key, offset, seconds, repeats);
}

void View::removeAllAnimations() { ui::Animator::shared().removeAll(*this); }

std::vector<std::string> View::animationKeys() const { return ui::Animator::shared().keys(*this); }

// ---- dumps ------------------------------------------------------------------------------------

std::string formatPoints(double v) {
  // Two decimals with the trailing zeros cut: no conversion to an integer, which a NaN, an infinity
  // or a huge value would make undefined.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

std::string View::className() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  const auto colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

void View::describe(std::string&) const {}

void View::dumpInto(std::string& out, int depth) const {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += className();
  out += " (" + formatPoints(frame_.x()) + "," + formatPoints(frame_.y()) + " " + formatPoints(frame_.width()) + "x" +
         formatPoints(frame_.height()) + ")";
  if (tag_ != 0) out += " tag=" + std::to_string(tag_);
  describe(out);
  if (extras_ && extras_->hasPattern) ui::dumpPicture(out, "pattern", extras_->pattern);
  if (alpha_ != 1) out += " alpha=" + formatPoints(alpha_);
  if (hidden_) out += " hidden";
  out += '\n';
  for (auto& child : subviews_) {
    if (!dumpsSubview(child.get())) continue;
    if (flattensSubviewInDump(child.get())) {
      for (auto& grandchild : child->subviews_) grandchild->dumpInto(out, depth + 1);
    } else {
      child->dumpInto(out, depth + 1);
    }
  }
}

std::string View::dumpTree() const {
  // Layout can ask for more layout (a view that sizes its children): settle first.
  for (int pass = 0; pass < 8 && (needsLayout_ || childNeedsLayout_); ++pass) const_cast<View*>(this)->layoutIfNeeded();
  std::string out;
  dumpInto(out, 0);
  return out;
}

}  // namespace kit

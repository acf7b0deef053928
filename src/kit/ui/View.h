#pragma once
// kit::View: a rectangle in a tree of views. Views are plain C++ objects drawn by the kit itself
// (no platform widget per view), so thousands of them stay cheap. A view is shared: its superview
// holds it, and so may the controller that made it. Views belong to the main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/LifeGuard.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/Painter.h"
#include "kit/ui/Responder.h"

namespace kit {

class Image;
class GestureRecognizer;
class ViewController;
class Window;

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

namespace Autoresizing {
inline constexpr unsigned None = 0;
inline constexpr unsigned FlexibleLeftMargin = 1u << 0;
inline constexpr unsigned FlexibleWidth = 1u << 1;
inline constexpr unsigned FlexibleRightMargin = 1u << 2;
inline constexpr unsigned FlexibleTopMargin = 1u << 3;
inline constexpr unsigned FlexibleHeight = 1u << 4;
inline constexpr unsigned FlexibleBottomMargin = 1u << 5;
inline constexpr unsigned FlexibleSize = FlexibleWidth | FlexibleHeight;
}  // namespace Autoresizing

class View : public Responder, public std::enable_shared_from_this<View> {
 public:
  explicit View(const Rect& frame = {});
  ~View() override;

  // Geometry. The frame is in the superview's coordinates and ignores the transform; the bounds'
  // origin is the scroll offset of the content.
  Rect frame() const { return frame_; }
  void setFrame(const Rect& frame);
  Rect bounds() const { return {boundsOrigin_, frame_.size}; }
  void setBounds(const Rect& bounds);
  Point center() const { return frame_.center(); }
  void setCenter(Point c);

  // The tree.
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(std::shared_ptr<View> view);
  void insertSubview(std::shared_ptr<View> view, std::size_t index);
  void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
  void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  bool isDescendantOf(const View* view) const;
  Window* window() const;

  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // This view or the first descendant (depth first, in subview order) with the tag.
  View* viewWithTag(int tag) const;

  // Appearance.
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  // In a window, with neither this view nor a view above it hidden.
  bool isShownInWindow() const;
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  Color backgroundColor() const { return background_; }
  void setBackgroundColor(const Color& c);
  // A picture repeated over the whole view behind its content (a pattern colour).
  void setBackgroundPattern(const Image& picture);
  void clearBackgroundPattern();
  bool clipsToBounds() const { return clips_; }
  void setClipsToBounds(bool clips);
  bool isUserInteractionEnabled() const { return interactive_; }
  void setUserInteractionEnabled(bool on) { interactive_ = on; }
  AffineTransform transform() const { return transform_; }
  void setTransform(const AffineTransform& t);  // applied about the view's centre
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double r);
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double w);
  Color borderColor() const { return borderColor_; }
  void setBorderColor(const Color& c);
  // Only the parts where the picture (stretched over the bounds) is opaque are shown.
  void setMask(const Image& picture);
  void clearMask();

  // How the view follows its superview's size changes (flexible margins, width, height).
  void setAutoresizingMask(unsigned mask) { autoresizing_ = mask; }
  unsigned autoresizingMask() const { return autoresizing_; }

  // Layout and drawing.
  void setNeedsLayout();
  void layoutIfNeeded();
  bool needsLayoutPass() const { return needsLayout_ || childNeedsLayout_; }
  virtual void layoutSubviews() {}
  void setNeedsDisplay();
  // Custom drawing, in bounds coordinates, before the subviews are drawn over it.
  virtual void draw(Painter& painter, const Rect& dirty);
  // Whether draw() covers all of its bounds with opaque pixels: its background is then not drawn
  // under it, where it could not show.
  virtual bool drawingHidesBackground() const { return false; }
  // Drawing over the subviews (scroll indicators), in bounds coordinates.
  virtual void drawAfterSubviews(Painter&) {}
  virtual Size sizeThatFits(Size /*available*/) const { return frame_.size; }
  void sizeToFit();

  // Coordinates.
  Point convertPointTo(Point p, const View* to) const;  // to == nullptr: window coordinates
  Point convertPointFrom(Point p, const View* from) const;
  Rect convertRectTo(const Rect& r, const View* to) const;
  Rect convertRectFrom(const Rect& r, const View* from) const;

  // Events.
  virtual bool pointInside(Point p) const;
  // The deepest visible, interactive view under `p` (in this view's coordinates), or nullptr.
  virtual View* hitTest(Point p);
  void addGestureRecognizer(std::shared_ptr<GestureRecognizer> g);
  void removeGestureRecognizer(const GestureRecognizer* g);
  std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers() const;
  Responder* nextResponder() const override;

  // Animations of frame, alpha and transform changed inside `changes`. The model values change at
  // once; what is drawn moves there over `seconds`. Under tests (offscreen) animations are instant and
  // `completion` runs before animate() returns.
  static void animate(double seconds, const std::function<void()>& changes,
                      std::function<void(bool finished)> completion = {});
  static void animate(double seconds, double delay, AnimationCurve curve, const std::function<void()>& changes,
                      std::function<void(bool finished)> completion = {});
  // The same, with the completion dropped once `owner` is gone.
  static void animate(const LifeGuard& owner, double seconds, const std::function<void()>& changes,
                      std::function<void(bool finished)> completion);
  static void animate(const LifeGuard& owner, double seconds, double delay, AnimationCurve curve,
                      const std::function<void()>& changes, std::function<void(bool finished)> completion);
  static bool animationsInstant();
  static void setAnimationsInstant(bool instant);
  // A presentation-only shake of the view's position (the model stays put): moves by `offset` and
  // back over 2 x `seconds`, `repeats` times.
  void addBounceAnimation(const std::string& key, Point offset, double seconds, int repeats = 1);
  void removeAllAnimations();
  std::vector<std::string> animationKeys() const;

  // Tests and people.
  // One line per view: class, frame, tag, text, picture names, alpha (when not 1), hidden,
  // selected; two spaces of indent per level. Lays the tree out first.
  std::string dumpTree() const;
  // Renders the view and its subviews to a PNG at the screen's scale. False when it cannot be written.
  bool snapshot(const std::string& path) const;
  // Renders the view and its subviews into a new picture of the view's size (one pixel a point).
  Image renderImage() const;

  // The controller whose root view this is, if any.
  ViewController* viewController() const { return controller_; }
  const LifeGuard& lifeGuard() const { return lifeGuard_; }

  // Internal: everything that only the kit's own drawing and animation code needs.
  struct Extras;
  Extras* extras() const { return extras_.get(); }
  Extras& ensureExtras();
  void setViewController(ViewController* vc) { controller_ = vc; }
  // Name of the class for dumps ("Label", "MainCookView").
  std::string className() const;
  // Appends " key=value" details for dumpTree (text, picture name, selected ...).
  virtual void describe(std::string& out) const;
  // Whether dumpTree lists this subview (views hide their own internal parts).
  virtual bool dumpsSubview(const View*) const { return true; }
  // Whether dumpTree lists this subview's subviews in its place (a cell's content view).
  virtual bool flattensSubviewInDump(const View*) const { return false; }

 protected:
  virtual void didMoveToWindow() {}
  // While watched (watchVisibility), called after this view or a view above it was hidden or shown
  // again: a view that runs a timer while it shows (a spinner) stops and starts it here and in
  // didMoveToWindow. Watching costs every setHidden a look at the watchers, so watch only while the
  // timer is wanted.
  virtual void visibilityChanged() {}
  void watchVisibility(bool on);
  virtual void didMoveToSuperview() {}
  virtual void willRemoveSubview(View*) {}
  virtual void didAddSubview(View*) {}

 private:
  void attach(std::shared_ptr<View> view, std::size_t index);
  void detachFromSuperview();
  void notifyWindowChanged();
  void dumpInto(std::string& out, int depth) const;
  void markAncestorsForLayout();
  void resizeSubviews(Size old);

  Rect frame_;
  Point boundsOrigin_;
  View* superview_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  ViewController* controller_ = nullptr;
  int tag_ = 0;
  unsigned autoresizing_ = 0;
  bool hidden_ = false;
  bool clips_ = false;
  bool interactive_ = true;
  bool needsLayout_ = true;
  bool childNeedsLayout_ = false;
  double alpha_ = 1;
  Color background_ = Color::clear();
  AffineTransform transform_;
  double cornerRadius_ = 0;
  double borderWidth_ = 0;
  Color borderColor_ = Color::black();
  std::unique_ptr<Extras> extras_;
  LifeGuard lifeGuard_;
};

// Formats a number the way dumps show it: integers without decimals, others with up to 2.
std::string formatPoints(double v);

}  // namespace kit

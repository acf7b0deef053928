/*
 * Keeps a stack of screens, shows the last one beneath a bar, and slides between them. Each change
 * edits stack_ first and then calls transition(), which hands the bar its new items, settles the
 * tab bar and moves the two views inside container_. The bar rebuilds its buttons and title from
 * the top item and the one below it, and a tap on its back button returns through onBack to
 * popViewController(). All of it works before the view is loaded: the stack and bar are kept up to
 * date, and loadView() shows whatever is on top by then.
 */
#include "kit/ui/NavigationController.h"

#include <algorithm>

#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ContainerView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ScreenChange.h"
#include "kit/ui/TabBarController.h"

namespace kit {
namespace {
constexpr double kPushSeconds = 0.35;
constexpr double kBarMargin = 5;

// The default back button: a pointed button with the previous screen's title.
class BackButton : public Button {
 public:
  explicit BackButton(const std::string& title) {
    setTitle(title);
    titleLabel().setFont(Font::boldSystem(12));
    // The 24 points leave room for the point and the margins: a title 40 wide gives a button of
    // 64, while one 20 wide would give 44 and is raised to 50.
    const double w = std::max(50.0, measureText(title, Font::boldSystem(12)).width + 24);
    setFrame({0, 0, w, 30});
    setContentEdgeInsets({0, 8, 0, 0});
  }
  void draw(Painter& p, const Rect&) override {
    const Rect b = bounds();
    // The outline starts at the tip, halfway up the left edge, slopes out to x = 10, and rounds
    // both right corners with a radius of 5.
    Path shape;
    shape.moveTo({0, b.midY()})
        .lineTo({10, 0})
        .lineTo({b.maxX() - 5, 0})
        .arcTo({b.maxX(), 0}, {b.maxX(), 5}, 5)
        .lineTo({b.maxX(), b.maxY() - 5})
        .arcTo({b.maxX(), b.maxY()}, {b.maxX() - 5, b.maxY()}, 5)
        .lineTo({10, b.maxY()})
        .close();
    p.setFillColor(Color::black().withAlpha(isHighlighted() ? 0.4 : 0.2));
    p.fillPath(shape);
    p.setStrokeColor(Color::black().withAlpha(0.35));
    p.strokePath(shape);
  }
};
}  // namespace

// ---- the bar ----------------------------------------------------------------------------------

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {}

namespace {
Image& defaultBackground() {
  static Image* image = new Image();  // process lifetime: bars are drawn until the very end
  return *image;
}
}  // namespace

void NavigationBar::setDefaultBackgroundImage(const Image& image) {
  defaultBackground() = image;
  ui::requestRedraw();
}

void NavigationBar::setBackgroundImage(const Image& image) {
  background_ = image;
  // A null image that still has a name counts as set, so draw() then passes over the shared
  // default and paints the tint.
  hasBackground_ = !image.isNull() || !imageName(image).empty();
  setNeedsDisplay();
}

void NavigationBar::setItems(std::vector<NavigationItem*> items) {
  items_ = std::move(items);
  // The handler holds the bar weakly, so an item that outlives the bar changes without effect. The
  // bar must already be owned by a shared_ptr here, or the weak pointer is empty and changes never
  // reach it.
  auto weak = std::weak_ptr<View>(weak_from_this());
  for (NavigationItem* item : items_) {
    item->onChange = [weak] {
      if (auto bar = weak.lock()) static_cast<NavigationBar&>(*bar).rebuild();
    };
  }
  rebuild();
}

// Starts from nothing each time, so no button or title of an earlier top item stays behind; an
// empty stack leaves a bare bar.
void NavigationBar::rebuild() {
  for (View* v : {left_.get(), right_.get(), title_.get()})
    if (v) v->removeFromSuperview();
  left_.reset();
  right_.reset();
  title_.reset();
  if (items_.empty()) return;
  NavigationItem& top = *items_.back();
  // Left: the screen's own item, else a back button to the screen below.
  if (top.leftBarButtonItem()) {
    left_ = top.leftPtr()->barView();
  } else if (items_.size() > 1 && !top.hidesBackButton()) {
    NavigationItem& below = *items_[items_.size() - 2];
    if (below.backBarButtonItem() && below.backBarButtonItem()->customView()) {
      // A custom view goes in as it is; only the BackButton made below is wired to onBack.
      left_ = below.backBarButtonItem()->barView();
    } else {
      const std::string title = below.backBarButtonItem() ? below.backBarButtonItem()->title()
                                : below.title().empty()   ? "返回"
                                                          : below.title();
      auto back = std::make_shared<BackButton>(title);
      back->addAction(ControlEvent::TouchUpInside, lifeGuard(), [this](Control&) {
        // Looked up at the tap, not when the button is made, so onBack may be set or replaced
        // later.
        if (onBack) onBack();
      });
      left_ = back;
    }
  }
  if (top.rightBarButtonItem()) right_ = top.rightPtr()->barView();
  title_ = top.titleViewPtr();
  if (!title_ && !top.title().empty()) {
    auto label = std::make_shared<Label>();
    label->setText(top.title());
    label->setFont(Font::boldSystem(20));
    label->setTextColor(Color::white());
    label->setShadowColor(Color::black().withAlpha(0.5));
    label->setTextAlignment(TextAlignment::Center);
    // layoutSubviews() reads the title's size from its frame, so the label needs its natural size
    // before it is added.
    label->sizeToFit();
    title_ = label;
  }
  // The title goes in first, so the buttons lie above it where they overlap.
  for (auto& v : {title_, left_, right_})
    if (v) addSubview(v);
  setNeedsLayout();
  layoutIfNeeded();
}

void NavigationBar::layoutSubviews() {
  const Rect b = bounds();
  double leftEdge = 0, rightEdge = b.width();
  if (left_) {
    const Size s = left_->frame().size;
    left_->setFrame({kBarMargin, (b.height() - s.height) / 2, s.width, s.height});
    leftEdge = left_->frame().maxX();
  }
  if (right_) {
    const Size s = right_->frame().size;
    right_->setFrame({b.width() - kBarMargin - s.width, (b.height() - s.height) / 2, s.width, s.height});
    rightEdge = right_->frame().x();
  }
  if (title_) {
    const Size s = title_->frame().size;
    // Centred in the bar unless that would run into a button; then centred in the space left.
    double x = (b.width() - s.width) / 2;
    // In a bar 320 wide with a left button ending at 105 and no right one, a title 200 wide would
    // centre at 60, under the button. It moves to 105 + (320 - 105 - 200) / 2 = 112.5, which is
    // past the minimum of 110.
    if (x < leftEdge + kBarMargin || x + s.width > rightEdge - kBarMargin)
      x = std::max(leftEdge + kBarMargin, leftEdge + (rightEdge - leftEdge - s.width) / 2);
    title_->setFrame({x, (b.height() - s.height) / 2, s.width, s.height});
  }
}

void NavigationBar::draw(Painter& p, const Rect&) {
  const Rect b = bounds();
  // The bar's own picture goes before the shared default; if the one chosen is null, the bar is
  // painted as the tint with a lighter upper half and a dark line along the bottom.
  const Image& picture = hasBackground_ ? background_ : defaultBackground();
  if (!picture.isNull()) {
    p.drawImage(picture, b);
    return;
  }
  p.setFillColor(tint_);
  p.fillRect(b);
  p.setFillColor(Color::white().withAlpha(0.15));
  p.fillRect({0, 0, b.width(), b.height() / 2});
  p.setFillColor(Color::black().withAlpha(0.3));
  p.fillRect({0, b.height() - 1, b.width(), 1});
}

// ---- the controller ---------------------------------------------------------------------------

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  bar_ = std::make_shared<NavigationBar>();
  bar_->onBack = [this] { popViewController(true); };
  if (root) {
    // Has to come before the move below, which leaves root empty.
    addChildViewController(root);
    stack_.push_back(std::move(root));
  }
}

NavigationController::~NavigationController() = default;

ViewController* NavigationController::visibleViewController() const {
  ViewController* top = topViewController();
  if (!top) return nullptr;
  while (top->presentedViewController()) top = top->presentedViewController();
  return top;
}

Rect NavigationController::contentFrame() const {
  // Asked first because view() is for a loaded view here; until then there is no area to give.
  if (!isViewLoaded()) return {};
  const Rect b = const_cast<NavigationController*>(this)->view().bounds();
  if (barHidden_) return b;
  return {0, NavigationBar::kHeight, b.width(), b.height() - NavigationBar::kHeight};
}

void NavigationController::loadView() {
  const Rect frame = Application::shared() ? Application::shared()->applicationFrame() : Screen::bounds();
  auto root = std::make_shared<ui::ContainerView>(Rect{0, 0, frame.width(), frame.height()});
  root->setBackgroundColor(Color::white());
  root->onLayout = [this] { layoutChildren(); };
  container_ = std::make_shared<View>();
  // Screens slide in from and out past the container's edges during a transition; clipping keeps
  // them within the content area.
  container_->setClipsToBounds(true);
  root->addSubview(container_);
  root->addSubview(bar_);
  // Must precede layoutChildren(), which returns at once while no view is loaded.
  setView(root);
  if (auto* top = topViewController()) container_->addSubview(top->viewPtr());
  refreshBar();
  layoutChildren();
}

void NavigationController::layoutChildren() {
  if (!isViewLoaded()) return;
  const Rect b = view().bounds();
  bar_->setFrame({0, 0, b.width(), NavigationBar::kHeight});
  bar_->setHidden(barHidden_);
  container_->setFrame(contentFrame());
  if (auto* top = topViewController(); top && top->isViewLoaded()) {
    const Rect f = top->view().frame();
    // The x is kept rather than set to 0, so a layout in the middle of a slide does not change the
    // screen's sideways place.
    top->view().setFrame({f.x(), 0, container_->frame().width(), container_->frame().height()});
  }
}

// The bar gets raw pointers into the stack's controllers, so this has to follow every change of
// stack_, while the controllers taken off are still held by the caller.
void NavigationController::refreshBar() {
  std::vector<NavigationItem*> items;
  for (auto& vc : stack_) items.push_back(&vc->navigationItem());
  bar_->setItems(std::move(items));
}

void NavigationController::updateTabBar() {
  TabBarController* tabs = tabBarController();
  // Only the navigation controller of the selected tab may decide; one in a tab behind leaves the
  // tab bar alone.
  if (!tabs || tabs->selectedViewController() != this) return;
  bool hide = false;
  // The root's own wish is not asked, and one screen that hides the bar hides it for those above
  // it too: with A, B (hides) and C, the bar stays away on C and returns on popping to A.
  for (std::size_t i = 1; i < stack_.size(); ++i) hide = hide || stack_[i]->hidesBottomBarWhenPushed();
  tabs->setTabBarHidden(hide);
}

// Expects stack_ to be changed already, with `to` on top. `from` may be null, and `forward` picks
// both the direction of the slide and which view lies in front.
void NavigationController::transition(ViewController* from, const std::shared_ptr<ViewController>& to, bool animated,
                                      bool forward) {
  refreshBar();
  updateTabBar();
  if (!isViewLoaded()) return;
  const bool onScreen = isVisible() || view().window() != nullptr;
  // Cleared when nothing can be seen moving, so the appearance calls and the delegate are told
  // what really happens.
  animated = animated && onScreen && !View::animationsInstant();
  if (animated) noteScreenTransition(kPushSeconds);
  const Rect area = container_->bounds();
  auto toView = to->viewPtr();
  auto fromView = from && from->isViewLoaded() ? from->viewPtr() : nullptr;
  if (onScreen) {
    to->beginAppearanceTransition(true, animated);
    if (from) from->beginAppearanceTransition(false, animated);
  }
  if (auto* d = delegate_.get()) d->willShowViewController(*this, *to, animated);
  // With an area 320 wide, a push starts the new view at x = 320 and sends the old one to -160; a
  // pop starts the new one at -160 and sends the old one to 320.
  toView->setFrame(animated ? area.offsetBy(forward ? area.width() : -area.width() / 2, 0) : area);
  if (forward || !fromView)
    container_->addSubview(toView);
  else
    container_->insertSubviewBelow(toView, fromView.get());
  auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
  // The completion block may run after the caller has let go of the popped screen, so it holds
  // both controllers and this one until the slide has ended.
  std::shared_ptr<ViewController> fromKeep = from ? from->shared_from_this() : nullptr;
  View::animate(
      animated ? kPushSeconds : 0, 0, AnimationCurve::EaseInOut,
      [&] {
        toView->setFrame(area);
        if (fromView) fromView->setFrame(area.offsetBy(forward ? -area.width() / 2 : area.width(), 0));
      },
      [self, to, fromKeep, fromView, onScreen, animated](bool) {
        // Another transition may have brought the old screen back on top during the slide; its
        // view must then stay.
        if (fromView && self->topViewController() != fromKeep.get()) fromView->removeFromSuperview();
        // Uses the value taken at the start, so each begin call above gets its matching end call
        // even if the view has left the window since.
        if (onScreen) {
          if (fromKeep) fromKeep->endAppearanceTransition();
          to->endAppearanceTransition();
        }
        if (auto* d = self->delegate_.get()) d->didShowViewController(*self, *to, animated);
      });
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> vc, bool animated) {
  // A controller has one view and one place in the stack, so pushing one that is already there
  // does nothing.
  if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
  // Read before the push, after which the top is the new screen.
  ViewController* from = topViewController();
  addChildViewController(vc);
  stack_.push_back(vc);
  transition(from, vc, animated, true);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  // The root stays: popping with one screen or none returns null.
  if (stack_.size() <= 1) return nullptr;
  auto popped = stack_.back();
  stack_.pop_back();
  transition(popped.get(), stack_.back(), animated, false);
  // Comes after transition(), which still needs the popped controller as the one going out.
  popped->removeFromParentViewController();
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* vc,
                                                                                       bool animated) {
  auto it = std::find_if(stack_.begin(), stack_.end(), [&](auto& c) { return c.get() == vc; });
  // A controller that is not in the stack, or is already on top, leaves nothing to pop.
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  // Bottom first: from A, B, C, D back to A this holds B, C, D. B and C lose their views at once,
  // and D slides out over A.
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
  stack_.erase(it + 1, stack_.end());
  // Only the top screen is seen going; the ones in between just leave.
  for (std::size_t i = 0; i + 1 < popped.size(); ++i)
    if (popped[i]->isViewLoaded()) popped[i]->view().removeFromSuperview();
  transition(popped.back().get(), stack_.back(), animated, false);
  for (auto& p : popped) p->removeFromParentViewController();
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
  if (stack_.empty()) return {};
  return popToViewController(stack_.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated) {
  if (vcs.empty()) return;
  // A shared pointer, so the old top lives on after stack_ is replaced, until transition() has
  // taken its own hold.
  auto from = stack_.empty() ? nullptr : stack_.back();
  for (auto& old : std::vector(stack_)) {
    if (std::find(vcs.begin(), vcs.end(), old) == vcs.end()) {
      // The old top keeps its view for now, as transition() slides it out.
      if (old != from && old->isViewLoaded()) old->view().removeFromSuperview();
      old->removeFromParentViewController();
    }
  }
  stack_ = std::move(vcs);
  for (auto& vc : stack_) addChildViewController(vc);
  if (from != stack_.back())
    transition(from.get(), stack_.back(), animated, true);
  else
    refreshBar();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  if (hidden == barHidden_) return;
  barHidden_ = hidden;
  // Before loading only the flag is kept; loadView() applies it through layoutChildren().
  if (!isViewLoaded()) return;
  View::animate(animated ? 0.2 : 0, [this] { layoutChildren(); });
}

}  // namespace kit

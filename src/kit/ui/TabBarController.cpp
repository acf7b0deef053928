/*
 * Shows one child screen at a time above a row of equally wide buttons. A tap goes from a button
 * through onSelect to userSelected, which asks the delegate and then either pops the shown stack
 * or goes on to showSelected, where the views are swapped. selected_ indexes tabs_ and is -1 when
 * there are no tabs; the bar keeps its own selected flags on its buttons, so a change of selected_
 * has to be passed on to it. Frames come from the root view's layout callback, so hiding the bar
 * only asks for a layout.
 */
#include "kit/ui/TabBarController.h"

#include "kit/ui/Application.h"
#include "kit/ui/ContainerView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"

namespace kit {
namespace {
// A navigation stack without a tab item of its own shows its first screen's.
TabBarItem* tabItemOf(ViewController& vc) {
  auto* nav = dynamic_cast<NavigationController*>(&vc);
  TabBarItem& own = vc.tabBarItem();
  // An image that is null but has a name counts as set, so both are tested before the stack gives
  // up its own item. An empty stack keeps its own item too, as there is no first screen to ask.
  if (nav && own.title.empty() && own.image.isNull() && imageName(own.image).empty() && !nav->viewControllers().empty())
    return &nav->viewControllers().front()->tabBarItem();
  return &own;
}
}  // namespace

// ---- the bar ----------------------------------------------------------------------------------

TabBar::TabBar(const Rect& frame) : View(frame) {}

// Throws the old buttons away and builds one for each item. The item pointers are read here and
// not kept, so a later change to an item needs another call.
void TabBar::setItems(std::vector<TabBarItem*> items, int selected) {
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto b = std::make_shared<Button>();
    b->setTitle(items[i]->title);
    b->titleLabel().setFont(Font::boldSystem(10));
    b->setTitleColor(Color::grey(0.6));
    b->setTitleColor(Color::white(), ControlState::Selected);
    b->setImage(items[i]->image);
    if (!items[i]->selectedImage.isNull() || !imageName(items[i]->selectedImage).empty())
      b->setImage(items[i]->selectedImage, ControlState::Selected);
    b->setSelected(static_cast<int>(i) == selected);
    b->setTag(static_cast<int>(i));
    // Captured by value, because the loop counter is gone when the button is tapped.
    const int index = static_cast<int>(i);
    b->addAction(ControlEvent::TouchUpInside, lifeGuard(), [this, index](Control&) {
      if (onSelect) onSelect(index);
    });
    addSubview(b);
    buttons_.push_back(b);
  }
  setNeedsLayout();
}

// Only repaints the choice and never calls onSelect, so the controller can call it without a loop.
// An index that matches no button, such as -1, leaves them all unselected.
void TabBar::setSelectedIndex(int selected) {
  for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setSelected(static_cast<int>(i) == selected);
}

void TabBar::setBackgroundImage(const Image& image) {
  background_ = image;
  hasBackground_ = true;
  setNeedsDisplay();
}

void TabBar::layoutSubviews() {
  if (buttons_.empty()) return;
  const Rect b = bounds();
  // Five buttons on a bar 320 wide get 64 each, the third starting at 128. The early return above
  // keeps the divisor from being zero.
  const double w = b.width() / static_cast<double>(buttons_.size());
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    buttons_[i]->setFrame({w * static_cast<double>(i), 0, w, b.height()});
}

void TabBar::draw(Painter& p, const Rect&) {
  const Rect b = bounds();
  // A null image set as background falls through to the plain look: a dark fill with a lighter
  // upper half.
  if (hasBackground_ && !background_.isNull()) {
    p.drawImage(background_, b);
    return;
  }
  p.setFillColor(Color::rgb(25, 25, 25));
  p.fillRect(b);
  p.setFillColor(Color::white().withAlpha(0.12));
  p.fillRect({0, 0, b.width(), b.height() / 2});
}

// ---- the controller ---------------------------------------------------------------------------

TabBarController::TabBarController() {
  // The bar and the content view exist before the view is loaded, so tabs can be set and selected
  // first and shown later by loadView.
  bar_ = std::make_shared<TabBar>();
  bar_->onSelect = [this](int i) { userSelected(i); };
  content_ = std::make_shared<View>();
  content_->setClipsToBounds(true);
}

TabBarController::~TabBarController() = default;

void TabBarController::loadView() {
  const Rect frame = Application::shared() ? Application::shared()->applicationFrame() : Screen::bounds();
  auto root = std::make_shared<ui::ContainerView>(Rect{0, 0, frame.width(), frame.height()});
  root->setBackgroundColor(Color::black());
  root->onLayout = [this] {
    const Rect b = view().bounds();
    const bool barShown = bar_->superview() == &view() && !barHidden_;
    // A screen that replaced the bar with its own view places the content itself.
    if (bar_->superview() == &view()) {
      // In a view 480 high the content gets 431 with the bar shown and all 480 with it hidden.
      content_->setFrame({0, 0, b.width(), barShown ? b.height() - TabBar::kHeight : b.height()});
      bar_->setFrame({0, b.height() - TabBar::kHeight, b.width(), TabBar::kHeight});
    }
    // A screen whose view is not loaded is skipped, so that a layout pass does not load it.
    if (auto* vc = selectedViewController(); vc && vc->isViewLoaded()) vc->view().setFrame(content_->bounds());
  };
  // The content starts above the bar, as it was when the screen was made, even if a screen then
  // takes the bar out and lays out its own.
  content_->setFrame({0, 0, frame.width(), frame.height() - TabBar::kHeight});
  bar_->setFrame({0, frame.height() - TabBar::kHeight, frame.width(), TabBar::kHeight});
  root->addSubview(content_);
  root->addSubview(bar_);
  // The root must be set before showSelected, which reaches it through view().
  setView(root);
  showSelected(-1);
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs) {
  for (auto& old : tabs_) {
    if (old->isViewLoaded()) old->view().removeFromSuperview();
    old->removeFromParentViewController();
  }
  tabs_ = std::move(vcs);
  for (auto& vc : tabs_) addChildViewController(vc);
  // The old views are already out and tabs_ holds the new screens, so the old index would name the
  // wrong screen. -1 means that nothing is replaced.
  const int previous = -1;
  selected_ = tabs_.empty() ? -1 : 0;
  std::vector<TabBarItem*> items;
  for (auto& vc : tabs_) items.push_back(tabItemOf(*vc));
  bar_->setItems(std::move(items), selected_);
  if (isViewLoaded()) showSelected(previous);
}

ViewController* TabBarController::selectedViewController() const {
  return selected_ >= 0 && selected_ < static_cast<int>(tabs_.size()) ? tabs_[static_cast<std::size_t>(selected_)].get()
                                                                      : nullptr;
}

// Selects without asking or telling the delegate; that is left to userSelected. Before the view is
// loaded only the number and the bar change.
void TabBarController::setSelectedIndex(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size()) || index == selected_) return;
  const int previous = selected_;
  selected_ = index;
  bar_->setSelectedIndex(selected_);
  if (isViewLoaded()) showSelected(previous);
}

void TabBarController::showSelected(int previous) {
  ViewController* now = selectedViewController();
  ViewController* before = previous >= 0 && previous < static_cast<int>(tabs_.size())
                               ? tabs_[static_cast<std::size_t>(previous)].get()
                               : nullptr;
  const bool onScreen = isVisible();
  if (onScreen) {
    // Both screens hear that the change begins before either view moves, and that it has ended
    // only after the swap. Off screen neither is told.
    if (before) before->beginAppearanceTransition(false, false);
    if (now) now->beginAppearanceTransition(true, false);
  }
  if (before && before->isViewLoaded()) before->view().removeFromSuperview();
  if (now) {
    auto v = now->viewPtr();
    content_->addSubview(v);
    v->setFrame(content_->bounds());
  }
  if (onScreen) {
    if (before) before->endAppearanceTransition();
    if (now) now->endAppearanceTransition();
  }
  // The bar follows what the shown stack asks for.
  if (auto* nav = dynamic_cast<NavigationController*>(now)) {
    // Starts at 1 because the first screen of a stack was not pushed. One screen above it that
    // asks is enough to hide the bar, even when it is not the top one.
    bool hide = false;
    for (std::size_t i = 1; i < nav->viewControllers().size(); ++i)
      hide = hide || nav->viewControllers()[i]->hidesBottomBarWhenPushed();
    setTabBarHidden(hide);
  }
  view().setNeedsLayout();
}

void TabBarController::userSelected(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  ViewController& vc = *tabs_[static_cast<std::size_t>(index)];
  // The delegate can refuse a tap on the shown tab too, which then does not pop its stack.
  if (auto* d = delegate_.get(); d && !d->shouldSelectViewController(*this, vc)) return;
  if (index == selected_) {
    // Tapping the shown tab again goes back to the start of its stack.
    if (auto* nav = dynamic_cast<NavigationController*>(&vc)) nav->popToRootViewController(true);
  } else {
    setSelectedIndex(index);
  }
  // Told after a repeated tap as well as after a real change. The delegate is fetched again
  // because the calls above may have replaced it.
  if (auto* d = delegate_.get()) d->didSelectViewController(*this, vc);
}

void TabBarController::setTabBarHidden(bool hidden) {
  if (barHidden_ == hidden) return;
  barHidden_ = hidden;
  bar_->setHidden(hidden);
  if (isViewLoaded()) view().setNeedsLayout();
}

}  // namespace kit

/*
 * Shows progress in two ways: one overlay for the whole app, and a panel inside a single view. The
 * overlay is one HudView in a process-wide record, reused by each notice. The show calls set its
 * owner, then its centre, then call present, which stops a running timer and puts the view in
 * front on the overlay window. With an owner set, changes of the shown screens queue a check that
 * hides or shows the view without detaching it. Panels share none of this: each is a subview of
 * its host, found again by its type.
 */
#include "kit/ui/ProgressHud.h"

#include <chrono>

#include "kit/EventLoop.h"
#include "kit/Timer.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Dump.h"
#include "kit/ui/Overlay.h"
#include "kit/ui/ScreenChange.h"

namespace kit {
namespace {

// The one full-screen overlay: a dark box with a spinner (or a tick or cross) and a status line.
class HudView : public View {
 public:
  enum class Mark { Spinner, Success, Error };
  HudView() {
    setUserInteractionEnabled(false);
    spinner_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge);
    addSubview(spinner_);
  }

  void show(Point centre, const std::string& status, Mark mark) {
    centre_ = centre;
    status_ = status;
    mark_ = mark;
    if (mark == Mark::Spinner)
      spinner_->startAnimating();
    else
      spinner_->stopAnimating();
    // Both are needed: layoutSubviews works out box_ from the new text, and draw only reads it.
    setNeedsLayout();
    setNeedsDisplay();
  }
  const std::string& status() const { return status_; }
  // The overlay went: its spinner stops with it.
  void dismissed() { spinner_->stopAnimating(); }

  void layoutSubviews() override {
    const Size box = boxSize();
    box_ = {centre_.x - box.width / 2, centre_.y - box.height / 2, box.width, box.height};
    spinner_->setCenter({box_.midX(), box_.y() + 36});
  }

  void draw(Painter& p, const Rect&) override {
    Path path;
    path.addRoundedRect(box_, 10);
    p.setFillColor(Color::black().withAlpha(0.8));
    p.fillPath(path);
    p.setStrokeColor(Color::white());
    p.setLineWidth(3);
    const Point c{box_.midX(), box_.y() + 36};
    if (mark_ == Mark::Success) {
      Path tick;
      tick.moveTo({c.x - 14, c.y}).lineTo({c.x - 4, c.y + 10}).lineTo({c.x + 15, c.y - 12});
      p.strokePath(tick);
    } else if (mark_ == Mark::Error) {
      p.drawLine({c.x - 12, c.y - 12}, {c.x + 12, c.y + 12});
      p.drawLine({c.x + 12, c.y - 12}, {c.x - 12, c.y + 12});
    }
    if (!status_.empty()) {
      p.setFillColor(Color::white());
      p.drawText(status_, {box_.x() + 8, box_.y() + 66, box_.width() - 16, box_.height() - 74}, Font::boldSystem(16),
                 TextAlignment::Center, LineBreakMode::WordWrap, 0);
    }
  }

  void describe(std::string& out) const override {
    if (!status_.empty()) ui::dumpText(out, "status", status_);
  }
  bool dumpsSubview(const View*) const override { return false; }

 private:
  Size boxSize() const {
    if (status_.empty()) return {100, 100};
    // The 66 above the text is the room for the spinner or mark, as in draw. A text measured at
    // 150 by 20 gives a box of 178 by 98, which leaves draw 162 by 24 for it.
    const Size text = measureText(status_, Font::boldSystem(16), {200, 0});
    return {std::max(100.0, text.width + 28), 66 + text.height + 12};
  }

  std::shared_ptr<ActivityIndicator> spinner_;
  std::string status_;
  Point centre_;
  Mark mark_ = Mark::Spinner;
  Rect box_;
};

struct Hud {
  std::shared_ptr<HudView> view = std::make_shared<HudView>();
  // The view whose screen the overlay belongs to (showInView): the overlay shows only while that
  // view is shown in its window, so a screen's notice never stays over the screens opened after it.
  std::weak_ptr<View> owner;
  // Tells an overlay without an owner from one whose owner is gone: owner.lock() is null for both.
  bool owned = false;
  bool ownerSeen = false;  // shown since the overlay came: a screen not yet on shows its notice at once
  bool checkQueued = false;
  Point centre;
  Timer dismissTimer;
  std::vector<std::string> finished;
};

Hud& hud() {
  static Hud* h = new Hud();  // process lifetime: the overlay window outlives static destruction order
  return *h;
}

// Shows the overlay while its owner (if it has one) is shown, hides it otherwise.
void followOwner() {
  Hud& h = hud();
  // Cleared before the early returns, or one skipped check would keep later changes from queuing
  // another.
  h.checkQueued = false;
  if (!h.owned || !h.view->superview()) return;
  const auto owner = h.owner.lock();
  const bool ownerShown = owner && owner->isShownInWindow();
  if (ownerShown) h.ownerSeen = true;
  // An owner that is gone hides the overlay, one not yet seen on screen leaves it showing, and one
  // seen but now off screen hides it until it returns.
  const bool hide = !owner || (h.ownerSeen && !ownerShown);
  if (h.view->isHidden() == hide) return;
  h.view->setHidden(hide);
  ui::overlayChanged();
}

// Once per change of what the window shows, looked at when the change is done.
void watchScreens() {
  // The initialiser of a static runs once, so repeated showInView calls add one listener between
  // them.
  static const bool watching = [] {
    onShownChanged([] {
      Hud& h = hud();
      if (!h.owned || h.checkQueued) return;
      h.checkQueued = true;
      runOnMain(followOwner);
    });
    return true;
  }();
  (void)watching;
}

void setOwner(View* view) {
  Hud& h = hud();
  h.owned = view != nullptr;
  h.ownerSeen = false;
  // Held weakly, so the overlay does not keep a closed screen alive. A view that no shared_ptr
  // manages gives an empty pointer here and counts as gone.
  h.owner = view ? view->weak_from_this() : std::weak_ptr<View>();
  h.view->setHidden(false);
  if (h.owned) watchScreens();
}

void present(const std::string& status, HudView::Mark mark) {
  Hud& h = hud();
  // The timer of an earlier notice would otherwise take down what is presented now.
  h.dismissTimer.stop();
  Window& overlay = ui::overlayWindow();
  h.view->setFrame(overlay.bounds());
  h.view->show(h.centre, status, mark);
  if (h.view->superview() != &overlay)
    overlay.addSubview(h.view);
  else
    overlay.bringSubviewToFront(h.view.get());
  ui::overlayChanged();
}

void finishWith(const std::string& text, HudView::Mark mark, double seconds) {
  // Only the latest notices are kept: the app never clears the log.
  constexpr std::size_t kKeptNotices = 64;
  auto& finished = hud().finished;
  if (finished.size() >= kKeptNotices) finished.erase(finished.begin());
  finished.push_back(text);
  // An outcome is told wherever the user is now, whichever screen waited for it.
  setOwner(nullptr);
  present(text, mark);
  hud().dismissTimer.start(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)), false,
                           [] { ProgressHud::dismiss(); });
}

}  // namespace

namespace ProgressHud {

void show(const std::string& status) {
  setOwner(nullptr);
  hud().centre = ui::screenCentre();
  present(status, HudView::Mark::Spinner);
}

void showInView(View* view, const std::string& status) {
  setOwner(view);
  // Worked out once, so the box does not follow a view that moves later. A null view, or one in no
  // window, gets the screen's centre.
  hud().centre = view && view->window() ? view->convertRectTo(view->bounds(), nullptr).center() : ui::screenCentre();
  present(status, HudView::Mark::Spinner);
  // Notes at once whether the owner is on screen. Without this, an owner that left before the
  // first queued check would not count as seen, and its notice would stay over the next screen.
  followOwner();
}

void setStatus(const std::string& status) {
  if (isVisible()) present(status, HudView::Mark::Spinner);
}

void dismiss() {
  Hud& h = hud();
  h.dismissTimer.stop();
  // The owner stays recorded, but followOwner passes over a view without a superview.
  h.view->removeFromSuperview();
  h.view->dismissed();
  ui::overlayChanged();
}

void dismissWithSuccess(const std::string& text, double seconds) { finishWith(text, HudView::Mark::Success, seconds); }
void dismissWithError(const std::string& text, double seconds) { finishWith(text, HudView::Mark::Error, seconds); }

// An overlay hidden for its owner is still attached, so both tests are needed. While it is hidden,
// setStatus changes nothing.
bool isVisible() { return hud().view->superview() != nullptr && !hud().view->isHidden(); }
std::string currentStatus() { return isVisible() ? hud().view->status() : std::string(); }
const std::vector<std::string>& finishedLog() { return hud().finished; }
void clearFinishedLog() { hud().finished.clear(); }

}  // namespace ProgressHud

// ---- the in-page panel -------------------------------------------------------------------------

std::shared_ptr<ProgressPanel> ProgressPanel::showIn(View* view, bool) {
  if (!view) return nullptr;
  auto panel = std::make_shared<ProgressPanel>(view->bounds());
  auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge);
  spinner->setCenter({view->bounds().midX(), view->bounds().midY() - 8});
  spinner->startAnimating();
  panel->addSubview(spinner);
  view->addSubview(panel);
  return panel;
}

bool ProgressPanel::hideIn(View* view, bool animated) {
  if (!view) return false;
  // Walks a copy of the list, so a removal during hide cannot upset the loop. The first panel
  // found is the one hidden, and true means it was found, not that its fade is over.
  for (auto& v : std::vector(view->subviews())) {
    if (auto* panel = dynamic_cast<ProgressPanel*>(v.get())) {
      panel->hide(animated);
      return true;
    }
  }
  return false;
}

ProgressPanel::ProgressPanel(const Rect& frame) : View(frame) {}

void ProgressPanel::setLabelText(std::string text) {
  label_ = std::move(text);
  setNeedsDisplay();
}

void ProgressPanel::hide(bool animated) {
  // The panel must be owned by a shared_ptr. The completion holds this reference, so the panel
  // outlives the fade even if its host lets go of it.
  auto keep = shared_from_this();
  View::animate(
      animated ? 0.3 : 0, [this] { setAlpha(0); }, [keep](bool) { keep->removeFromSuperview(); });
}

void ProgressPanel::draw(Painter& p, const Rect&) {
  const Rect b = bounds();
  // The top edge stays 45 above the middle, so a label set later makes the box grow downwards and
  // the spinner need not move.
  const Rect box{b.midX() - 60, b.midY() - 45, 120, label_.empty() ? 80.0 : 100.0};
  Path path;
  path.addRoundedRect(box, 8);
  p.setFillColor(Color::black().withAlpha(0.75));
  p.fillPath(path);
  if (!label_.empty()) {
    p.setFillColor(Color::white());
    p.drawText(label_, {box.x() + 6, box.y() + 66, box.width() - 12, 24}, Font::boldSystem(14), TextAlignment::Center);
  }
}

void ProgressPanel::describe(std::string& out) const {
  if (!label_.empty()) ui::dumpText(out, "text", label_);
}

}  // namespace kit

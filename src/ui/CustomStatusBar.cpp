/*
 * Runs the notice as two animations that share one window, one label and one counter. Showing
 * widens the window from nothing to its frame and sets the text when that ends; hiding fades it
 * out, then clears and hides it. Each call first takes a new count in generation_, and an ending
 * acts only while its own count is still the current one.
 */
#include "ui/CustomStatusBar.h"

#include "kit/EventLoop.h"
#include "kit/ui/Application.h"

namespace {

kit::Rect statusBarFrame() {
  kit::Application* app = kit::Application::shared();
  return app ? app->statusBarFrame() : kit::Rect{0, 0, kit::Screen::bounds().width(), 20};
}

}  // namespace

CustomStatusBar& CustomStatusBar::sharedInstance() {
  // Never destroyed: the notice may be asked for until the very end of the process.
  static std::shared_ptr<CustomStatusBar>* const instance = [] {
    auto made = new std::shared_ptr<CustomStatusBar>();
    // The caller waits here, so the pointer is filled before the static is ready and the
    // dereference below finds a window.
    kit::runOnMainAndWait([made] { *made = std::make_shared<CustomStatusBar>(); });
    return made;
  }();
  return **instance;
}

CustomStatusBar::CustomStatusBar(const kit::Rect&) : kit::Window(statusBarFrame()) {
  setWindowLevel(kit::WindowLevel::StatusBar + 1.0);
  setBackgroundColor(kit::Color::black());
  statusMsgLabel_ = std::make_shared<kit::Label>(kit::Rect{10, 0, frame().width() - 20, 20});
  statusMsgLabel_->setTextColor(kit::Color::white());
  statusMsgLabel_->setFont(kit::Font::system(10));
  statusMsgLabel_->setTextAlignment(kit::TextAlignment::Left);
  addSubview(statusMsgLabel_);
}

void CustomStatusBar::showStatusMessage(const std::string& message) {
  const std::uint64_t shown = ++generation_;
  shownLog_.push_back(message);
  removeAllAnimations();  // an opening or a fade still running ends here, and its end changes nothing
  setHidden(false);
  setAlpha(1.0);
  statusMsgLabel_->setText("");
  const kit::Rect full = frame();
  // The full frame is read first because this line overwrites it with width 0, and the animation
  // needs it as its target.
  setFrame({full.origin, {0, full.height()}});
  kit::View::animate(
      lifeGuard(), kOpenSeconds, [this, full] { setFrame(full); },
      [this, shown, message](bool) {
        // If hide() comes before the strip is open, the count has gone from 1 to 2 and the text
        // stays empty.
        if (shown == generation_) statusMsgLabel_->setText(message);
      });
}

void CustomStatusBar::hide() {
  const std::uint64_t hidden = ++generation_;
  removeAllAnimations();
  setAlpha(1.0);
  kit::View::animate(
      lifeGuard(), kFadeSeconds, [this] { setAlpha(0.0); },
      [this, hidden](bool) {
        if (hidden != generation_) return;
        statusMsgLabel_->setText("");
        setHidden(true);
      });
}

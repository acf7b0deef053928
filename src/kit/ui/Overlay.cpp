/*
 * Keeps one alert-level window for overlay content, made on the first call of overlayWindow() and
 * fitted to the screen's bounds on each call. Code that adds or removes content must call
 * overlayChanged() afterwards, as that is where visibility is worked out from the subviews.
 */
#include "kit/ui/Overlay.h"

#include "kit/ui/Application.h"

namespace kit::ui {
namespace {
class OverlayWindow : public Window {
 public:
  OverlayWindow() : Window(Screen::bounds()) { setWindowLevel(WindowLevel::Alert); }
  View* hitTest(Point p) override {
    View* hit = Window::hitTest(p);
    return hit == this ? nullptr : hit;
  }
};
}  // namespace

Window& overlayWindow() {
  static std::shared_ptr<OverlayWindow> window = std::make_shared<OverlayWindow>();
  if (window->frame() != Screen::bounds()) window->setFrame(Screen::bounds());
  return *window;
}

void overlayChanged() {
  Window& w = overlayWindow();
  w.setHidden(w.subviews().empty());
}

Point screenCentre() { return Screen::bounds().center(); }

}  // namespace kit::ui

#pragma once
// A window: the top of a view tree, with a root screen, a level (normal, above the status bar,
// alert) and the touch dispatch for its views. The app has one main window; others (a notice over
// the status bar, alerts) lie above it.

#include <chrono>
#include <memory>
#include <vector>

#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

namespace kit {

class GestureRecognizer;
class ScrollView;

namespace WindowLevel {
inline constexpr double Normal = 0;
inline constexpr double StatusBar = 1000;
inline constexpr double Alert = 2000;
}  // namespace WindowLevel

class Window : public View {
 public:
  // A window covering the whole screen.
  Window();
  explicit Window(const Rect& frame);
  ~Window() override;

  // Swapping the root takes the old root's view out and puts the new one in, sized to the
  // application frame, with the appearance calls to both.
  void setRootViewController(std::shared_ptr<ViewController> vc);
  ViewController* rootViewController() const { return root_.get(); }
  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  static Window* keyWindow();
  double windowLevel() const { return level_; }
  void setWindowLevel(double level);
  // Visible windows, lowest level first.
  static std::vector<Window*> windows();

  // One finger: the desktop mouse and the tests' injected touches come in here (window points).
  // A touch that wandered past kTapSlop and that no scroll view or recogniser took ends for its
  // view as cancelled, never as a tap. `late`: how long before now the touch began (the loop may
  // get to a mouse press late); a chooser's hold judges the press by when it happened.
  void sendTouch(TouchPhase phase, Point location, double timestamp, std::chrono::milliseconds late = {});
  // The screen-level entry: the touch goes to the topmost visible window that has a view there.
  static void dispatchScreenTouch(TouchPhase phase, Point screenLocation, double timestamp,
                                  std::chrono::milliseconds late = {});
  // A pinch about a screen point (the desktop's mouse wheel): the innermost zooming scroll view
  // under it scales by `factor`. False when nothing there zooms.
  static bool dispatchScreenZoom(Point screenLocation, double factor);

  // Internal: the root view follows the application frame (status bar shown or hidden, rotation).
  void layoutRoot();
  // Internal: modal screens lie on top of the root, in presentation order.
  void addPresentedView(std::shared_ptr<View> v);

 protected:
  // A view laid on the window or taken from it, whatever lays it (a presented screen, a partner's
  // log-in page, a dialog, a panel, a cover, a toast), changes what the window shows: a burst of
  // clicks acts on it no more (kit/ui/ScreenChange.h).
  void didAddSubview(View* view) override;
  void willRemoveSubview(View* view) override;
  // A window of its own shown or hidden (a log-in page's) changes what the screen shows, as does
  // another window made key.
  void visibilityChanged() override;

 private:
  struct TouchState;
  void beginTouch(const Touch& t, std::chrono::milliseconds late);
  void moveTouch(Touch& t);
  void endTouch(Touch& t);
  void cancelViewTouch(const Touch& t);

  std::shared_ptr<ViewController> root_;
  double level_ = WindowLevel::Normal;
  std::unique_ptr<TouchState> touch_;
};

}  // namespace kit

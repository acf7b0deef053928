#pragma once
// Progress overlays in two styles.
//
// ProgressHud: one full-screen overlay for the whole app (a dark rounded box with a spinner and an
// optional status text). It takes no touch: touches fall through it to the screen below, so it is
// no guard against a second press. show, dismiss, or dismiss with a success or error text that
// stays for a while.
//
// ProgressPanel: a smaller overlay inside one view (spinner and label in a dark box at its centre).

#include <memory>
#include <string>
#include <vector>

#include "kit/ui/View.h"

namespace kit {

namespace ProgressHud {
void show(const std::string& status = {});
// Shown over `view` (the overlay still covers the whole screen; the box centres on the view). It
// belongs to the view's screen: hidden while the view, once shown, is off its window or hidden (a
// screen pushed over it, another tab) or gone, and shown again when the view is. A success or error
// notice that follows shows wherever the user is.
void showInView(View* view, const std::string& status = {});
void setStatus(const std::string& status);
void dismiss();
// Shows a tick (or cross) with the text, then goes after `seconds`.
void dismissWithSuccess(const std::string& text, double seconds = 1.0);
void dismissWithError(const std::string& text, double seconds = 1.0);
bool isVisible();
// What the overlay says now ("" when hidden or when it has no text).
std::string currentStatus();
// The texts of the latest success and error notices shown (the last 64), oldest first, until
// cleared. A notice stays a second, which a loaded machine can spend in one turn of the loop: what
// was shown is read here.
const std::vector<std::string>& finishedLog();
void clearFinishedLog();
}  // namespace ProgressHud

class ProgressPanel : public View {
 public:
  // Adds a panel over `view`, centred, and shows it.
  static std::shared_ptr<ProgressPanel> showIn(View* view, bool animated);
  // The panel on `view`, if any, removed.
  static bool hideIn(View* view, bool animated);

  explicit ProgressPanel(const Rect& frame);
  void setLabelText(std::string text);
  const std::string& labelText() const { return label_; }
  void hide(bool animated);

  void draw(Painter& painter, const Rect& dirty) override;
  void describe(std::string& out) const override;

 private:
  std::string label_;
};

}  // namespace kit

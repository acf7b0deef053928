#pragma once
// The app's progress overlay as one screen holds it while it loads: shown over the screen's view,
// then dismissed once, by hide() or when the holder goes. The overlay is the whole app's, so a
// holder dismisses it only when this holder showed it and has not dismissed it yet.

#include "kit/ui/ProgressHud.h"
#include "kit/ui/View.h"

class HeldProgressHud {
 public:
  // A copy would dismiss the overlay twice: a holder stays where it was made.
  HeldProgressHud() = default;
  HeldProgressHud(HeldProgressHud&&) = delete;
  ~HeldProgressHud() { hide(); }

  void show(kit::View& view) {
    kit::ProgressHud::showInView(&view);
    shown_ = true;
  }
  void hide() {
    if (!shown_) return;
    shown_ = false;
    kit::ProgressHud::dismiss();
  }
  bool isShown() const { return shown_; }

 private:
  bool shown_ = false;
};

#pragma once
// The spinning mark of work in progress. It turns only while it shows: off its window, or hidden
// (itself or a view above it), its timer stops, and it turns again where it was once it shows,
// still animating.

#include "kit/Timer.h"
#include "kit/ui/View.h"

namespace kit {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicator : public View {
 public:
  explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);

  void startAnimating();
  void stopAnimating();
  // Asked to turn (whether or not it shows now).
  bool isAnimating() const { return animating_; }
  void setHidesWhenStopped(bool on);
  void setStyle(ActivityIndicatorStyle s);
  void setColor(const Color& c) {
    colour_ = c;
    setNeedsDisplay();
  }

  void draw(Painter& painter, const Rect& dirty) override;
  void describe(std::string& out) const override;

 protected:
  void didMoveToWindow() override { turnWhileShown(); }
  void visibilityChanged() override { turnWhileShown(); }

 private:
  // Runs the timer while animating and shown, stops it otherwise.
  void turnWhileShown();

  ActivityIndicatorStyle style_;
  Color colour_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
  int step_ = 0;
  Timer timer_;
};

}  // namespace kit

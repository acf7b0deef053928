#pragma once
// The spinning mark of work in progress.

#include "kit/Timer.h"
#include "kit/ui/View.h"

namespace kit {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicator : public View {
 public:
  explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);

  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  void setHidesWhenStopped(bool on);
  void setStyle(ActivityIndicatorStyle s);
  void setColor(const Color& c) {
    colour_ = c;
    setNeedsDisplay();
  }

  void draw(Painter& painter, const Rect& dirty) override;
  void describe(std::string& out) const override;

 private:
  ActivityIndicatorStyle style_;
  Color colour_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
  int step_ = 0;
  Timer timer_;
};

}  // namespace kit

#pragma once
// The waiting state's moving line: every 0.1 s a new point of random height 5 points to the right,
// a pencil at its tip; past the right edge it starts again from the left on a cleared view.
// start and stop may be called from any thread (they are carried to the main thread in order).
#include <cstdlib>
#include <memory>
#include <vector>

#include "kit/Timer.h"
#include "kit/ui/ImageView.h"

class PaintCurveControl : public kit::View {
 public:
  static constexpr double kStep = 5;

  explicit PaintCurveControl(const kit::Rect& frame);

  void start();
  void stop();
  // One redraw of the line (the timer's tick).
  void onTimer();

  bool isRefreshing() const { return refresh_; }
  unsigned xPosition() const { return xPosition_; }
  const std::vector<kit::Point>& points() const { return points_; }
  kit::ImageView& penImageView() { return *penImageView_; }

  void draw(kit::Painter& painter, const kit::Rect& dirty) override;

 private:
  void startOnMainThread();
  void stopOnMainThread();
  void drawCurve();

  std::shared_ptr<kit::ImageView> penImageView_;
  std::vector<kit::Point> points_;  // the line drawn since the last clear
  unsigned xPosition_ = 0;
  bool refresh_ = false;
  kit::Point prePoint_{0, 0};
  kit::Timer timeRefresh_;
};

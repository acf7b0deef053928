/*
 * Animates a random zigzag line from a repeating timer. start shows the view and starts the timer;
 * each tick adds one point through drawCurve, moves the pencil and asks for a redraw, in which
 * draw strokes the points gathered so far. start and stop move themselves to the main thread when
 * called elsewhere, so the points and the timer are used without a lock.
 */
#include "speech/frontend/dialog/PaintCurveControl.h"

#include <cmath>

#include "kit/EventLoop.h"
#include "speech/frontend/dialog/DialogArtwork.h"

PaintCurveControl::PaintCurveControl(const kit::Rect& frame) : kit::View(frame) {
  penImageView_ = std::make_shared<kit::ImageView>(kit::Rect{0, 0, 53.0 / 3, 76.0 / 3});
  penImageView_->setImage(dialogImage("pencil"));
  addSubview(penImageView_);
}

void PaintCurveControl::start() {
  if (kit::isMainThread())
    startOnMainThread();
  else
    kit::runOnMain(lifeGuard(), [this] { startOnMainThread(); });
}

void PaintCurveControl::stop() {
  if (kit::isMainThread())
    stopOnMainThread();
  else
    kit::runOnMain(lifeGuard(), [this] { stopOnMainThread(); });
}

void PaintCurveControl::startOnMainThread() {
  refresh_ = true;
  setHidden(false);
  timeRefresh_.start(std::chrono::milliseconds(100), true, [this] { onTimer(); });
}

void PaintCurveControl::stopOnMainThread() {
  setHidden(true);
  refresh_ = false;
  timeRefresh_.stop();
  // A redraw while stopped clears the view and starts the line again from the left.
  points_.clear();
  xPosition_ = 0;
  prePoint_ = {0, 0};
  setNeedsDisplay();
}

void PaintCurveControl::onTimer() {
  // The test comes before the new point is added. With a width of 12 the points fall at 0, 5 and
  // 10; the position is then 15, so the next tick begins a new line at 0.
  if (!refresh_ || xPosition_ > frame().size.width) {
    xPosition_ = 0;
    points_.clear();
  }
  drawCurve();
  setNeedsDisplay();
}

void PaintCurveControl::drawCurve() {
  const double height = frame().size.height;
  const double y = std::floor(height * static_cast<double>(std::rand()) / 2147483648.0);
  const kit::Point point{static_cast<double>(xPosition_), y};
  if (xPosition_ == 0) points_.clear();
  points_.push_back(point);
  const kit::Size pen = penImageView_->frame().size;
  // Puts the pencil's lower left corner on the new point, so its frame begins one pencil height
  // above it.
  penImageView_->setFrame({point.x, y - pen.height, pen.width, pen.height});
  prePoint_ = point;
  xPosition_ += static_cast<unsigned>(kStep);
}

void PaintCurveControl::draw(kit::Painter& painter, const kit::Rect& dirty) {
  kit::View::draw(painter, dirty);
  // A single point makes no segment, so the first tick after a clear moves the pencil but strokes
  // nothing.
  if (points_.size() < 2) return;
  painter.setLineWidth(2.0);
  painter.setStrokeColor(kit::Color::rgb(112, 169, 250));
  kit::Path path;
  path.moveTo(points_.front());
  for (std::size_t i = 1; i < points_.size(); ++i) path.lineTo(points_[i]);
  painter.strokePath(path);
}

/*
 * Draws a ring of spokes that fade with their distance behind a leading one, which a repeating
 * timer moves on. Starting, stopping and changes of window or visibility all end in
 * turnWhileShown, which alone starts or stops the timer. The view is hidden from its making until
 * it is started.
 */
#include "kit/ui/ActivityIndicator.h"

#include <chrono>
#include <cmath>
#include <numbers>

namespace kit {
namespace {
constexpr int kSpokes = 12;

double sideFor(ActivityIndicatorStyle s) { return s == ActivityIndicatorStyle::WhiteLarge ? 37 : 20; }
Color colourFor(ActivityIndicatorStyle s) {
  return s == ActivityIndicatorStyle::Gray ? Color::grey(0.45) : Color::white();
}
}  // namespace

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style)
    : View({0, 0, sideFor(style), sideFor(style)}), style_(style), colour_(colourFor(style)) {
  setUserInteractionEnabled(false);
  setHidden(true);
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle s) {
  style_ = s;
  // Replaces a colour given earlier by setColor.
  colour_ = colourFor(s);
  setNeedsDisplay();
}

void ActivityIndicator::setHidesWhenStopped(bool on) {
  hidesWhenStopped_ = on;
  setHidden(on && !animating_);
}

void ActivityIndicator::startAnimating() {
  if (animating_) return;
  animating_ = true;
  watchVisibility(true);
  setHidden(false);
  turnWhileShown();
}

void ActivityIndicator::stopAnimating() {
  if (!animating_) return;
  animating_ = false;
  watchVisibility(false);
  // With animating_ already false, this stops the timer.
  turnWhileShown();
  if (hidesWhenStopped_) setHidden(true);
  setNeedsDisplay();
}

void ActivityIndicator::turnWhileShown() {
  const bool turn = animating_ && isShownInWindow();
  if (!turn) {
    timer_.stop();
    return;
  }
  // Called again while turning, it leaves the timer's current beat alone.
  if (timer_.isActive()) return;
  // Twelve steps of 83 ms make a full turn in 996 ms.
  timer_.start(std::chrono::milliseconds(83), true, [this] {
    step_ = (step_ + 1) % kSpokes;
    setNeedsDisplay();
  });
}

void ActivityIndicator::draw(Painter& p, const Rect&) {
  const Rect b = bounds();
  const double r = std::min(b.width(), b.height()) / 2;
  for (int i = 0; i < kSpokes; ++i) {
    const double angle = 2 * std::numbers::pi * i / kSpokes;
    // Steps since the spoke led; adding kSpokes keeps the remainder from going negative. At step
    // 2, spoke 11 has age (2 - 11 + 12) % 12 = 3 and 0.79 of the colour's alpha; the oldest, age
    // 11, has 0.23.
    const int age = (step_ - i + kSpokes) % kSpokes;
    p.setStrokeColor(colour_.withAlpha(colour_.a * (1.0 - 0.07 * age)));
    p.setLineWidth(r * 0.2);
    const Point c = b.center();
    p.drawLine({c.x + std::cos(angle) * r * 0.45, c.y + std::sin(angle) * r * 0.45},
               {c.x + std::cos(angle) * r * 0.9, c.y + std::sin(angle) * r * 0.9});
  }
}

void ActivityIndicator::describe(std::string& out) const {
  if (animating_) out += " animating";
}

}  // namespace kit

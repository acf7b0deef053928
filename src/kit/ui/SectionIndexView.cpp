/*
 * Draws a column of short titles and turns touches on it into title indexes. A touch and each move
 * after it go through the same selection step, which reports an index only when it differs from
 * the last one reported.
 */
#include "kit/ui/SectionIndexView.h"

#include <algorithm>

#include "kit/ui/Painter.h"

namespace kit {

namespace {
constexpr double kTitleHeight = 14;
}

SectionIndexView::SectionIndexView(const Rect& frame) : View(frame) { setBackgroundColor(Color::clear()); }

void SectionIndexView::setTitles(std::vector<std::string> titles) {
  if (titles == titles_) return;
  titles_ = std::move(titles);
  setNeedsDisplay();
}

int SectionIndexView::indexAt(Point p) const {
  if (titles_.empty()) return -1;
  // The titles sit centred as one block; points above or below it pick the first or last.
  const double block = kTitleHeight * static_cast<double>(titles_.size());
  // A block taller than the view starts at 0 and runs past the bottom. Drawing computes the same
  // top, and the two must agree or touches pick the wrong title.
  const double top = std::max(0.0, (bounds().height() - block) / 2);
  // With 10 titles in a height of 400 the top is 130: a touch at 165 gives 2, the third title, and
  // one at 100 gives -2, clamped to 0.
  const int index = static_cast<int>((p.y - top) / kTitleHeight);
  return std::clamp(index, 0, static_cast<int>(titles_.size()) - 1);
}

void SectionIndexView::select(const Touch& t) {
  const int index = indexAt(t.locationIn(this));
  if (index < 0 || index == lastIndex_) return;
  lastIndex_ = index;
  if (onSelectTitle) onSelectTitle(index);
}

void SectionIndexView::touchesBegan(const Touch& t) {
  // Forgetting the last index lets a new touch on the same title report it again.
  lastIndex_ = -1;
  select(t);
}

void SectionIndexView::touchesMoved(const Touch& t) { select(t); }

void SectionIndexView::draw(Painter& painter, const Rect&) {
  const double block = kTitleHeight * static_cast<double>(titles_.size());
  double y = std::max(0.0, (bounds().height() - block) / 2);
  painter.setFillColor(Color::rgb(116, 116, 116));
  for (const std::string& title : titles_) {
    painter.drawText(title, {0, y, bounds().width(), kTitleHeight}, Font::boldSystem(11), TextAlignment::Center);
    y += kTitleHeight;
  }
}

void SectionIndexView::describe(std::string& out) const {
  out += " titles=";
  for (std::size_t i = 0; i < titles_.size(); ++i) out += (i ? "," : "") + titles_[i];
}

}  // namespace kit

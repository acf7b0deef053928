/*
 * Draws a row of text tabs along the bottom of the view and turns a touch on one of them into a
 * selection. rectForTab gives the geometry to both draw and touchesBegan, so what is painted is
 * also what is hit. The setters store a value and ask for a redraw, and draw then reads the
 * titles, font, tab width and selected index afresh.
 */
#include "screens/CLMButtonBar.h"

#include <numbers>

#include "kit/ui/Dump.h"
#include "kit/ui/Pictures.h"

namespace {

const kit::Color kSelectedFill = kit::Color::rgb(174, 9, 0);
const kit::Color kOtherTitle = kit::Color::grey(0.5);
constexpr double kTitleLift = 2;

}  // namespace

CLMButtonBar::CLMButtonBar(const kit::Rect& frame) : kit::View(frame), tabRect_(frame) {
  setBackgroundColor(kit::Color::clear());
}

CLMButtonBar::CLMButtonBar(std::vector<std::string> items, kit::Guarded<CLMButtonBarDelegate> delegate,
                           const kit::Rect& frame)
    : kit::View(frame), tabRect_(frame), btns_(std::move(items)), delegate_(delegate) {
  setBackgroundColor(kit::Color::clear());
}

void CLMButtonBar::setSelectedIndex(int index) {
  selectedIndex_ = index;
  setNeedsDisplay();
}

void CLMButtonBar::setBtns(std::vector<std::string> titles) {
  btns_ = std::move(titles);
  setNeedsDisplay();
}

void CLMButtonBar::setTabRect(const kit::Rect& rect) {
  tabRect_ = rect;
  setNeedsDisplay();
}

void CLMButtonBar::setFont(const kit::Font& font) {
  font_ = font;
  setNeedsDisplay();
}

kit::Rect CLMButtonBar::rectForTab(int index) const {
  // Needs at least one title, since the count is the divisor: draw returns before this on an empty
  // list, and the touch loop does not run. With a width of 320 and 4 titles, tab 1 is 80 wide and
  // starts at x = 90.
  const double width = tabRect_.width() / static_cast<double>(btns_.size());
  return {index * width + kTabInset, bounds().height() - kTabHeight, width, kTabHeight};
}

void CLMButtonBar::draw(kit::Painter& painter, const kit::Rect& dirty) {
  kit::View::draw(painter, dirty);
  if (btns_.empty()) return;
  static const kit::Image otherTab = kit::imageNamed("clmbutton_over_bg.jpg");
  painter.setLineWidth(1);
  for (int i = 0; i < static_cast<int>(btns_.size()); ++i) {
    const kit::Rect tab = rectForTab(i);
    const bool selected = i == selectedIndex_;
    if (selected) {
      painter.setFillColor(kSelectedFill);
      painter.fillRect(tab);
    } else {
      // The picture is drawn turned by half a turn about the tab's centre.
      painter.save();
      // The clip is set before the turn, so it stays on the upright tab and holds the tiles inside
      // it.
      painter.clipToRect(tab);
      painter.translate(tab.midX(), tab.midY());
      painter.rotate(std::numbers::pi);
      painter.translate(-tab.midX(), -tab.midY());
      painter.drawImageTiled(otherTab, tab);
      painter.restore();
    }
    const kit::Size text = kit::measureText(btns_[static_cast<std::size_t>(i)], font_);
    const kit::Rect title{tab.x(), tab.midY() - text.height / 2 - kTitleLift, tab.width(), text.height};
    painter.setFillColor(selected ? kit::Color::white() : kOtherTitle);
    painter.drawText(btns_[static_cast<std::size_t>(i)], title, font_, kit::TextAlignment::Center);
  }
}

void CLMButtonBar::touchesBegan(const kit::Touch& touch) {
  const kit::Point p = touch.locationIn(this);
  for (int i = 0; i < static_cast<int>(btns_.size()); ++i) {
    // The selected tab is passed over, so touching it again does not tell the delegate.
    if (i == selectedIndex_ || !rectForTab(i).contains(p)) continue;
    // Selected first, so that the delegate reads the new index from the bar it is handed.
    setSelectedIndex(i);
    if (auto* delegate = delegate_.get()) delegate->valueChange(*this);
    return;
  }
}

void CLMButtonBar::describe(std::string& out) const {
  kit::View::describe(out);
  for (std::size_t i = 0; i < btns_.size(); ++i) {
    kit::ui::dumpText(out, static_cast<int>(i) == selectedIndex_ ? "selectedTab" : "tab", btns_[i]);
  }
}

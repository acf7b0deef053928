/*
 * Picks one advert line at random, splits it into head, link and tail, and draws the parts side by
 * side. setLinksArray and refresh choose the line, work out its link rectangle and ask for a
 * redraw. layoutLine is the single source of positions: drawing and touch handling both use it, so
 * the touchable area matches the link as drawn. A change to the layout therefore belongs there and
 * not in draw.
 */
#include "speech/frontend/adverts/RegulateAdversiteControl.h"

#include <cstdlib>

#include "kit/ui/Dump.h"
#include "kit/ui/Font.h"
#include "kit/ui/Painter.h"
#include "speech/frontend/support/LogManager.h"

namespace {

kit::Size measured(const std::string& text) {
  return text.empty() ? kit::Size{0, 0}
                      : kit::measureText(text, kit::Font::system(RegulateAdversiteControl::kFontSize));
}

}  // namespace

RegulateAdversiteControl::RegulateAdversiteControl(const kit::Rect& frame) : kit::View(frame) {}

void RegulateAdversiteControl::setLinksArray(const std::vector<AdLinks>& links) {
  adLinksArray_ = links;
  refresh();
}

void RegulateAdversiteControl::refresh() {
  LogManager::showLog("RegulateAdversiteControl refresh");
  randAdLinksFromArray();
  updateLinkRect();
  setNeedsDisplay();
}

void RegulateAdversiteControl::randAdLinksFromArray() {
  LogManager::showLog("\n randAdLinksFromArray [IN], count =%d", static_cast<int>(adLinksArray_.size()));
  // An empty list leaves currentAdLinks_ as it was, so a line picked earlier stays current.
  if (adLinksArray_.empty()) {
    LogManager::showLog("\n randAdLinksFromArray [1]");
    return;
  }
  LogManager::showLog("\n randAdLinksFromArray [2]");
  const auto count = static_cast<double>(adLinksArray_.size());
  // Scales the random number to an index: with 4 lines, rand() = 1610612736 is 0.75 of the divisor
  // and gives index 3. The clamp on the next line keeps the index in range where rand() can reach
  // the divisor or more.
  auto index = static_cast<std::size_t>(count * static_cast<double>(std::rand()) / 2147483648.0);
  index = std::min(index, adLinksArray_.size() - 1);
  LogManager::showLog("\n index = %d", static_cast<int>(index));
  currentAdLinks_ = adLinksArray_[index];
}

RegulateAdversiteControl::Layout RegulateAdversiteControl::layoutLine(const AdLinks& line, double width) {
  Layout layout;
  // An empty linkText is ruled out first because find would report it at position 0. With no link
  // found the whole line stays in head; otherwise the first occurrence of linkText is the link.
  const std::size_t at = line.linkText.empty() ? std::string::npos : line.allText.find(line.linkText);
  std::string head = line.allText, link, tail;
  if (at != std::string::npos) {
    head = line.allText.substr(0, at);
    link = line.linkText;
    tail = line.allText.substr(at + link.size());
  }
  const kit::Size hs = measured(head), ls = measured(link), ts = measured(tail);
  const double whole = measured(line.allText).width;
  // With width 300 and head, link and tail 100, 50 and 30 wide, the tail starts at 270, the link
  // at 220 and the head at 120, so the line ends flush right.
  if (whole <= width) {
    // Fits: built leftwards from the right edge.
    const double tx = width - ts.width, lx = tx - ls.width, hx = lx - hs.width;
    if (!tail.empty()) layout.pieces.push_back({tail, {tx, 0, ts.width, ts.height}});
    if (!link.empty()) {
      layout.linkRect = {lx, 0, ls.width, ls.height};
      layout.pieces.push_back({link, layout.linkRect, true});
      layout.hasUnderline = true;
      layout.underlineFrom = {lx, ls.height};
      layout.underlineTo = {tx, ls.height};
    }
    if (!head.empty()) layout.pieces.push_back({head, {hx, 0, hs.width, hs.height}});
    return layout;
  }
  // Too wide: left-aligned, cut with an ellipsis where the room ends.
  const double room = width - measured("...").width;
  // The head alone overruns the room, so link and tail are dropped. linkRect stays empty, which
  // leaves nothing to touch.
  if (hs.width > room) {
    layout.pieces.push_back({head, {0, 0, room, hs.height}, false, true});
    return layout;
  }
  if (!head.empty()) layout.pieces.push_back({head, {0, 0, hs.width, hs.height}});
  if (!link.empty()) {
    // With room 190, head 100 and link 120, the link is cut to 90 and its underline stops at 190.
    // Equality counts as cut too, since no width would be left for a tail.
    if (hs.width + ls.width >= room) {
      layout.linkRect = {hs.width, 0, room - hs.width, ls.height};
      layout.pieces.push_back({link, layout.linkRect, true, true});
      layout.hasUnderline = true;
      layout.underlineFrom = {hs.width, ls.height};
      layout.underlineTo = {room, ls.height};
      return layout;
    }
    layout.linkRect = {hs.width, 0, ls.width, ls.height};
    layout.pieces.push_back({link, layout.linkRect, true});
    layout.hasUnderline = true;
    layout.underlineFrom = {hs.width, ls.height};
    layout.underlineTo = {hs.width + ls.width, ls.height};
  }
  // The tail gets what remains: room 190 less head 100 and link 50 leaves 40. This is above zero,
  // because a link reaching the edge has already returned.
  if (!tail.empty())
    layout.pieces.push_back({tail, {hs.width + ls.width, 0, room - hs.width - ls.width, ts.height}, false, true});
  return layout;
}

void RegulateAdversiteControl::updateLinkRect() {
  // A line whose link part is not drawn has nowhere to touch.
  linkRect_ = currentAdLinks_ ? layoutLine(*currentAdLinks_, frame().size.width).linkRect : kit::Rect{};
}

bool RegulateAdversiteControl::touchAt(kit::Point p) {
  if (!currentAdLinks_ || linkRect_.size.width <= 0) return false;
  const kit::Rect& r = linkRect_;
  // Left and top edges count as inside, right and bottom edges as outside. The result is also
  // false when openAdvertUrl returns false.
  if (p.x < r.origin.x || p.x >= r.origin.x + r.size.width || p.y < r.origin.y || p.y >= r.origin.y + r.size.height)
    return false;
  return openAdvertUrl(currentAdLinks_->linkUrl);
}

void RegulateAdversiteControl::touchesBegan(const kit::Touch& t) { touchAt(t.locationIn(this)); }

void RegulateAdversiteControl::draw(kit::Painter& painter, const kit::Rect& dirty) {
  kit::View::draw(painter, dirty);
  if (!currentAdLinks_) return;
  LogManager::showLog("%s,%s,%s", currentAdLinks_->allText.c_str(), currentAdLinks_->linkText.c_str(),
                      currentAdLinks_->linkUrl.c_str());
  const Layout layout = layoutLine(*currentAdLinks_, frame().size.width);
  // Stored again from the width used for this drawing, so touches follow the drawn link even if
  // the frame changed since updateLinkRect.
  linkRect_ = layout.linkRect;
  const kit::Font font = kit::Font::system(kFontSize);
  for (const Piece& piece : layout.pieces) {
    painter.setFillColor(piece.link ? linkTextColor_ : commonTextColor_);
    painter.drawText(piece.text, piece.rect, font, kit::TextAlignment::Left,
                     piece.truncated ? kit::LineBreakMode::TailTruncation : kit::LineBreakMode::WordWrap);
  }
  if (layout.hasUnderline) {
    // The underline takes the common text colour, so setLinkTextColor changes the link's letters
    // but not its line.
    painter.setStrokeColor(commonTextColor_);
    painter.setLineWidth(1.0);
    painter.drawLine(layout.underlineFrom, layout.underlineTo);
  }
}

// Reports the full line, including text that drawing cuts off.
void RegulateAdversiteControl::describe(std::string& out) const {
  if (currentAdLinks_) kit::ui::dumpText(out, "text", currentAdLinks_->allText);
}

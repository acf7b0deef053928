#include "kit/ui/TextView.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "kit/ui/Drafts.h"
#include "kit/ui/Dump.h"
#include "kit/ui/Internal.h"
#include "kit/ui/TextLayout.h"
#include "kit/ui/TextSelection.h"
#include "kit/Utf8.h"

namespace kit {
namespace {
constexpr double kInset = 8;
}  // namespace

TextView::TextView(const Rect& frame) : View(frame) { setBackgroundColor(Color::white()); }

TextView::~TextView() = default;

void TextView::setText(std::string text) {
  text_ = std::move(text);
  marked_.clear();
  selection_ = {};
  caret_ = utf8Length(text_);
  setNeedsDisplay();
}

std::size_t TextView::utf16Length() const {
  std::size_t units = 0;
  for (char c : text_) {
    if (isContinuation(c)) continue;
    units += static_cast<unsigned char>(c) >= 0xF0 ? 2 : 1;  // four-byte sequences are surrogate pairs in UTF-16
  }
  return units;
}

void TextView::setSelectedLocation(std::size_t location) {
  caret_ = std::min(location, utf8Length(text_));
  selection_ = {};
  setNeedsDisplay();
}

bool TextView::allowsChange(TextRange range, const std::string& replacement) {
  auto* d = delegate_.get();
  return !d || d->textViewShouldChangeText(*this, range.location, range.length, replacement);
}

void TextView::setFont(const Font& f) {
  font_ = f;
  setNeedsDisplay();
}

void TextView::setTextColor(const Color& c) {
  textColor_ = c;
  setNeedsDisplay();
}

bool TextView::canResignFirstResponder() const {
  auto* d = delegate_.get();
  return !d || d->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder() {
  editing_ = true;
  caret_ = utf8Length(text_);
  selection_ = {};
  if (auto* d = delegate_.get()) d->textViewDidBeginEditing(*this);
  setNeedsDisplay();
}

void TextView::didResignFirstResponder() {
  editing_ = false;
  selection_ = {};
  if (!marked_.empty()) {
    const std::string pending = std::move(marked_);
    marked_.clear();
    replace({caret_, 0}, pending);
  }
  if (auto* d = delegate_.get()) d->textViewDidEndEditing(*this);
  setNeedsDisplay();
}

namespace {

// The caret location (in code points) nearest `local` in text drawn into `r` from its line
// `firstLine`, among the lines up to `lastLine`.
std::size_t nearestLocation(const std::string& text, const Font& font, const Rect& r, std::size_t firstLine,
                            std::size_t lastLine, Point local) {
  const auto starts = wrappedLineStarts(text, font, r.width());
  const double last = static_cast<double>(std::min(lastLine, starts.size() - 1));
  const double first = std::min(static_cast<double>(firstLine), last);
  const double row = first + std::floor((local.y - r.y()) / font.lineHeight());
  const auto line = static_cast<std::size_t>(std::clamp(row, first, last));
  const std::size_t begin = starts[line];
  std::size_t end = line + 1 < starts.size() ? starts[line + 1] : text.size();
  // A line's closing line feed, or the blank it wrapped at, is no place on that line.
  if (line + 1 < starts.size() && end > begin && (text[end - 1] == '\n' || text[end - 1] == ' ')) --end;
  // The code-point boundary nearest the tap; a line is at most a view's width of characters.
  std::size_t best = begin;
  double bestDistance = std::abs(local.x - r.x());
  for (std::size_t at = begin; at < end;) {
    do ++at;
    while (at < end && isContinuation(text[at]));
    const double x = r.x() + measureText(std::string_view(text).substr(begin, at - begin), font).width;
    if (std::abs(local.x - x) < bestDistance) {
      best = at;
      bestDistance = std::abs(local.x - x);
    }
  }
  return utf8Length(text.substr(0, best));
}

}  // namespace

bool TextView::pointInside(Point p) const {
  return View::pointInside(p) || (drawnBox_ && superview() && convertRectFrom(*drawnBox_, superview()).contains(p));
}

std::size_t TextView::locationAt(Point local) const {
  const Rect r = bounds().insetBy(kInset, kInset);
  const std::size_t fit = static_cast<std::size_t>(std::max(1.0, std::floor(r.height() / font_.lineHeight())));
  const std::size_t first = shownText().firstLine;
  return nearestLocation(text_, font_, r, first, first + fit - 1, local);
}

void TextView::touchesEnded(const Touch& t) {
  View::touchesEnded(t);
  if (!editable_) return;
  // The place is read among the lines as the user saw them when clicking.
  const std::string seen = text_;
  const std::size_t at = locationAt(t.locationIn(this));
  if (!editing_) {
    auto* d = delegate_.get();
    if (d && !d->textViewShouldBeginEditing(*this)) return;
    if (!becomeFirstResponder()) return;
  }
  // A composition goes on where it is; a text that taking the focus replaced (a prompt cleared) has
  // no place the click chose in it.
  if (!marked_.empty() || text_ != seen) return;
  selectByClicks(at, t.tapCount);
}

void TextView::selectByClicks(std::size_t at, int clicks) {
  if (clicks >= 3)
    selection_ = lineAround(text_, at);
  else if (clicks == 2)
    selection_ = wordAround(text_, at);
  else
    selection_ = {};
  caret_ = selection_.length ? selection_.location + selection_.length : at;
  setNeedsDisplay();
}

void TextView::replace(TextRange range, const std::string& replacement) {
  const std::size_t from = utf8Offset(text_, range.location);
  const std::size_t to = utf8Offset(text_, range.location + range.length);
  text_.replace(from, to - from, replacement);
  caret_ = range.location + utf8Length(replacement);
  selection_ = {};
  setNeedsDisplay();
  if (auto* d = delegate_.get()) d->textViewDidChange(*this);
  if (!draft_.empty()) drafts::keep(draft_, text_);
}

void TextView::keepDraftAs(std::string name) {
  draft_ = std::move(name);
  if (std::optional<std::string> kept = drafts::kept(draft_)) setText(std::move(*kept));
}

void TextView::insertText(const std::string& text) {
  if (!editing_) return;
  marked_.clear();
  const std::string typed = text == "\r" ? std::string("\n") : text;
  const TextRange range = selection_.length ? selection_ : TextRange{caret_, 0};
  if (!allowsChange(range, typed)) return;
  replace(range, typed);
}

void TextView::deleteBackward() {
  if (!editing_) return;
  if (!marked_.empty()) {
    setMarkedText(marked_.substr(0, utf8Offset(marked_, utf8Length(marked_) - 1)));
    return;
  }
  const TextRange range = selection_.length ? selection_ : TextRange{caret_ - 1, 1};
  if ((selection_.length || caret_ > 0) && allowsChange(range, {})) replace(range, {});
}

void TextView::selectAll() {
  if (!editing_ || !marked_.empty()) return;
  selection_ = {0, utf8Length(text_)};
  caret_ = selection_.length;
  setNeedsDisplay();
}

std::string TextView::selectedText() const {
  if (!selection_.length) return {};
  const std::size_t from = utf8Offset(text_, selection_.location);
  return text_.substr(from, utf8Offset(text_, selection_.location + selection_.length) - from);
}

std::string TextView::cutSelection() {
  // A composition in progress is not the selection: the key waits until it is committed.
  if (!editing_ || !marked_.empty()) return {};
  std::string cut = selectedText();
  const TextRange range = selection_;
  if (cut.empty() || !allowsChange(range, {})) return {};
  replace(range, {});
  return cut;
}

void TextView::setMarkedText(const std::string& preedit) {
  if (!editing_) return;
  marked_ = preedit;
  setNeedsDisplay();
}

void TextView::moveCaret(int delta) {
  if (selection_.length) {
    // An arrow ends the selection at the side it points to.
    caret_ = delta < 0 ? selection_.location : selection_.location + selection_.length;
    selection_ = {};
    setNeedsDisplay();
    return;
  }
  const long long next = static_cast<long long>(caret_) + delta;
  caret_ = static_cast<std::size_t>(std::clamp<long long>(next, 0, static_cast<long long>(utf8Length(text_))));
  setNeedsDisplay();
}

// The text as shown (the composing text at the caret), its wrapped lines, where the caret stands in
// it, and the first line in view: while editing, the lines scroll by whole lines just far enough to
// keep the caret's line in view (a text longer than the view, typed or cut to a limit).
TextView::Shown TextView::shownText() const {
  const Rect r = bounds().insetBy(kInset, kInset);
  const double h = font_.lineHeight();
  Shown out{text_, {}, 0, 0, 0};
  const std::size_t caretByte = utf8Offset(text_, caret_);
  out.text.insert(caretByte, marked_);
  out.caret = caretByte + marked_.size();
  out.starts = wrappedLineStarts(out.text, font_, r.width());
  out.caretLine = static_cast<std::size_t>(std::upper_bound(out.starts.begin(), out.starts.end(), out.caret) -
                                           out.starts.begin() - 1);
  const std::size_t fit = static_cast<std::size_t>(std::max(1.0, std::floor(r.height() / h)));
  std::size_t first = std::min(out.starts.size() - 1, static_cast<std::size_t>(std::max(0.0, contentOffset_.y / h)));
  if (editing_ && out.caretLine < first) first = out.caretLine;
  if (editing_ && out.caretLine >= first + fit) first = out.caretLine + 1 - fit;
  out.firstLine = first;
  return out;
}

// The caret follows the lines as drawn: wrapped lines count as much as line feeds.
Rect TextView::caretRect() const {
  const Rect r = bounds().insetBy(kInset, kInset);
  const Shown shown = shownText();
  const std::size_t lineStart = shown.starts[shown.caretLine];
  const std::string_view before = std::string_view(shown.text).substr(lineStart, shown.caret - lineStart);
  const double x = std::min(r.maxX(), r.x() + measureText(before, font_).width);
  const double row = static_cast<double>(shown.caretLine) - static_cast<double>(shown.firstLine);
  return convertRectTo({x, r.y() + row * font_.lineHeight(), 2, font_.lineHeight()}, nullptr);
}

void TextView::draw(Painter& p, const Rect&) {
  const Rect r = bounds().insetBy(kInset, kInset);
  const Shown shown = shownText();
  contentOffset_.y = static_cast<double>(shown.firstLine) * font_.lineHeight();
  const int maxLines = std::max(1, static_cast<int>(r.height() / font_.lineHeight()));
  // Lines run from the top, as the caret counts them, starting at the first line in view: the
  // painter centres text in its rect, so the rect is only as tall as the lines drawn.
  const auto lines = std::min<std::size_t>(shown.starts.size() - shown.firstLine, static_cast<std::size_t>(maxLines));
  if (selection_.length && marked_.empty()) drawSelection(p, shown, r);
  p.setFillColor(textColor_);
  p.drawText(shown.text.substr(shown.starts[shown.firstLine]),
             {r.x(), r.y(), r.width(), static_cast<double>(lines) * font_.lineHeight()}, font_, TextAlignment::Left,
             LineBreakMode::WordWrap, maxLines);
  if (editing_) {
    p.setFillColor(Color::rgb(66, 107, 242));
    p.fillRect(convertRectFrom(caretRect(), nullptr));
  }
}

// The selection's highlight behind its characters, on each line in view it spans.
void TextView::drawSelection(Painter& p, const Shown& shown, const Rect& r) const {
  const std::size_t from = utf8Offset(text_, selection_.location);
  const std::size_t to = utf8Offset(text_, selection_.location + selection_.length);
  const double h = font_.lineHeight();
  const auto fit = static_cast<std::size_t>(std::max(1.0, std::floor(r.height() / h)));
  p.setFillColor(Color::rgb(179, 207, 255));
  for (std::size_t line = shown.firstLine; line < shown.starts.size() && line < shown.firstLine + fit; ++line) {
    const std::size_t begin = shown.starts[line];
    const std::size_t end = line + 1 < shown.starts.size() ? shown.starts[line + 1] : shown.text.size();
    const std::size_t a = std::clamp(from, begin, end), b = std::clamp(to, begin, end);
    if (a >= b) continue;
    const std::string_view text(shown.text);
    const double x = r.x() + measureText(text.substr(begin, a - begin), font_).width;
    const double w = measureText(text.substr(a, b - a), font_).width;
    const double y = r.y() + static_cast<double>(line - shown.firstLine) * h;
    p.fillRect({x, y, std::min(w, r.maxX() - x), h});
  }
}

void TextView::describe(std::string& out) const {
  if (!text_.empty()) ui::dumpText(out, "text", text_);
  if (editing_) out += " editing";
  if (selection_.length)
    out += " selected=" + std::to_string(selection_.location) + "+" + std::to_string(selection_.length);
  View::describe(out);
}

}  // namespace kit

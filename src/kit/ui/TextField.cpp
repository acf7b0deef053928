/*
 * Holds and edits one line of text and draws it with caret, selection and composing text. text_ is
 * the committed text and marked_ the part still being composed; shownText joins them at the caret,
 * and measuring, scrolling, hit testing and drawing work on that result. Typing, deleting and
 * cutting go through replace, which asks the delegate, changes the text, updates the draft and
 * sends EditingChanged, while setText skips all of that. Caret and selection count code points, so
 * they pass through utf8Offset before they index bytes.
 */
#include "kit/ui/TextField.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "kit/ui/Drafts.h"
#include "kit/ui/Dump.h"
#include "kit/ui/Internal.h"
#include "kit/ui/TextSelection.h"
#include "kit/Utf8.h"

namespace kit {
namespace {
constexpr double kClearButtonSize = 19;
constexpr double kPadding = 7;
constexpr double kCaretWidth = 2;
}  // namespace

TextField::TextField(const Rect& frame) : Control(frame) {}

TextField::~TextField() = default;

// Composition and selection refer to the old text, so both are dropped and the caret goes to the
// new end.
void TextField::setText(std::string text) {
  text_ = std::move(text);
  marked_.clear();
  selection_ = {};
  caret_ = utf8Length(text_);
  setNeedsDisplay();
}

void TextField::setPlaceholder(std::string p) {
  placeholder_ = std::move(p);
  setNeedsDisplay();
}

void TextField::setFont(const Font& f) {
  font_ = f;
  setNeedsDisplay();
}

void TextField::setTextColor(const Color& c) {
  textColor_ = c;
  setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle s) {
  border_ = s;
  // Only a clear background is replaced, so a colour chosen earlier survives the change of border.
  if (s == TextBorderStyle::RoundedRect && backgroundColor().isClear()) setBackgroundColor(Color::white());
  setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool on) {
  secure_ = on;
  // The name is emptied in the same step, so later changes by the user no longer reach
  // userChangedText's store. Turning secure off again does not bring the draft back; keepDraftAs
  // must be called anew.
  if (on && !draft_.empty()) drafts::forget(std::exchange(draft_, {}));
  setNeedsDisplay();
}

void TextField::keepDraftAs(std::string name) {
  if (secure_) return;
  draft_ = std::move(name);
  // A kept draft replaces the present text, without an event. If there is none the text stays, and
  // nothing is stored until the user's next change.
  if (std::optional<std::string> kept = drafts::kept(draft_)) setText(std::move(*kept));
}

void TextField::userChangedText() {
  if (!draft_.empty()) drafts::keep(draft_, text_);
}

// ---- focus ------------------------------------------------------------------------------------

bool TextField::canResignFirstResponder() const {
  // The delegate takes a non-const field while this query is const, hence the cast. No delegate
  // means yes.
  auto* d = delegate_.get();
  return !d || d->textFieldShouldEndEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder() {
  // Set before the delegate and the actions run, so they already see isEditing() as true. Clearing
  // on begin uses setText, so it sends no EditingChanged and leaves the draft alone.
  editing_ = true;
  if (clearsOnBegin_) setText({});
  caret_ = utf8Length(text_);
  if (auto* d = delegate_.get()) d->textFieldDidBeginEditing(*this);
  sendActions(ControlEvent::EditingDidBegin);
  setNeedsDisplay();
}

void TextField::didResignFirstResponder() {
  editing_ = false;
  selection_ = {};
  if (!marked_.empty()) {
    // Text still being composed is taken as typed when the field lets go.
    const std::string pending = std::move(marked_);
    // A moved-from string has no specified content, so it is emptied explicitly before replace
    // runs handlers that may read it.
    marked_.clear();
    // insertText would return at once because editing_ is already false, so replace is called
    // directly. The delegate may still refuse, and then the composed text is dropped.
    replace({caret_, 0}, pending);
  }
  if (auto* d = delegate_.get()) d->textFieldDidEndEditing(*this);
  sendActions(ControlEvent::EditingDidEnd);
  setNeedsDisplay();
}

void TextField::touchesEnded(const Touch& t) {
  Control::touchesEnded(t);
  if (!isEnabled()) return;
  const Point p = t.locationIn(this);
  // The 19 wide button accepts taps 8 beyond each side, a square of 35. It is tested first so that
  // such a tap clears the text and doesn't move the caret.
  if (editing_ && showsClearButton() && clearButtonRect().insetBy(-8, -8).contains(p)) {
    clear();
    return;
  }
  // The place is read in the text as the user saw it when clicking.
  const std::string seen = text_;
  // Must come before focus(): gaining focus moves the caret to the end, which can change the
  // scroll, and may show the clear button, which narrows the text area.
  const std::size_t at = locationAt(p.x);
  if (!editing_ && !focus()) return;
  // A composition goes on where it is; a text that taking the focus replaced has no place the click
  // chose in it.
  if (!marked_.empty() || text_ != seen) return;
  selectByClicks(at, t.tapCount);
}

void TextField::selectByClicks(std::size_t at, int clicks) {
  // A click places the caret, a double click selects the word, a triple click the line (for hidden
  // text the whole of it: its words are not to be told apart).
  if (clicks >= 3 || (clicks == 2 && secure_))
    selection_ = {0, utf8Length(text_)};
  else if (clicks == 2)
    selection_ = wordAround(text_, at);
  else
    selection_ = {};
  // With a selection the caret sits at its end, so {2, 3} puts it at 5; otherwise it goes to the
  // clicked place.
  caret_ = selection_.length ? selection_.location + selection_.length : at;
  setNeedsDisplay();
}

// Compares x with the end of each prefix and keeps the nearest. With the text starting at 7 and
// prefixes 0, 10 and 20 wide, x = 24 is 17, 7 and 3 away, so the result is 2. On a tie the earlier
// place wins. The index counts composing text too, so it fits text_ only when marked_ is empty,
// which touchesEnded checks.
std::size_t TextField::locationAt(double x) const {
  const std::string shown = shownText(nullptr);
  const double start = textStartX(measureText(shown, font_).width);
  std::size_t best = 0;
  double bestDistance = std::abs(x - start);
  std::size_t index = 0;
  for (std::size_t at = 0; at < shown.size();) {
    // Steps over a whole code point, so a three-byte character counts as one place and is not
    // measured in pieces.
    do ++at;
    while (at < shown.size() && isContinuation(shown[at]));
    ++index;
    const double distance = std::abs(x - start - measureText(std::string_view(shown).substr(0, at), font_).width);
    if (distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  }
  return best;
}

bool TextField::focus() {
  if (editing_) return true;
  if (!isEnabled()) return false;
  // canBecomeFirstResponder checks only isEnabled, so the delegate's right to refuse is applied
  // here.
  auto* d = delegate_.get();
  if (d && !d->textFieldShouldBeginEditing(*this)) return false;
  return becomeFirstResponder();
}

void TextField::clear() {
  // The delegate is asked even when the text is already empty. It gets textFieldShouldClear, not
  // shouldChangeCharacters, as this path does not use replace.
  if (auto* d = delegate_.get(); d && !d->textFieldShouldClear(*this)) return;
  if (text_.empty()) return;
  text_.clear();
  caret_ = 0;
  userChangedText();
  sendActions(ControlEvent::EditingChanged);
  setNeedsDisplay();
}

// ---- typing -----------------------------------------------------------------------------------

bool TextField::replace(TextRange range, const std::string& replacement) {
  auto* d = delegate_.get();
  if (d && !d->shouldChangeCharacters(*this, range, replacement)) return false;
  // `range` is a copy, so callers may pass selection_ itself although it is reset here. A refusal
  // above leaves text, selection and caret as they were.
  selection_ = {};
  // Code points become byte offsets: in "héllo" the range {1, 1} covers bytes 1 to 3, and
  // replacing it with "e" leaves the caret at 2.
  const std::size_t from = utf8Offset(text_, range.location);
  const std::size_t to = utf8Offset(text_, range.location + range.length);
  text_.replace(from, to - from, replacement);
  caret_ = range.location + utf8Length(replacement);
  userChangedText();
  sendActions(ControlEvent::EditingChanged);
  setNeedsDisplay();
  return true;
}

void TextField::insertText(const std::string& text) {
  if (!editing_) return;
  // The incoming text takes the place of the composition, which would otherwise still be drawn
  // beside it.
  marked_.clear();
  // Only a lone line break counts as the return key. It leaves the text alone and sends
  // EditingDidEndOnExit if the delegate agrees.
  if (text == "\n" || text == "\r") {
    auto* d = delegate_.get();
    if (!d || d->textFieldShouldReturn(*this)) sendActions(ControlEvent::EditingDidEndOnExit);
    return;
  }
  // A one-line field keeps one line.
  std::string clean = text;
  std::replace(clean.begin(), clean.end(), '\n', ' ');
  replace(selection_.length ? selection_ : TextRange{caret_, 0}, clean);
}

void TextField::selectAll() {
  // The composing text is drawn at caret_, so moving the caret to the end would carry it along.
  if (!editing_ || !marked_.empty()) return;
  selection_ = {0, utf8Length(text_)};
  caret_ = selection_.length;
  setNeedsDisplay();
}

std::string TextField::selectedText() const {
  if (secure_ || !selection_.length) return {};
  const std::size_t from = utf8Offset(text_, selection_.location);
  return text_.substr(from, utf8Offset(text_, selection_.location + selection_.length) - from);
}

std::string TextField::cutSelection() {
  // A composition in progress is not the selection: the key waits until it is committed.
  if (!editing_ || !marked_.empty()) return {};
  // Copied first, since replace erases it. For a secure field the copy is empty, so nothing is
  // removed.
  std::string cut = selectedText();
  if (cut.empty() || !replace(selection_, {})) return {};
  return cut;
}

void TextField::deleteBackward() {
  if (!editing_) return;
  if (!marked_.empty()) {
    // Shortens the composition by its last code point and leaves text_ untouched. marked_ is not
    // empty here, so the length minus one cannot wrap.
    setMarkedText(marked_.substr(0, utf8Offset(marked_, utf8Length(marked_) - 1)));
    return;
  }
  if (selection_.length) {
    replace(selection_, {});
    return;
  }
  // caret_ is unsigned, so caret_ - 1 at the start would wrap to a huge value.
  if (caret_ == 0) return;
  replace({caret_ - 1, 1}, {});
}

void TextField::setMarkedText(const std::string& preedit) {
  if (!editing_) return;
  // Each call brings the whole composition, not an addition to it. An empty string ends it without
  // committing anything, and neither delegate nor draft is involved.
  marked_ = preedit;
  setNeedsDisplay();
}

void TextField::moveCaret(int delta) {
  if (selection_.length) {
    // An arrow ends the selection at the side it points to.
    caret_ = delta < 0 ? selection_.location : selection_.location + selection_.length;
    selection_ = {};
    setNeedsDisplay();
    return;
  }
  // Signed arithmetic lets a step left from 0 become -1 and be clamped back to 0; a step right
  // from the end stays at the end.
  const long long next = static_cast<long long>(caret_) + delta;
  caret_ = static_cast<std::size_t>(std::clamp<long long>(next, 0, static_cast<long long>(utf8Length(text_))));
  setNeedsDisplay();
}

// ---- drawing ----------------------------------------------------------------------------------

bool TextField::showsClearButton() const {
  switch (clearMode_) {
    case TextFieldViewMode::Never:
      return false;
    case TextFieldViewMode::Always:
      return !text_.empty();
    case TextFieldViewMode::WhileEditing:
      return editing_ && !text_.empty();
    case TextFieldViewMode::UnlessEditing:
      return !editing_ && !text_.empty();
  }
  return false;
}

Rect TextField::clearButtonRect() const {
  const Rect b = bounds();
  // In a 200 by 30 field the button starts at x = 200 - 7 - 19 = 174 and y = 15 - 9.5 = 5.5.
  return {b.maxX() - kPadding - kClearButtonSize, b.midY() - kClearButtonSize / 2, kClearButtonSize, kClearButtonSize};
}

Rect TextField::textRect() const {
  Rect r = bounds();
  const double pad = border_ == TextBorderStyle::None ? 0 : kPadding;
  r = r.insetBy(pad, 0);
  // A bordered field 200 wide has 186 for text, from 7 on. With the button 160 remain, ending at
  // 167, which is 7 before the button.
  if (showsClearButton()) r.size.width -= kClearButtonSize + kPadding;
  return r;
}

std::string TextField::shownText(std::size_t* caretAt) const {
  std::string shown = secure_ ? std::string(utf8Length(text_), '*') : text_;
  // The offset is taken in the shown string, not in text_: a star is one byte, while the character
  // it stands for may be several.
  const std::size_t at = utf8Offset(shown, caret_);
  shown.insert(at, marked_);
  if (caretAt) *caretAt = at + marked_.size();
  return shown;
}

double TextField::textStartX(double width) const {
  const Rect r = textRect();
  // Text that overflows ignores its alignment and follows the scroll. Text 100 wide centred in an
  // area of 160 that starts at 7 begins at 37.
  if (width > r.width()) return r.x() - textScroll();
  switch (alignment_) {
    case TextAlignment::Center:
      return r.x() + (r.width() - width) / 2;
    case TextAlignment::Right:
      return r.maxX() - width;
    default:
      return r.x();
  }
}

double TextField::textScroll() const {
  std::size_t at = 0;
  const std::string shown = shownText(&at);
  // The caret's own width is counted so that it fits inside the area too. With 200 of text before
  // it and an area of 160, the shift is 202 - 160 = 42; a caret near the start gives 0.
  const double caretX = measureText(shown.substr(0, at), font_).width + kCaretWidth;
  return std::max(0.0, caretX - textRect().width());
}

Rect TextField::caretRect() const {
  const Rect r = textRect();
  std::size_t at = 0;
  const std::string shown = shownText(&at);
  const double x = textStartX(measureText(shown, font_).width) + measureText(shown.substr(0, at), font_).width;
  const double h = font_.lineHeight();
  return convertRectTo({x, r.midY() - h / 2, kCaretWidth, h}, nullptr);
}

void TextField::draw(Painter& p, const Rect&) {
  const Rect b = bounds();
  if (border_ == TextBorderStyle::RoundedRect || border_ == TextBorderStyle::Bezel ||
      border_ == TextBorderStyle::Line) {
    Path frame;
    // A line of width 1 is centred on its path, so the inset of 0.5 keeps its outer half within
    // the bounds.
    frame.addRoundedRect(b.insetBy(0.5, 0.5), border_ == TextBorderStyle::RoundedRect ? 6 : 0);
    p.setStrokeColor(Color::grey(0.6));
    p.setLineWidth(1);
    p.strokePath(frame);
  }
  const Rect r = textRect();
  if (text_.empty() && marked_.empty()) {
    if (!placeholder_.empty()) {
      p.setFillColor(Color::grey(0.7));
      p.drawText(placeholder_, r, font_, alignment_, LineBreakMode::TailTruncation, 1);
    }
  } else {
    drawShownText(p, r);
  }
  if (editing_) {
    // caretRect answers in window coordinates for TextInput, so it is turned back into the field's
    // own before painting.
    const Rect c = convertRectFrom(caretRect(), nullptr);
    p.setFillColor(Color::rgb(66, 107, 242));
    p.fillRect(c);
  }
  if (showsClearButton()) {
    const Rect c = clearButtonRect();
    p.setFillColor(Color::grey(0.7));
    p.fillEllipse(c);
    p.setStrokeColor(Color::white());
    p.setLineWidth(1.5);
    p.drawLine({c.x() + 6, c.y() + 6}, {c.maxX() - 6, c.maxY() - 6});
    p.drawLine({c.maxX() - 6, c.y() + 6}, {c.x() + 6, c.maxY() - 6});
  }
}

void TextField::drawShownText(Painter& p, const Rect& r) const {
  std::size_t at = 0;
  const std::string shown = shownText(&at);
  // `at` lies behind the composing text, so stepping back by its size in bytes gives its start.
  const std::size_t markedStart = at - marked_.size();
  const double width = measureText(shown, font_).width;
  const double scroll = textScroll();
  // Text longer than the field scrolls under a clip at the field's text area, so it never runs past
  // the border or under the clear button.
  p.save();
  p.clipToRect(r);
  Rect line = r;
  TextAlignment align = alignment_;
  if (width > r.width()) {
    // Gives the same start as textStartX does for overflowing text, so caret, highlight and
    // characters line up. Left alignment keeps drawText from shifting the line again.
    line.origin.x -= scroll;
    line.size.width = width + kCaretWidth;
    align = TextAlignment::Left;
  }
  if (selection_.length) {
    // The selection's highlight behind its characters, where the alignment puts the text.
    const double start = textStartX(width);
    const std::size_t from = utf8Offset(shown, selection_.location);
    const std::size_t to = utf8Offset(shown, selection_.location + selection_.length);
    const double h = font_.lineHeight();
    p.setFillColor(Color::rgb(179, 207, 255));
    p.fillRect({start + measureText(shown.substr(0, from), font_).width, r.midY() - h / 2,
                measureText(shown.substr(from, to - from), font_).width, h});
  }
  p.setFillColor(textColor_);
  p.drawText(shown, line, font_, align, LineBreakMode::Clip, 1);
  if (!marked_.empty()) {
    // The composing text is underlined until it is committed.
    const double x0 = line.x() + measureText(shown.substr(0, markedStart), font_).width;
    const double w = measureText(marked_, font_).width;
    p.fillRect({x0, r.midY() + font_.lineHeight() / 2 - 1, w, 1});
  }
  p.restore();
}

void TextField::describe(std::string& out) const {
  if (!text_.empty())
    ui::dumpText(out, "text", secure_ ? std::string(utf8Length(text_), '*') : text_);
  else if (!placeholder_.empty())
    ui::dumpText(out, "placeholder", placeholder_);
  if (editing_) out += " editing";
  // Written as start and length: three characters from place 2 give " selected=2+3".
  if (selection_.length)
    out += " selected=" + std::to_string(selection_.location) + "+" + std::to_string(selection_.length);
  Control::describe(out);
}

}  // namespace kit

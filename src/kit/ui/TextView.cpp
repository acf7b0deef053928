#include "kit/ui/TextView.h"

#include <algorithm>

#include "kit/ui/Dump.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Utf8.h"

namespace kit {
namespace {
constexpr double kInset = 8;
}  // namespace

TextView::TextView(const Rect& frame) : View(frame) { setBackgroundColor(Color::white()); }

TextView::~TextView() = default;

void TextView::setText(std::string text) {
  text_ = std::move(text);
  marked_.clear();
  caret_ = ui::utf8Length(text_);
  setNeedsDisplay();
}

std::size_t TextView::utf16Length() const {
  std::size_t units = 0;
  for (unsigned char c : text_) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += c >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs in UTF-16
  }
  return units;
}

void TextView::setSelectedLocation(std::size_t location) {
  caret_ = std::min(location, ui::utf8Length(text_));
  setNeedsDisplay();
}

bool TextView::allowsChange(std::size_t removeBefore, const std::string& replacement) {
  auto* d = delegate_.get();
  return !d || d->textViewShouldChangeText(*this, caret_ - removeBefore, removeBefore, replacement);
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
  caret_ = ui::utf8Length(text_);
  if (auto* d = delegate_.get()) d->textViewDidBeginEditing(*this);
  setNeedsDisplay();
}

void TextView::didResignFirstResponder() {
  editing_ = false;
  if (!marked_.empty()) {
    const std::string pending = std::move(marked_);
    marked_.clear();
    replaceAtCaret(0, pending);
  }
  if (auto* d = delegate_.get()) d->textViewDidEndEditing(*this);
  setNeedsDisplay();
}

void TextView::touchesEnded(const Touch& t) {
  View::touchesEnded(t);
  if (editing_ || !editable_) return;
  auto* d = delegate_.get();
  if (d && !d->textViewShouldBeginEditing(*this)) return;
  becomeFirstResponder();
}

void TextView::replaceAtCaret(std::size_t removeBefore, const std::string& replacement) {
  const std::size_t from = ui::utf8Offset(text_, caret_ - removeBefore);
  const std::size_t to = ui::utf8Offset(text_, caret_);
  text_.replace(from, to - from, replacement);
  caret_ = caret_ - removeBefore + ui::utf8Length(replacement);
  setNeedsDisplay();
  if (auto* d = delegate_.get()) d->textViewDidChange(*this);
}

void TextView::insertText(const std::string& text) {
  if (!editing_) return;
  marked_.clear();
  const std::string typed = text == "\r" ? std::string("\n") : text;
  if (!allowsChange(0, typed)) return;
  replaceAtCaret(0, typed);
}

void TextView::deleteBackward() {
  if (!editing_) return;
  if (!marked_.empty()) {
    setMarkedText(marked_.substr(0, ui::utf8Offset(marked_, ui::utf8Length(marked_) - 1)));
    return;
  }
  if (caret_ > 0 && allowsChange(1, {})) replaceAtCaret(1, {});
}

void TextView::setMarkedText(const std::string& preedit) {
  if (!editing_) return;
  marked_ = preedit;
  setNeedsDisplay();
}

void TextView::moveCaret(int delta) {
  const long long next = static_cast<long long>(caret_) + delta;
  caret_ = static_cast<std::size_t>(std::clamp<long long>(next, 0, static_cast<long long>(ui::utf8Length(text_))));
  setNeedsDisplay();
}

// The caret sits after the text's last line (the caret of a multi-line editor is drawn at the end).
Rect TextView::caretRect() const {
  const Rect r = bounds().insetBy(kInset, kInset);
  const double h = font_.lineHeight();
  const std::string before = text_.substr(0, ui::utf8Offset(text_, caret_)) + marked_;
  const auto lastBreak = before.rfind('\n');
  const std::string lastLine = lastBreak == std::string::npos ? before : before.substr(lastBreak + 1);
  const double lines = static_cast<double>(std::count(before.begin(), before.end(), '\n'));
  const double x = std::min(r.maxX(), r.x() + measureText(lastLine, font_).width);
  return convertRectTo({x, r.y() + lines * h - contentOffset_.y, 2, h}, nullptr);
}

void TextView::draw(Painter& p, const Rect&) {
  const Rect r = bounds().insetBy(kInset, kInset);
  std::string shown = text_;
  shown.insert(ui::utf8Offset(shown, caret_), marked_);
  p.setFillColor(textColor_);
  const int maxLines = std::max(1, static_cast<int>(r.height() / font_.lineHeight()));
  p.drawText(shown, {r.x(), r.y() - contentOffset_.y, r.width(), r.height()}, font_, TextAlignment::Left,
             LineBreakMode::WordWrap, maxLines);
  if (editing_) {
    p.setFillColor(Color::rgb(66, 107, 242));
    p.fillRect(convertRectFrom(caretRect(), nullptr));
  }
}

void TextView::describe(std::string& out) const {
  if (!text_.empty()) ui::dumpText(out, "text", text_);
  if (editing_) out += " editing";
  View::describe(out);
}

}  // namespace kit

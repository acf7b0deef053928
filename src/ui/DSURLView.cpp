/*
 * Turns a text into a row of label views that read as one flowing block. The text is cut into
 * plain and link pieces, and each piece is placed where the last line of the latest subview ends,
 * split in two when only its beginning fits there. All positions come from measuring text at
 * frameWidth_ in font_, so both must be set before the layout. Touches travel the other way: a
 * link part tells the block, which recolours the parts with the same address and passes a finished
 * tap to its own delegate.
 */
#include "ui/DSURLView.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/Dump.h"
#include "kit/Utf8.h"

namespace {

// Kept in lower case because it is looked up in a lowered copy of the text.
constexpr const char* kScheme = "http://";
constexpr double kMeasureHeight = 10000;

// Byte offsets of every character start of `text`, and its end.
std::vector<std::size_t> characterBoundaries(const std::string& text) {
  // For "aé" in UTF-8 this gives 0, 1, 3: entry n is the byte length of the first n characters,
  // and the size less one is the character count. Cutting at these offsets never splits a
  // character.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!kit::isContinuation(text[i])) out.push_back(i);
  out.push_back(text.size());
  return out;
}

std::string asciiLower(const std::string& text) {
  // Only ASCII letters change, byte for byte, so an offset found in the result is valid in the
  // original text too.
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool startsWithLineBreak(const std::string& text) {
  // A link ends before its blank, so a line break after an address can reach the next piece with
  // that blank in front.
  return text.starts_with("  \n") || text.starts_with(" \n") || text.starts_with("\n");
}

// The largest k in [lo, hi] for which holds(k), given that holds is true up to some k and false
// after; lo - 1 when it holds nowhere. Texts are measured O(log n) times instead of once per length.
template <class Pred>
long lastHolding(long lo, long hi, Pred holds) {
  // With lo 1, hi 6 and holds true up to 4: 3 holds, 5 fails, 4 holds, and 4 is returned.
  long best = lo - 1;
  while (lo <= hi) {
    const long mid = lo + (hi - lo) / 2;
    if (holds(mid)) {
      best = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return best;
}

// The text a piece view shows.
std::string pieceText(const kit::View& view) {
  if (auto* link = dynamic_cast<const DSURLLabel*>(&view)) return link->urlLabel().text();
  if (auto* label = dynamic_cast<const kit::Label*>(&view)) return label->text();
  return {};
}

}  // namespace

// ---- DSURLLabel -----------------------------------------------------------------------------------

DSURLLabel::DSURLLabel(const kit::Rect& frame) : kit::View(frame) {
  urlLabel_ = std::make_shared<kit::Label>(kit::Rect{0, 0, frame.width(), frame.height()});
  urlLabel_->setBackgroundColor(kit::Color::clear());
  urlLabel_->setTextColor(DSURLView::linkColor());
  // Touches belong to the link as a whole.
  urlLabel_->setUserInteractionEnabled(false);
  addSubview(urlLabel_);
}

void DSURLLabel::setFrame(const kit::Rect& frame) {
  kit::View::setFrame(frame);
  urlLabel_->setFrame({0, 0, frame.width(), frame.height()});
}

void DSURLLabel::touchesBegan(const kit::Touch&) {
  if (auto* d = delegate_.get()) d->urlTouchesBegan(*this);
}

void DSURLLabel::touchesEnded(const kit::Touch&) {
  if (auto* d = delegate_.get()) d->urlTouchesEnd(*this);
}

void DSURLLabel::touchesCancelled(const kit::Touch&) {
  if (auto* d = delegate_.get()) d->urlTouchesCancelled(*this);
}

void DSURLLabel::describe(std::string& out) const {
  kit::ui::dumpText(out, "text", urlLabel_->text());
  kit::ui::dumpText(out, "url", urlString_);
}

// ---- DSURLView ------------------------------------------------------------------------------------

DSURLView::DSURLView(const kit::Rect& frame) : kit::View(frame) {}

std::vector<DSStyleString> DSURLView::splitStringByUrl(const std::string& text) {
  std::vector<DSStyleString> pieces;
  const std::string lower = asciiLower(text);
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t u = lower.find(kScheme, p);
    if (u == std::string::npos) {
      pieces.push_back({text.substr(p), false});
      break;
    }
    if (u > p) pieces.push_back({text.substr(p, u - p), false});
    p = u;
    const std::size_t blank = text.find(' ', p);
    if (blank == std::string::npos) {
      pieces.push_back({text.substr(p), true});
      break;
    }
    pieces.push_back({text.substr(p, blank - p), true});
    // This is past the start of the address, so each round moves forward.
    p = blank;  // the blank begins the next plain piece
  }
  return pieces;
}

kit::Size DSURLView::sizeForString(const std::string& text) const {
  // Uses the same font and wrapping as the labels from makePiece(), so that computed line ends
  // match what is drawn.
  return kit::measureText(text, font_, {frameWidth_, kMeasureHeight}, kit::LineBreakMode::CharacterWrap);
}

double DSURLView::getHeightWithFontSize() const { return sizeForString(" ").height; }

std::size_t DSURLView::findStartIndexOfLastLineText(const std::string& text) const {
  const double whole = sizeForString(text).height;
  if (static_cast<int>(whole / getHeightWithFontSize()) < 2) return 0;
  const std::vector<std::size_t> bounds = characterBoundaries(text);
  const long length = static_cast<long>(bounds.size()) - 1;
  // The last line starts where the longest prefix of lesser height ends. With three lines of 17
  // the whole is 51, and a prefix stays below that until it takes in a character of the third
  // line.
  const long k =
      lastHolding(0, length, [&](long n) { return sizeForString(text.substr(0, bounds[n])).height < whole; });
  return k < 0 ? 0 : bounds[static_cast<std::size_t>(k)];
}

// needNewLine_ is a second result that goes with a single returned part: true sends the part to a
// new line, false keeps it on the current one. When two parts are returned the flag keeps its old
// value and must not be read.
std::vector<std::string> DSURLView::splitStringBylimitWidth(double limitWidth, const std::string& source) {
  if (startsWithLineBreak(source)) {
    needNewLine_ = true;
    return {source};
  }
  if (sizeForString(source).width <= limitWidth) {
    needNewLine_ = false;
    return {source};
  }
  const double line = getHeightWithFontSize();
  const std::vector<std::size_t> bounds = characterBoundaries(source);
  const long length = static_cast<long>(bounds.size()) - 1;
  // Stopping at length - 1 leaves at least one character for the second part. A single character
  // that is too wide gives the empty range 1 to 0, hence k = 0 and a new line.
  const long k = lastHolding(1, length - 1, [&](long n) {
    const kit::Size s = sizeForString(source.substr(0, bounds[n]));
    // The height test turns down prefixes that already run onto a second line, which the width
    // alone would not show.
    return s.width < limitWidth && s.height <= line;
  });
  if (k < 1) {
    needNewLine_ = true;
    return {source};
  }
  const std::size_t cut = bounds[static_cast<std::size_t>(k)];
  return {source.substr(0, cut), source.substr(cut)};
}

std::shared_ptr<kit::View> DSURLView::makePiece(const DSStyleString& piece, const std::string& text,
                                                const kit::Rect& frame, int lines) {
  kit::Label* label = nullptr;
  std::shared_ptr<kit::View> view;
  if (piece.isUrl) {
    auto link = std::make_shared<DSURLLabel>(frame);
    // The link keeps the whole address even when `text` is only a part of it, so a tap on either
    // half of a wrapped link reports the same address.
    link->setUrlString(piece.string);
    link->setDelegate(kit::Guarded<DSURLLabelDelegate>(static_cast<DSURLLabelDelegate*>(this), lifeGuard().token()));
    label = &link->urlLabel();
    view = link;
  } else {
    auto plain = std::make_shared<kit::Label>(frame);
    plain->setTextColor(kit::Color::grey(0.4));
    label = plain.get();
    view = plain;
  }
  view->setBackgroundColor(kit::Color::clear());
  label->setText(text);
  label->setFont(font_);
  label->setLineBreakMode(kit::LineBreakMode::CharacterWrap);
  label->setNumberOfLines(lines);
  addSubview(view);
  return view;
}

void DSURLView::placeAfter(const kit::View& last, const DSStyleString& piece) {
  const double line = getHeightWithFontSize();
  const kit::Rect p = last.frame();
  const std::string lastText = pieceText(last);
  const kit::Size lastSize = sizeForString(lastText);
  // A frame is as wide as the widest line of its text, so for a piece of several lines the last
  // line is measured by itself to find where the next piece may start.
  const double lineEnd =
      lastSize.height <= line ? p.maxX() : sizeForString(lastText.substr(findStartIndexOfLastLineText(lastText))).width;
  const double room = std::trunc(frameWidth_ - lineEnd);
  const std::vector<std::string> parts = splitStringBylimitWidth(room, piece.string);
  if (parts.size() == 1) {
    const kit::Size size = sizeForString(parts[0]);
    if (!needNewLine_) {
      makePiece(piece, parts[0], {lineEnd, p.maxY() - line, size.width, size.height}, 0);
    } else {
      // A text with a leading break spends its first row on that break, so it starts level with
      // the last line. With lines of 17 and a bottom at 51 it goes to y 34 and its visible text
      // begins at 51; other texts go straight to 51.
      const double y = startsWithLineBreak(parts[0]) ? p.maxY() - line : p.maxY();
      makePiece(piece, parts[0], {0, y, size.width, size.height}, 0);
    }
    return;
  }
  // The first part takes the remainder of the row and is held to one line; the rest starts at the
  // left edge below it.
  makePiece(piece, parts[0], {lineEnd, p.maxY() - line, frameWidth_ - lineEnd, sizeForString(parts[0]).height}, 1);
  const kit::Size rest = sizeForString(parts[1]);
  makePiece(piece, parts[1], {0, p.maxY(), rest.width, rest.height}, 0);
}

void DSURLView::layoutURLViewWithElements(const std::vector<DSStyleString>& elements) {
  if (elements.empty()) return;
  const bool hasLink = std::any_of(elements.begin(), elements.end(), [](const DSStyleString& e) { return e.isUrl; });
  // Without a link the label shows sourceText_ but is sized by the first element, so the elements
  // must have been split from that same text.
  if (!hasLink) {
    const kit::Size size = sizeForString(elements.front().string);
    makePiece({sourceText_, false}, sourceText_, {0, 0, size.width, size.height}, 0);
    setFrame();
    return;
  }
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i == 0) {
      const kit::Size size = sizeForString(elements[0].string);
      makePiece(elements[0], elements[0].string, {0, 0, size.width, size.height}, 0);
    } else {
      // The last subview is looked up again for every piece, since a wrapped piece adds two views
      // and the next one has to follow the second. Views are only added here, so a repeated layout
      // expects an emptied block.
      placeAfter(*subviews().back(), elements[i]);
    }
  }
  setFrame();
}

void DSURLView::setFrame() {
  const double bottom = subviews().empty() ? 0 : subviews().back()->frame().maxY();
  kit::View::setFrame({frameOriginX_, frameOriginY_, frameWidth_, bottom});
}

void DSURLView::setUrlLabelTextColorWithUrlString(const std::string& url, const kit::Color& color) {
  for (const auto& view : subviews())
    if (auto* link = dynamic_cast<DSURLLabel*>(view.get()); link && link->urlString() == url)
      link->urlLabel().setTextColor(color);
}

void DSURLView::urlTouchesBegan(DSURLLabel& label) {
  setUrlLabelTextColorWithUrlString(label.urlString(), pressedLinkColor());
}

void DSURLView::urlTouchesEnd(DSURLLabel& label) {
  const std::string url = label.urlString();  // the delegate may rebuild this view
  // The colour is restored before the delegate is called, because nothing in this view is touched
  // after that call.
  setUrlLabelTextColorWithUrlString(url, linkColor());
  if (auto* d = delegate_.get()) d->urlWasClicked(*this, url);
}

void DSURLView::urlTouchesCancelled(DSURLLabel& label) {
  setUrlLabelTextColorWithUrlString(label.urlString(), linkColor());
}

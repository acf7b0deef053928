#pragma once
// A block of plain text whose "http://" addresses show in blue and can be tapped. The owner sets the
// block's width and origin and the text, splits it into plain and link pieces and lays them out as
// flowing text; a tap on any part of an address reports the whole address once.
//
// DSStyleString is one piece, DSURLLabel a tappable part of a link, DSURLView the block. Main thread.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Font.h"
#include "kit/ui/Guarded.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

struct DSStyleString {
  std::string string;
  bool isUrl = false;
  bool operator==(const DSStyleString&) const = default;
};

class DSURLLabel;

class DSURLLabelDelegate {
 public:
  virtual ~DSURLLabelDelegate() = default;
  virtual void urlTouchesBegan(DSURLLabel&) {}
  virtual void urlTouchesEnd(DSURLLabel&) {}
  // The touch went to a scroller: the link is no longer pressed, and nothing was tapped.
  virtual void urlTouchesCancelled(DSURLLabel&) {}
};

class DSURLLabel : public kit::View {
 public:
  explicit DSURLLabel(const kit::Rect& frame);

  const std::string& urlString() const { return urlString_; }
  void setUrlString(std::string url) { urlString_ = std::move(url); }
  kit::Label& urlLabel() { return *urlLabel_; }
  const kit::Label& urlLabel() const { return *urlLabel_; }
  kit::Guarded<DSURLLabelDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<DSURLLabelDelegate> d) { delegate_ = d; }

  void setFrame(const kit::Rect& frame);
  void touchesBegan(const kit::Touch& t) override;
  void touchesEnded(const kit::Touch& t) override;
  void touchesCancelled(const kit::Touch& t) override;
  bool dumpsSubview(const View*) const override { return false; }
  void describe(std::string& out) const override;

 private:
  std::string urlString_;
  std::shared_ptr<kit::Label> urlLabel_;
  kit::Guarded<DSURLLabelDelegate> delegate_;
};

class DSURLView;

class DSURLViewDelegate {
 public:
  virtual ~DSURLViewDelegate() = default;
  virtual void urlWasClicked(DSURLView& /*view*/, const std::string& /*urlString*/) {}
};

class DSURLView : public kit::View, public DSURLLabelDelegate {
 public:
  static kit::Color linkColor() { return kit::Color{0, 0, 1, 1}; }
  static kit::Color pressedLinkColor() { return kit::Color::red(); }

  explicit DSURLView(const kit::Rect& frame = {});

  const std::string& sourceText() const { return sourceText_; }
  void setSourceText(std::string text) { sourceText_ = std::move(text); }
  double frameWidth() const { return frameWidth_; }
  void setFrameWidth(double w) { frameWidth_ = w; }
  void setFrameOriginX(double x) { frameOriginX_ = x; }
  void setFrameOriginY(double y) { frameOriginY_ = y; }
  const kit::Font& font() const { return font_; }
  // The font of every piece (14 points unless set); set it before the layout.
  void setFont(const kit::Font& font) { font_ = font; }
  kit::Guarded<DSURLViewDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<DSURLViewDelegate> d) { delegate_ = d; }

  // Plain and link pieces in text order; an address runs from "http://" (any case) to the next blank.
  static std::vector<DSStyleString> splitStringByUrl(const std::string& text);
  // One view per piece, or per part of a piece that wraps onto the next line; then setFrame().
  void layoutURLViewWithElements(const std::vector<DSStyleString>& elements);
  // The frame from the owner's origin and width, as high as the last subview reaches.
  void setFrame();
  using kit::View::setFrame;

  // Byte index at which the last line of `text` starts when set in the block's width (0 for a text
  // of fewer than two lines).
  std::size_t findStartIndexOfLastLineText(const std::string& text) const;
  // `source` whole when it fits into `limitWidth` (or starts with a line break), else the longest
  // one-line prefix narrower than the limit and the rest.
  std::vector<std::string> splitStringBylimitWidth(double limitWidth, const std::string& source);
  kit::Size sizeForString(const std::string& text) const;
  double getHeightWithFontSize() const;
  bool needNewLine() const { return needNewLine_; }

  void setUrlLabelTextColorWithUrlString(const std::string& url, const kit::Color& color);

  void urlTouchesBegan(DSURLLabel& label) override;
  void urlTouchesEnd(DSURLLabel& label) override;
  void urlTouchesCancelled(DSURLLabel& label) override;

 private:
  std::shared_ptr<kit::View> makePiece(const DSStyleString& piece, const std::string& text, const kit::Rect& frame,
                                       int lines);
  void placeAfter(const kit::View& last, const DSStyleString& piece);

  std::string sourceText_;
  double frameWidth_ = 0;
  double frameOriginX_ = 0;
  double frameOriginY_ = 0;
  bool needNewLine_ = false;
  kit::Font font_ = kit::Font::system(14);
  kit::Guarded<DSURLViewDelegate> delegate_;
};

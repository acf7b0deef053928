#pragma once
// A read-only text: font, colour, alignment, line count, line breaks and an optional shadow.

#include <string>

#include "kit/ui/Font.h"
#include "kit/ui/View.h"

namespace kit {

class Label : public View {
 public:
  explicit Label(const Rect& frame = {});

  const std::string& text() const { return text_; }
  void setText(std::string text);
  Font font() const { return font_; }
  void setFont(const Font& f);
  Color textColor() const { return textColor_; }
  void setTextColor(const Color& c);
  Color highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(const Color& c);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a);
  // 0 means as many lines as the height allows.
  int numberOfLines() const { return lines_; }
  void setNumberOfLines(int n);
  LineBreakMode lineBreakMode() const { return lineBreak_; }
  void setLineBreakMode(LineBreakMode m);
  Color shadowColor() const { return shadowColor_; }
  void setShadowColor(const Color& c);
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset);

  // Where the text goes inside `bounds` for `lines` lines (vertically centred by default).
  virtual Rect textRectForBounds(const Rect& bounds, int lines) const;
  virtual void drawTextInRect(Painter& painter, const Rect& rect);

  Size sizeThatFits(Size available) const override;
  void draw(Painter& painter, const Rect& dirty) override;
  void describe(std::string& out) const override;

 private:
  std::string text_;
  Font font_ = Font::system(17);
  Color textColor_ = Color::black();
  Color highlightedTextColor_ = Color::clear();
  bool highlighted_ = false;
  TextAlignment alignment_ = TextAlignment::Left;
  int lines_ = 1;
  LineBreakMode lineBreak_ = LineBreakMode::TailTruncation;
  Color shadowColor_ = Color::clear();
  Size shadowOffset_{0, -1};
  // The text's height as last measured, for a box width, a height limit and a line count: a label
  // drawn again (in each frame of a scroll that shows it) measures the same text in the same box.
  struct Measured {
    double width = -1, maxHeight = -1;
    int lines = -1;
    double height = 0;
  };
  mutable Measured measured_;
};

}  // namespace kit

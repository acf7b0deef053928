#pragma once
// Fonts and text measurement. Every font is the one bundled CJK face (WenQuanYi Micro Hei), so a
// text measures the same on every machine, in a real window and offscreen alike.

#include <string>
#include <string_view>

#include "kit/ui/Geometry.h"

namespace kit {

struct Font {
  double size = 17;
  bool bold = false;

  static Font system(double size) { return {size, false}; }
  static Font boldSystem(double size) { return {size, true}; }
  // Height of one line of text in this font (ascent + descent + leading, rounded up).
  double lineHeight() const;
  double ascender() const;
  friend bool operator==(const Font&, const Font&) = default;
};

// Size of `text` set in `font` on one line (no wrapping), rounded up to whole points.
Size measureText(std::string_view text, const Font& font);

// Size of `text` wrapped into `constraint.width` (0 = unlimited) and cut at `constraint.height`
// (0 = unlimited) with the given break mode; `maxLines` 0 means any number of lines.
Size measureText(std::string_view text, const Font& font, Size constraint, LineBreakMode mode = LineBreakMode::WordWrap,
                 int maxLines = 0);

}  // namespace kit

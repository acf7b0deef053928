#pragma once
// Qt side of fonts and text: the bundled face, line breaking and truncation the way labels do it,
// and drawing the lines. Shared by measurement, labels, buttons and the painter.

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <string_view>

#include "kit/ui/Font.h"

class QPainter;

namespace kit::ui {

// Makes the Qt GUI application when the process has none (views need fonts and pictures).
void ensureGuiApplication();

// Reads the system's font configuration (fontconfig's), the longest part of the font set-up. Any
// thread, before or after the GUI application is made.
void readFontConfiguration();

// Finds the bundled face and the faces Chinese text falls back on, which the first text needs. Any
// thread, once the GUI application is made; the first text waits for it when it is still under way.
void prepareFonts();

QFont qtFont(const Font& font);

// A line shaped once: its glyphs placed from the line's left end, the baseline `ascent` below its
// top, and how wide it is.
struct ShapedLine {
  QList<QGlyphRun> runs;
  double ascent = 0;
  double advance = 0;
};

struct TextLines {
  QStringList lines;
  QList<ShapedLine> shaped;  // one for each line
  double lineHeight = 0;
  double ascent = 0;
  double width = 0;  // widest line
  double height() const { return lineHeight * lines.size(); }
};

// Breaks `text` into the lines a label shows: wrapped to `width` (0 = no wrapping), at most
// `maxLines` (0 = any) and at most as many as fit in `maxHeight` (0 = any), the last one truncated
// as `mode` says when text is left over.
TextLines layoutText(const QString& text, const Font& font, double width, double maxHeight, LineBreakMode mode,
                     int maxLines);

// Draws laid-out lines from the top of `rect`, each aligned inside the rect's width, from the glyphs
// shaped when they were laid out (Qt's drawText shapes its text again every time).
void drawTextLines(QPainter& p, const TextLines& lines, double x, double y, double width, TextAlignment align);

// Text set in a box, as the painter draws it: laid out as layoutText does for the box's width and
// height, centred in its height.
struct TextToDraw {
  std::string_view text;
  Font font;
  QRectF rect;
  TextAlignment align = TextAlignment::Left;
  LineBreakMode mode = LineBreakMode::WordWrap;
  int maxLines = 0;
  QColor color;
  bool clippedToCurve = false;  // as for drawPicture
};

// Draws `t` as drawTextLines draws its glyphs onto nothing, and that picture then over what lies
// under it, from a picture of the text kept between draws, where the painter blends it as it would
// the glyphs (moved and scaled, unfaded, over what lies under it); glyph by glyph elsewhere. A label
// drawn again, in each frame of a scroll, is blended as one picture instead of glyph by glyph, each
// glyph cut by the strip costing Qt a clip set up over the whole device.
void drawText(QPainter& p, const TextToDraw& t);

}  // namespace kit::ui

#pragma once
// Qt side of fonts and text: the bundled face, line breaking and truncation the way labels do it,
// and drawing the lines. Shared by measurement, labels, buttons and the painter.

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>
#include <QStringList>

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

}  // namespace kit::ui
